// Byte-level writers of the saving code: the 20-byte entry of a classic
// cross-reference table, the bit writer of the hint tables of linearized
// files (most significant bit first), and a little-endian 32-bit integer.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/BitStreamWriter.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

// Writes "oooooooooo ggggg n\r\n" (f for a free entry). An offset of more
// than ten digits does not fit the entry: it throws, so that such a file is
// written with a cross-reference stream instead of a damaged table.
inline constexpr UInt64 kMaxXRefTableOffset = 9999999999ull;
void WriteXRefTableEntry(UInt64 offset, UInt32 gen, bool in_use, FilterWriter& writer);

// The four bytes of `value`, least significant first.
void WriteUInt32LE(FilterWriter& writer, UInt32 value);

// Packs values of 0 to 32 bits, most significant bit first, through the
// bit-stream writer's packing. That packing takes fields of up to 25 bits
// at any bit position, so a wider field goes out as its high bits and then
// its low 16 bits. A value wider than its field throws: a hint table with
// cut values would describe the file wrongly.
class HintBitWriter {
 public:
  explicit HintBitWriter(FilterWriter& writer) noexcept : m_bits(writer) {}

  // The width (0 to 32) and mask of the values PutBits(value) writes.
  void SetWidth(UInt32 width);
  UInt32 GetWidth() const noexcept { return m_width; }
  // Writes the value in the current width; nothing for width 0.
  void PutBits(UInt64 value);
  // Sets the width to n and writes the value.
  void PutBits(UInt64 value, UInt32 n) {
    SetWidth(n);
    PutBits(value);
  }
  // Writes the pending bits, the last byte padded with zero bits; nothing
  // when no bit is pending.
  void Align();
  // Bits written so far (pending ones included).
  UInt64 GetBitCount() const noexcept { return m_bits_written; }

 private:
  // The bit-stream packing with its bytes going into the caller's writer;
  // its Flush pads the last byte and leaves the filter alone.
  class Sink final : public BitStreamWriterBase {
   public:
    explicit Sink(FilterWriter& writer) noexcept : m_writer(writer) {}
    void WriteByte(Byte b) override;
    void Flush() override;

   private:
    FilterWriter& m_writer;
  };

  Sink m_bits;
  UInt64 m_mask = 0xFFFFFFFFu;
  UInt32 m_width = 32;
  UInt64 m_bits_written = 0;
};

}  // namespace Filters
}  // namespace zel
