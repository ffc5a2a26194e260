// The length of any seekable filter's data, measured by seeking to its end.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

class Filter;

// The size of f's data as seen by seeking to its end (0 when f cannot seek);
// f is left at the position it had.
UInt64 GetStreamSize(Filter& f);

}  // namespace Filters
}  // namespace zel
