// The exception of the ICU wrappers: a Common::Exception of its own kind.
#pragma once

#include "Common/Exception.h"

namespace zel {
namespace ICU {

ZEL_DECLARE_EXCEPTION(ICUException, "ICUException");

}  // namespace ICU
}  // namespace zel
