// The base of filters implemented by an application through the C
// interface: their callbacks are not assumed to be safe for concurrent
// use, so a document opened over one wraps it in a ThreadSafeFilter.
#pragma once

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class CWrapFilterBase : public Filter {
 public:
  using Filter::Filter;
  const char* GetName() const override { return "CWrapFilterBase"; }
};

}  // namespace Filters
}  // namespace zel
