/*
 * Owns the filters in one vector and tracks the idle ones by index in another; an index stays
 * valid because entries are removed only by the destructor.
 */
#include "Filters/FilterPool.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

FilterPool::~FilterPool() {
  while (!m_filters.empty()) {
    m_filters.Back().reset();
    m_filters.PopBack();
  }
}

Filter* FilterPool::Add(Filter::Ptr f) {
  Filter* raw = f.get();
  m_filters.PushBack(std::move(f));
  return raw;
}

Filter* FilterPool::Acquire(Filter& prototype) {
  if (!m_free.empty()) {
    const UInt32 i = m_free.Back();
    m_free.PopBack();
    return m_filters[i].get();
  }
  Filter::Ptr it = prototype.CreateInputIterator();
  ZEL_VERIFY(it != nullptr, "The pooled filter gave no input iterator");
  return Add(std::move(it));
}

void FilterPool::Release(Filter* f) {
  // Release once per Acquire: a second call would list the index twice and hand one filter to two
  // readers.
  for (UInt32 i = 0; i < m_filters.size(); ++i)
    if (m_filters[i].get() == f) m_free.PushBack(i);
}

}  // namespace Filters
}  // namespace zel
