#include "Filters/ChainedFilter.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace Filters {

ChainedFilter::ChainedFilter(Filter* const* filters, UInt32 count)
    : BufFilter(nullptr, kBufferSize, true), m_filters(filters), m_filter_count(count) {}

const char* ChainedFilter::GetName() const { return "ChainedFilter"; }

void ChainedFilter::Flush() {}

UInt64 ChainedFilter::Process() {
  UInt64 filled = 0;
  while (m_index < m_filter_count) {
    Filter* f = m_filters[m_index];
    const UInt64 avail = f ? f->Size() : 0;
    if (avail == 0) {
      ++m_index;
      continue;
    }
    const UInt64 n = std::min(avail, m_buf_size - filled);
    std::memcpy(mp_buf_begin + filled, f->Begin(), static_cast<std::size_t>(n));
    f->Consume(n);
    filled += n;
    // A full buffer goes out now; the same filter is asked again next time.
    if (filled == m_buf_size) return filled;
  }
  return filled;
}

}  // namespace Filters
}  // namespace zel
