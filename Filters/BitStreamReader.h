// Reads values of 1 to 32 bits, most significant bit first, from a filter
// through a FilterReader window.
#pragma once

#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

class BitStreamReader : public FilterReader {
 public:
  explicit BitStreamReader(Filter* f) noexcept : FilterReader(f) {}
  explicit BitStreamReader(Filter& f) noexcept : FilterReader(f) {}
  // Records the width n (and its mask) of the values to come.
  BitStreamReader(Filter* f, Int32 n) noexcept : FilterReader(f), m_width(n), m_mask(MaskOf(n)) {}

  // The next n bits (1 to 32). Throws "BitsPerSample per sample is not
  // valid." when the data ends inside the value; the bits gathered are lost.
  UInt32 GetSample(Int32 n);
  // Drops the unread bits of the current byte, so the next value starts on
  // a byte boundary.
  void SkipToByteBoundary() noexcept { m_bits_left = 0; }

 private:
  static UInt32 MaskOf(Int32 n) noexcept {
    return n >= 32 ? 0xFFFFFFFFu : n <= 0 ? 0u : (1u << n) - 1;
  }

  Int32 m_width = 0;
  UInt32 m_mask = 0;
  UInt32 m_cur_byte = 0;
  Int32 m_bits_left = 0;  // unread low bits of m_cur_byte (0 to 7)
};

}  // namespace Filters
}  // namespace zel
