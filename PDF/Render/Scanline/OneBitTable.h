// The expansion table of one-bit images: for each byte of packed samples
// the eight 8-bit gray levels of its pixels (most significant bit first),
// stored twice in a row; 256 entries of 16 bytes, 64-byte aligned.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

struct OneBitTableFree {
  void operator()(Byte* p) const noexcept;
};
using OneBitTable = std::unique_ptr<Byte[], OneBitTableFree>;

// The table of an image with this Decode array (d0 = Decode[0] for a clear
// bit, d1 = Decode[1] for a set bit; 0 and 1 without two entries), image-mask
// flag and colour space (may be an empty handle). Indexed lookups are
// limited to the table; an Indexed space over a space of several
// components gives the gray of the looked-up colour. Throws the standard
// out-of-memory exception when the table cannot be allocated.
OneBitTable MakeOneBitTable(const std::vector<double>& decode, bool image_mask, const ColorSpace& cs);

}  // namespace PDF
}  // namespace zel
