#include "Filters/RunLengthDecode.h"

#include <algorithm>

namespace zel {
namespace Filters {

RunLengthDecode::RunLengthDecode(Ptr source, UInt64 buf_size)
    : ReaderFilter(std::move(source), buf_size) {}

UInt64 RunLengthDecode::Process() {
  if (m_finished || m_buf_size == 0) return 0;
  UInt64 produced = 0;
  while (produced < m_buf_size) {
    if (m_run_left == 0) {
      const int n = m_reader.Get();
      if (n < 0 || n == 128) {
        m_finished = true;
        return produced;
      }
      if (n < 128) {
        m_repeat = false;
        m_run_left = static_cast<UInt32>(n) + 1;
      } else {
        m_repeat = true;
        m_run_left = 257u - static_cast<UInt32>(n);
        // A missing repeat byte repeats 0xFF.
        m_repeat_byte = static_cast<Byte>(m_reader.Get());
      }
    }
    if (m_repeat) {
      const UInt64 k = std::min<UInt64>(m_run_left, m_buf_size - produced);
      for (UInt64 i = 0; i < k; ++i) mp_buf_begin[produced + i] = m_repeat_byte;
      produced += k;
      m_run_left -= static_cast<UInt32>(k);
    } else {
      // A literal byte missing at the end of the source is written as 0xFF.
      mp_buf_begin[produced++] = static_cast<Byte>(m_reader.Get());
      --m_run_left;
    }
  }
  return produced;
}

}  // namespace Filters
}  // namespace zel
