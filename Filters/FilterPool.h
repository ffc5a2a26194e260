// A pool of input iterators over one filter, shared by the readers of a
// ThreadSafeFilter family. The pool owns every filter in it; a released
// filter stays in the pool and is handed out again by the next Acquire.
// The pool itself is not locked: its users serialise access.
#pragma once

#include <memory>

#include "Common/FlexVector.h"
#include "Common/RefCountedObject.h"
#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class FilterPool : public RefCountedObject {
 public:
  FilterPool() = default;
  ~FilterPool() override;

  const char* RefCountedClassName() const noexcept override { return "FilterPool"; }

  // Takes ownership of f and returns it.
  Filter* Add(Filter::Ptr f);
  // A free filter of the pool, or a new iterator of the prototype.
  Filter* Acquire(Filter& prototype);
  // Marks f as free again.
  void Release(Filter* f);

  UInt32 GetFilterCount() const noexcept { return m_filters.size(); }
  UInt32 GetFreeCount() const noexcept { return m_free.size(); }
  Filter* GetFilter(UInt32 i) { return m_filters[i].get(); }

 private:
  FlexVector<std::unique_ptr<Filter>, 8> m_filters;
  FlexVector<UInt32, 8> m_free;
};

}  // namespace Filters
}  // namespace zel
