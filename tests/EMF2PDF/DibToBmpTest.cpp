// Metafile bitmaps as BMP files for the image import.
#include <gtest/gtest.h>

#include <vector>

#include "EMF2PDF/DibToBmp.h"
#include "support/MetafileBuilder.h"

namespace zel {
namespace EMF {
namespace {

UInt32 Le32(const std::vector<Byte>& v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<UInt32>(v[at + 3]) << 24);
}

// Uncompressed 8-bit rows become 32-bit rows of their table colours after
// a 56-byte header; an index past the table is white; every pixel opaque.
TEST(DibToBmp, EightBitRowsExpandTo32Bits) {
  // 3 x 2, two table entries (blue, green, red, reserved): red and green.
  const std::vector<uint8_t> rows = {0, 1, 7, 0, 1, 0, 0, 0};
  const auto dib = zel::test::MakeDib(3, 2, 8, {0x00FF0000, 0x0000FF00}, rows);
  const RecordReader r(dib.data(), dib.size());
  const std::vector<Byte> bmp = DibToBmp(r, 0, 48, 48, rows.size(), nullptr);
  ASSERT_EQ(bmp.size(), 14u + 56 + 3 * 2 * 4);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 10), 70u);
  EXPECT_EQ(Le32(bmp, 14), 56u);
  EXPECT_EQ(Le32(bmp, 18), 3u);
  EXPECT_EQ(Le32(bmp, 22), 2u);
  EXPECT_EQ(bmp[28], 32);
  EXPECT_EQ(Le32(bmp, 30), 0u);   // uncompressed
  EXPECT_EQ(Le32(bmp, 34), 24u);  // pixel bytes
  EXPECT_EQ(Le32(bmp, 38), 2835u);
  EXPECT_EQ(Le32(bmp, 46), 0u);   // no colour table
  EXPECT_EQ(Le32(bmp, 54), 0x0000FF00u);
  EXPECT_EQ(Le32(bmp, 66), 0xFF000000u);
  const std::vector<UInt32> pixels = {Le32(bmp, 70), Le32(bmp, 74), Le32(bmp, 78),
                                      Le32(bmp, 82), Le32(bmp, 86), Le32(bmp, 90)};
  EXPECT_EQ(pixels, (std::vector<UInt32>{0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000}));

  // Palette colours resolve before the expansion: index 1 of the metafile
  // palette (a COLORREF, red first).
  const auto indexed = zel::test::MakeDib(1, 1, 8, {0x00000001}, {0, 0, 0, 0});
  const std::vector<UInt32> palette = {0x000000, 0x00FF8040};
  const std::vector<Byte> b2 =
      DibToBmp(RecordReader(indexed.data(), indexed.size()), 0, 44, 44, 4, &palette);
  ASSERT_EQ(b2.size(), 14u + 56 + 4);
  EXPECT_EQ(Le32(b2, 70), 0xFF4080FFu);  // blue, green, red, 255 read as one value
}

}  // namespace
}  // namespace EMF
}  // namespace zel
