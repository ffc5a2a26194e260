// Packs values of 1 to 32 bits, most significant bit first, into bytes.
// BitStreamWriterBase does the packing and hands out whole bytes through
// WriteByte; BitStreamFltWriter sends them into a filter.
#pragma once

#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

class BitStreamWriterBase {
 public:
  BitStreamWriterBase() noexcept = default;
  virtual ~BitStreamWriterBase();

  // Writes out the pending bits (the last byte padded with zero bits) and
  // flushes the sink.
  virtual void Flush() = 0;
  virtual void WriteByte(Byte b) = 0;

  // Appends the low n bits (1 to 32) of value. Pending bits and n together
  // must fit in 32 bits after whole bytes are handed out, so 32-bit values
  // go on byte boundaries; widths that do not fit throw.
  void WriteBits(UInt32 value, Int32 n);

 protected:
  Int32 m_free_bits = 32;   // low accumulator bits not holding data
  UInt32 m_acc = 0;         // pending bits at the top, oldest first
  UInt32 m_mask = 0xFFFFFFFFu;
  Int32 m_width = 32;
};

class BitStreamFltWriter : public BitStreamWriterBase, public FilterWriter {
 public:
  explicit BitStreamFltWriter(Filter* f) noexcept : FilterWriter(f) {}
  explicit BitStreamFltWriter(Filter& f) noexcept : FilterWriter(f) {}

  // Neither writes pending bits nor flushes.
  ~BitStreamFltWriter() override;

  void Flush() override;
  void WriteByte(Byte b) override { WriteUChar(b); }
};

}  // namespace Filters
}  // namespace zel
