/*
 * Collects bit fields at the top of a 32-bit accumulator and hands out whole bytes only when the
 * next field would not fit. Up to 32 bits can therefore stay pending until Flush.
 */
#include "Filters/BitStreamWriter.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

BitStreamWriterBase::~BitStreamWriterBase() = default;

void BitStreamWriterBase::WriteBits(UInt32 value, Int32 n) {
  ZEL_VERIFY(n >= 1 && n <= 32, "Bit field width %d is not 1 to 32", n);
  if (m_free_bits < n && m_free_bits <= 24) {
    // With 20 bits pending, two bytes go out and 4 bits remain, so 28 are free.
    for (Int32 k = (32 - m_free_bits) / 8; k > 0; --k) {
      WriteByte(static_cast<Byte>(m_acc >> 24));
      m_acc <<= 8;
      m_free_bits += 8;
    }
  }
  ZEL_VERIFY(m_free_bits >= n, "Bit field of %d bits does not fit after %d pending bits", n,
             32 - m_free_bits);
  m_free_bits -= n;
  m_mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  m_width = n;
  const UInt64 shifted = static_cast<UInt64>(value & m_mask) << m_free_bits;
  m_acc |= static_cast<UInt32>(shifted);
}

BitStreamFltWriter::~BitStreamFltWriter() = default;

void BitStreamFltWriter::Flush() {
  // Rounds the pending bits up to whole bytes: 4 pending give 11 / 8 = 1, none give 7 / 8 = 0.
  for (Int32 k = (39 - m_free_bits) / 8; k > 0; --k) {
    WriteUChar(static_cast<Byte>(m_acc >> 24));
    m_acc <<= 8;
  }
  m_acc = 0;
  m_free_bits = 32;
  FilterWriter::Flush();
}

}  // namespace Filters
}  // namespace zel
