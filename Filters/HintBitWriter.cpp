#include "Filters/HintBitWriter.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

void WriteXRefTableEntry(UInt64 offset, UInt32 gen, bool in_use, FilterWriter& writer) {
  ZEL_VERIFY(offset <= kMaxXRefTableOffset,
             "The offset %llu does not fit a cross-reference table entry; save with a cross-reference stream",
             static_cast<unsigned long long>(offset));
  ZEL_VERIFY(gen <= 99999u, "The generation number %u does not fit a cross-reference table entry", gen);
  char entry[20];
  for (int i = 9; i >= 0; --i) {
    entry[i] = static_cast<char>('0' + offset % 10);
    offset /= 10;
  }
  entry[10] = ' ';
  for (int i = 15; i >= 11; --i) {
    entry[i] = static_cast<char>('0' + gen % 10);
    gen /= 10;
  }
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
  ZEL_VERIFY((value & ~m_mask) == 0, "The hint-table value %llu does not fit a field of %u bits",
             static_cast<unsigned long long>(value), m_width);
  if (m_width > m_free) {
    for (UInt32 k = (64 - m_free) / 8; k > 0; --k) {
      m_writer.WriteUChar(static_cast<Byte>(m_acc >> 56));
      m_acc <<= 8;
      m_free += 8;
    }
  }
  m_free -= m_width;
  m_acc |= value << m_free;
  m_bits_written += m_width;
}

void HintBitWriter::Align() {
  for (UInt32 k = (71 - m_free) / 8; k > 0; --k) {
    m_writer.WriteUChar(static_cast<Byte>(m_acc >> 56));
    m_acc <<= 8;
  }
  m_acc = 0;
  m_free = 64;
  m_bits_written = (m_bits_written + 7) / 8 * 8;
}

}  // namespace Filters
}  // namespace zel
