/*
 * Formats cross-reference entries, little-endian integers and bit-packed hint fields into a
 * FilterWriter. HintBitWriter checks each value against the current width, then passes it to its
 * Sink, which gathers bits in an accumulator and sends out whole bytes. Align must follow the last
 * field, since pending bits reach the writer only through it.
 */
#include "Filters/HintBitWriter.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/TextHelpers.h"

namespace zel {
namespace Filters {

void WriteXRefTableEntry(UInt64 offset, UInt32 gen, bool in_use, FilterWriter& writer) {
  ZEL_VERIFY(offset <= kMaxXRefTableOffset,
             "The offset %llu does not fit a cross-reference table entry; save with a cross-reference stream",
             static_cast<unsigned long long>(offset));
  ZEL_VERIFY(gen <= 99999u, "The generation number %u does not fit a cross-reference table entry", gen);
  char entry[20];
  // Both numbers zero-padded on the left to their fixed widths.
  auto put_padded = [](char* field, UInt32 width, UInt64 value) {
    // The range checks above keep n within width; a longer number would make width - n wrap round.
    // Offset 1234 has n = 4 and gets six zeros in front.
    char digits[24];
    const UInt32 n = UIntToString64(value, digits);
    std::memset(field, '0', width - n);
    std::memcpy(field + (width - n), digits, n);
  };
  put_padded(entry, 10, offset);
  entry[10] = ' ';
  put_padded(entry + 11, 5, gen);
  entry[16] = ' ';
  entry[17] = in_use ? 'n' : 'f';
  entry[18] = '\r';
  entry[19] = '\n';
  writer.WriteBuffer(entry, sizeof entry);
}

void WriteUInt32LE(FilterWriter& writer, UInt32 value) {
  for (int i = 0; i < 4; ++i) writer.WriteUChar(static_cast<Byte>(value >> (8 * i)));
}

void HintBitWriter::SetWidth(UInt32 width) {
  ZEL_VERIFY(width <= 32, "A hint-table field of %u bits is wider than 32", width);
  m_width = width;
  m_mask = width == 32 ? 0xFFFFFFFFull : (UInt64(1) << width) - 1;
}

void HintBitWriter::PutBits(UInt64 value) {
  if (m_width == 0) {
    ZEL_VERIFY(value == 0, "The hint-table value %llu does not fit a field of 0 bits",
               static_cast<unsigned long long>(value));
    return;
  }
  // A stray high bit would spill into the field written before this one.
  ZEL_VERIFY((value & ~m_mask) == 0, "The hint-table value %llu does not fit a field of %u bits",
             static_cast<unsigned long long>(value), m_width);
  // Fields of up to 25 bits fit behind any pending bits.
  constexpr UInt32 kMaxPlainField = 25;
  // At most 7 bits wait for a full byte, and 7 + 25 just fills the 32-bit accumulator. A 30-bit
  // field is split into 14 high bits and 16 low ones.
  if (m_width <= kMaxPlainField) {
    m_bits.WriteBits(static_cast<UInt32>(value), static_cast<Int32>(m_width));
  } else {
    m_bits.WriteBits(static_cast<UInt32>(value >> 16), static_cast<Int32>(m_width - 16));
    m_bits.WriteBits(static_cast<UInt32>(value & 0xFFFF), 16);
  }
  m_bits_written += m_width;
}

void HintBitWriter::Align() {
  m_bits.Flush();
  // Counts the padding too: 13 bits become 16, while 16 stay 16.
  m_bits_written = (m_bits_written + 7) / 8 * 8;
}

void HintBitWriter::Sink::WriteByte(Byte b) { m_writer.WriteUChar(b); }

void HintBitWriter::Sink::Flush() {
  // Pending bits are 32 - m_free_bits, rounded up to bytes: with 19 free, 13 are pending and (39 -
  // 19) / 8 = 2 bytes go out. With 32 free the loop does not run.
  for (Int32 k = (39 - m_free_bits) / 8; k > 0; --k) {
    WriteByte(static_cast<Byte>(m_acc >> 24));
    m_acc <<= 8;
  }
  m_acc = 0;
  m_free_bits = 32;
}

}  // namespace Filters
}  // namespace zel
