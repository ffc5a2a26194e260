/*
 * Packs hexadecimal digits into bytes, filling at most one output buffer per Process call, while
 * NextDigit hides white space and reports every kind of ending as -1. Once an ending is seen,
 * m_finished stops later calls from reading further into the source.
 */
#include "Filters/ASCIIHexDecode.h"

#include "Common/HexDigit.h"

namespace zel {
namespace Filters {

ASCIIHexDecode::ASCIIHexDecode(Ptr source, UInt64 buf_size)
    : ReaderFilter(std::move(source), buf_size) {}

int ASCIIHexDecode::NextDigit() {
  while (true) {
    const int c = m_reader.Get();
    const int digit = Common::HexDigitValue(c);
    if (digit >= 0) return digit;
    // Backspace, tab, line feed, vertical tab, form feed, carriage return.
    if ((c >= 8 && c <= 13) || c == ' ') continue;
    return -1;
  }
}

UInt64 ASCIIHexDecode::Process() {
  if (m_finished || m_buf_size == 0) return 0;
  UInt64 produced = 0;
  while (produced < m_buf_size) {
    const int high = NextDigit();
    if (high < 0) {
      m_finished = true;
      break;
    }
    const int low = NextDigit();
    // The byte is stored before the ending is acted on: "7>" still gives 0x70.
    mp_buf_begin[produced++] = static_cast<Byte>(high * 16 + (low < 0 ? 0 : low));
    if (low < 0) {
      m_finished = true;
      break;
    }
  }
  return produced;
}

}  // namespace Filters
}  // namespace zel
