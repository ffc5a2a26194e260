/*
 * Turns RGB triples into palette indexes in two passes over a full copy of the data. The first
 * pass numbers the distinct colours through a hash map and gives up at the 257th; the second looks
 * each pixel up and packs its index. Either way the image's source ends up reading from the
 * caller's vector, so that vector must outlive the source and stay unmodified while it is in use.
 */
#include "Image/PaletteReduction.h"

#include <cstring>
#include <unordered_map>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace PDF {

Int32 ReduceToPalette(PaletteImage& image, std::vector<Byte>& out) {
  ZEL_VERIFY(image.source != nullptr, "No image data");
  // Negative values must be stopped here, because the casts to UInt64 below would make them huge.
  ZEL_VERIFY(image.width >= 0 && image.rows >= 0 && image.bytes_per_row >= 0, "Bad image size");
  const UInt64 total = static_cast<UInt64>(image.rows) * static_cast<UInt64>(image.bytes_per_row);
  // Zero-filled, so a source that ends early reads as black pixels.
  std::vector<Byte> data(static_cast<std::size_t>(total), 0);
  {
    // The scope ends the reader before the source it refers to is replaced.
    Filters::FilterReader r(*image.source);
    r.Read(data.data(), data.size());
  }

  std::unordered_map<UInt32, Int32> index_of;
  std::memset(image.palette, 0, sizeof image.palette);
  bool too_many = false;
  for (std::size_t i = 0; i + 3 <= data.size(); i += 3) {
    const UInt32 rgb = UInt32{data[i]} << 16 | UInt32{data[i + 1]} << 8 | data[i + 2];
    if (index_of.count(rgb)) continue;
    // Tested before adding, so exactly 256 colours still fit and the next new one ends the scan.
    if (index_of.size() == 256) {
      too_many = true;
      break;
    }
    // Indexes follow first appearance: red, blue, red gives 0, 1, 0.
    const Int32 k = static_cast<Int32>(index_of.size());
    index_of.emplace(rgb, k);
    std::memcpy(image.palette + 3 * k, &data[i], 3);
  }
  if (too_many) {
    out = std::move(data);
    image.source = std::make_unique<Filters::ExtBufInputFilter>(out.data(), out.size());
    return 0;
  }

  const std::size_t colours = index_of.size();
  // There is no 2-bit form: 3 colours already take 4 bits and a palette of 16. No colours at all
  // count as the 1-bit case.
  const Int32 bits = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
  const Int32 size = colours <= 2 ? 2 : colours <= 16 ? 16 : 256;
  // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes.
  const UInt64 row_out = (static_cast<UInt64>(image.width) * static_cast<UInt64>(bits) + 7) / 8;
  out.assign(static_cast<std::size_t>(row_out * static_cast<UInt64>(image.rows)), 0);
  for (Int32 y = 0; y < image.rows; ++y) {
    const Byte* row = data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_row);
    Byte* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(row_out);
    // The second condition stops at the last whole pixel of the input row when width asks for
    // more; the remaining indexes stay 0.
    for (Int32 x = 0; x < image.width && static_cast<Int64>(x) * 3 + 3 <= image.bytes_per_row; ++x) {
      const Byte* px = row + 3 * static_cast<std::size_t>(x);
      const UInt32 k = static_cast<UInt32>(index_of[UInt32{px[0]} << 16 | UInt32{px[1]} << 8 | px[2]]);
      const UInt64 bit = static_cast<UInt64>(x) * static_cast<UInt64>(bits);
      // With 4 bits, pixel 0 shifts by 4 into the high half and pixel 1 by 0 into the low half. OR
      // is enough because the output starts as zeros.
      dst[bit / 8] = static_cast<Byte>(dst[bit / 8] | (k << (8 - bits - bit % 8)));
    }
  }
  image.source = std::make_unique<Filters::ExtBufInputFilter>(out.data(), out.size());
  return size;
}

}  // namespace PDF
}  // namespace zel
