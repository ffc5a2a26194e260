/*
 * Assembles each value from the unread low bits of the current byte, then whole bytes, then the
 * top bits of one more byte, whose rest waits for the next call.
 */
#include "Filters/BitStreamReader.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/BitStreamReader";
}  // namespace

UInt32 BitStreamReader::GetSample(Int32 n) {
  m_width = n;
  m_mask = MaskOf(n);
  UInt32 result = 0;
  if (m_bits_left > 0) {
    if (m_bits_left >= n) {
      m_bits_left -= n;
      return (m_cur_byte >> m_bits_left) & m_mask;
    }
    // With 3 bits left and n = 12, these 3 are taken first, then a whole byte, then 1 bit, which
    // leaves 7 unread.
    result = m_cur_byte & ((1u << m_bits_left) - 1);
    n -= m_bits_left;
    m_bits_left = 0;
  }
  while (n > 0) {
    const int b = Get();
    if (b < 0) {
      m_bits_left = 0;
      ZEL_VERIFY_AT(false, __LINE__, kSource, "GetSample", "BitsPerSample per sample is not valid.");
    }
    m_cur_byte = static_cast<UInt32>(b);
    if (n < 8) {
      m_bits_left = 8 - n;
      return (result << n) | (m_cur_byte >> (8 - n));
    }
    // Widths of 32 bits shift the whole previous value out, as intended.
    result = static_cast<UInt32>((static_cast<UInt64>(result) << 8) | m_cur_byte);
    n -= 8;
  }
  return result;
}

}  // namespace Filters
}  // namespace zel
