/*
 * Serves bytes straight from the raster, with no buffer of its own. Begin and Size describe the
 * unread rest of the current row, Consume moves within it, and Size or Process steps on to the
 * next row.
 */
#include "Filters/StridedExtBufFilter.h"

#include <algorithm>

namespace zel {
namespace Filters {

StridedExtBufFilter::StridedExtBufFilter(Ptr attached, const Byte* data, UInt64 stride,
                                         UInt64 row_length, Int32 rows)
    : Filter(std::move(attached)),
      m_data(data),
      m_stride(stride),
      m_row_length(row_length),
      // Without memory, or with a negative count, there are no rows to read.
      m_rows(data != nullptr ? std::max(rows, 0) : 0) {}

const char* StridedExtBufFilter::GetName() const { return "StrideExtBufFilter"; }

Byte* StridedExtBufFilter::Begin() {
  if (m_data == nullptr) return nullptr;
  return const_cast<Byte*>(m_data) + static_cast<UInt64>(m_row) * m_stride + m_consumed_in_row;
}

UInt64 StridedExtBufFilter::Size() {
  if (m_row >= m_rows) return 0;
  if (m_row_length > m_consumed_in_row) return m_row_length - m_consumed_in_row;
  // The row is used up, so asking for the size moves to the next one; a pointer taken from Begin
  // before this call is out of date.
  return Process();
}

void StridedExtBufFilter::Consume(UInt64 n) { m_consumed_in_row += n; }

UInt64 StridedExtBufFilter::Process() {
  m_consumed_in_row = 0;
  ++m_row;
  if (m_row < m_rows) return m_row_length;
  m_row = m_rows;
  return 0;
}

void StridedExtBufFilter::ResetBuffer() {
  m_consumed_in_row = 0;
  m_row = 0;
}

UInt64 StridedExtBufFilter::Count() {
  return m_count_base + m_consumed_in_row + static_cast<UInt64>(std::max(m_row, 0)) * m_row_length;
}

UInt64 StridedExtBufFilter::SetCount(UInt64 new_count) {
  const UInt64 old = Count();
  // Unsigned wrap-around lets the count go down too: at 27, SetCount(5) lowers the base by 22.
  m_count_base += new_count - old;
  return old;
}

void StridedExtBufFilter::Flush() {}

bool StridedExtBufFilter::IsInputFilter() const { return true; }

}  // namespace Filters
}  // namespace zel
