/*
 * Adds up the sizes passed to Consume, while Process offers the same buffer again from its start.
 */
#include "Filters/CountFilter.h"

namespace zel {
namespace Filters {

CountFilter::CountFilter() : BufFilter(nullptr, kBufferSize, false) {}

void CountFilter::Consume(UInt64 n) { m_count += n; }

UInt64 CountFilter::Process() {
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

Int64 CountFilter::Tell() { return static_cast<Int64>(m_count); }

}  // namespace Filters
}  // namespace zel
