// Reduction of RGB data to 1-, 4- and 8-bit palettes, and data that keeps RGB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/PaletteReduction.h"

namespace zel {
namespace PDF {
namespace {

// Feeds generated RGB rows with a known number of colours to ReduceToPalette and checks the
// returned palette size, the packed indices and the palette. Pixels cycles through the colours,
// splitting the number over red and green and setting blue to 7, so blue tells a used palette
// entry from a zeroed one. The source is read only after the call, because it must then deliver
// the same bytes as the output vector.
std::vector<Byte> Pixels(int colours, int count) {
  std::vector<Byte> v;
  for (int i = 0; i < count; ++i) {
    const int k = i % colours;
    v.insert(v.end(), {static_cast<Byte>(k), static_cast<Byte>(k >> 8), 7});
  }
  return v;
}

TEST(PaletteReduction, SizesAndPacking) {
  struct Case {
    const char* name;
    int colours, width, rows;
    // Expected return value; 0 means too many colours for a palette, so the RGB data stays as it
    // was.
    Int32 size;
    // For two colours the first row has indices 0 1 0, bits 010 and padding, 0x40; the second goes
    // on with 1 0 1, 0xA0.
    std::vector<Byte> packed;  // checked when given
  } cases[] = {
      // 3 pixels a row, 2 colours: 1 bit, rows on byte boundaries.
      {"two colours", 2, 3, 2, 2, {0x40, 0xA0}},
      {"sixteen colours", 16, 4, 1, 16, {0x01, 0x23}},
      {"seventeen colours", 17, 17, 1, 256, {}},
      {"three hundred colours", 300, 300, 1, 0, {}},
      {"no data", 1, 0, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> rgb = Pixels(c.colours, c.width * c.rows);
    PaletteImage img;
    img.source = std::make_unique<Filters::ExtBufInputFilter>(rgb.data(), rgb.size());
    img.width = c.width;
    img.rows = c.rows;
    img.bytes_per_row = c.width * 3;
    std::vector<Byte> out;
    EXPECT_EQ(ReduceToPalette(img, out), c.size);
    Filters::FilterReader r(*img.source);
    std::vector<Byte> delivered;
    r.ReadAll(delivered);
    EXPECT_EQ(delivered, out);
    if (c.size == 0) {
      EXPECT_EQ(out, rgb);
      continue;
    }
    const int bits = c.size == 2 ? 1 : c.size == 16 ? 4 : 8;
    EXPECT_EQ(out.size(), static_cast<size_t>((c.width * bits + 7) / 8 * c.rows));
    if (!c.packed.empty()) EXPECT_EQ(out, c.packed);
    // Entries past the colours found are zero.
    for (int k = std::min(c.colours, c.width * c.rows); k < 256; ++k) EXPECT_EQ(img.palette[3 * k + 2], 0) << k;
    if (c.width > 0) EXPECT_EQ(img.palette[2], 7);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
