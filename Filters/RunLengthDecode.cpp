#include "Filters/RunLengthDecode.h"

#include <algorithm>
#include <cstring>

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
    const UInt64 k = std::min<UInt64>(m_run_left, m_buf_size - produced);
    if (m_repeat) {
      std::memset(mp_buf_begin + produced, m_repeat_byte, static_cast<size_t>(k));
    } else {
      // The literal bytes in one read; those missing at the end of the
      // source are written as 0xFF.
      const size_t got = m_reader.Read(mp_buf_begin + produced, static_cast<size_t>(k));
      if (got < k) std::memset(mp_buf_begin + produced + got, 0xFF, static_cast<size_t>(k - got));
    }
    produced += k;
    m_run_left -= static_cast<UInt32>(k);
  }
  return produced;
}

}  // namespace Filters
}  // namespace zel
