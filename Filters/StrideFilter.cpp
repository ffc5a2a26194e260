#include "Filters/StrideFilter.h"

#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

StrideFilter::StrideFilter(Ptr source, UInt32 row_length, UInt32 skip)
    : BufFilter(std::move(source), row_length == 0 ? 1 : row_length),
      m_reader(m_attached.get()),
      m_skip(skip) {}

void StrideFilter::Flush() {
  m_reader.Commit();
  if (m_attached) m_attached->Flush();
}

UInt64 StrideFilter::Process() {
  if (!m_attached) return 0;
  const std::size_t n = m_reader.Read(mp_buf_begin, static_cast<std::size_t>(m_buf_size));
  if (n == 0) return 0;
  // A row cut short by the end of the data is completed with zero bytes.
  if (n < m_buf_size) std::memset(mp_buf_begin + n, 0, static_cast<std::size_t>(m_buf_size - n));
  for (UInt32 i = 0; i < m_skip && m_reader.Get() >= 0; ++i) {
  }
  return m_buf_size;
}

}  // namespace PDF
}  // namespace zel
