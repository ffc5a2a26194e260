// Post-processing of rendered pages and the colour tables behind it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/BitmapConverter.h"

using namespace zel;
using namespace zel::PDF;

namespace {

using Pixels = std::vector<Byte>;

// The view borrows the vector's buffer, so px must outlive it and must not be resized meanwhile. A
// stride of 0 means tightly packed rows of four bytes per pixel; FormatChecks passes its own
// stride to break that.
BitmapView View(Pixels& px, Int32 width, Int32 height, Int32 stride = 0) {
  BitmapView v;
  v.width = width;
  v.height = height;
  v.stride = stride ? stride : width * 4;
  v.data = px.data();
  return v;
}

// Treats the bytes as a single row, so 8 bytes make a 2 x 1 bitmap. The conversion works in place
// on the by-value copy, which leaves the caller's pixels intact for comparison.
Pixels Convert(Int32 kind, Pixels px, const std::vector<UInt32>& map = {}, double p1 = -1, double p2 = -1,
               double p3 = -1) {
  const Int32 w = static_cast<Int32>(px.size() / 4);
  ApplyBitmapConversion(kind, Common::Matrix2D(), nullptr, nullptr, View(px, w, 1), map.data(),
                        static_cast<UInt32>(map.size()), p1, p2, p3);
  return px;
}

// An empty result means that f threw nothing, which is how FormatChecks asserts acceptance.
// Exceptions of other types pass through and fail the test.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "";
}

TEST(BitmapConverter, GammaTable) {
  Int32 t[256];
  ASSERT_TRUE(BuildGammaTable(2.2, t));
  // 255 * (128 / 255)^2.2 is about 55.98, so the entry has to be rounded, not truncated.
  EXPECT_EQ(t[128], 56);
  EXPECT_EQ(t[255], 255);
  ASSERT_TRUE(BuildGammaTable(1, t));
  for (Int32 i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
  // A marker value: a rejected gamma must return false without writing to the table.
  t[5] = 99;
  EXPECT_FALSE(BuildGammaTable(0, t));
  EXPECT_FALSE(BuildGammaTable(-1, t));
  EXPECT_EQ(t[5], 99);
}

TEST(BitmapConverter, ColorRampFromWhiteToBlack) {
  UInt32 t[256];
  BuildColorRamp(0xFFFFFFFFu, 0xFF000000u, t);
  // Index 0 holds the second colour, and the ramp climbs towards the first. Steps are 256ths:
  // entry 128 is 255 * 128 / 256 = 127.5, rounded up to 0x80, and entry 255 stops just short of
  // white.
  EXPECT_EQ(t[0], 0xFF000000u);
  EXPECT_EQ(t[128], 0xFF808080u);
  EXPECT_EQ(t[255], 0xFFFEFEFEu);  // 254.0039 rounds to 254
}

TEST(BitmapConverter, GrayTableStandsForShortMaps) {
  UInt32 g[256];
  BuildGrayTable(g);
  const struct {
    int i;
    UInt32 gray;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {128, 126}, {255, 253}};
  // The multiplication copies the gray level into all three colour bytes: 126 becomes 0x7E7E7E.
  for (const auto& c : cases) EXPECT_EQ(g[c.i], 0xFF000000u | c.gray * 0x010101u) << c.i;
  // An empty map: white becomes 253, black 0; a map of 255 entries is not
  // used, one of 256 is.
  EXPECT_EQ(Convert(2, {255, 255, 255, 255, 0, 0, 0, 255}), (Pixels{253, 253, 253, 255, 0, 0, 0, 255}));
  // Map entries are ARGB while pixels are stored B, G, R, A, so this red comes out as 0, 0, 255.
  // The pixel keeps its own alpha of 7 instead of taking the map's 0xFF.
  std::vector<UInt32> red(255, 0xFFFF0000u);
  EXPECT_EQ(Convert(2, {255, 255, 255, 7}, red), (Pixels{253, 253, 253, 7}));
  red.push_back(0xFFFF0000u);
  EXPECT_EQ(Convert(2, {255, 255, 255, 7}, red), (Pixels{0, 0, 255, 7}));
}

// Each colour byte becomes 255 - v, as in 200 to 55, and alpha stays as it was; this makes the
// conversion its own inverse.
TEST(BitmapConverter, InvertTwiceRestores) {
  const Pixels px = {1, 2, 3, 4, 200, 100, 50, 255};
  const Pixels once = Convert(1, px);
  EXPECT_EQ(once, (Pixels{254, 253, 252, 4, 55, 155, 205, 255}));
  EXPECT_EQ(Convert(1, once), px);
}

// Leaving out the three parameters passes Convert's -1 defaults, which select the fixed tint; an
// explicit 0 is a real setting.
TEST(BitmapConverter, NightMode) {
  // Contrast 0, saturation 0, darkness 1: everything black.
  EXPECT_EQ(Convert(3, {255, 255, 255, 9, 30, 60, 90, 255}, {}, 0, 0, 1),
            (Pixels{0, 0, 0, 9, 0, 0, 0, 255}));
  // Contrast 1: white and black swap.
  EXPECT_EQ(Convert(3, {255, 255, 255, 255, 0, 0, 0, 255}, {}, 1, 0, 1),
            (Pixels{0, 0, 0, 255, 255, 255, 255, 255}));
  // The fixed tint: white to black, black to 166.
  EXPECT_EQ(Convert(3, {255, 255, 255, 255, 0, 0, 0, 255}), (Pixels{0, 0, 0, 255, 166, 166, 166, 255}));
}

TEST(BitmapConverter, FormatChecks) {
  Pixels px(2 * 10, 255);
  const BitmapView odd = View(px, 2, 2, 10);  // 4 x width + 2
  EXPECT_EQ(Message([&] { ApplyBitmapConversion(1, Common::Matrix2D(), nullptr, nullptr, odd, nullptr, 0, -1, -1, -1); }),
            "This only works on stride alignments divisible by 4");
  EXPECT_EQ(Message([&] { ApplyBitmapConversion(3, Common::Matrix2D(), nullptr, nullptr, odd, nullptr, 0, -1, -1, -1); }),
            "This only works on stride alignments divisible by 4");
  EXPECT_EQ(Message([&] { ApplyBitmapConversion(2, Common::Matrix2D(), nullptr, nullptr, odd, nullptr, 0, -1, -1, -1); }),
            "");
  // Stride 4 passes the alignment check, so the component count alone causes the error.
  Pixels rgb(12, 255);
  BitmapView three = View(rgb, 1, 1, 4);
  three.components = 3;
  EXPECT_EQ(Message([&] { ApplyBitmapConversion(3, Common::Matrix2D(), nullptr, nullptr, three, nullptr, 0, -1, -1, -1); }),
            "This only works on 8 bit BGRA images");
}

TEST(BitmapConverter, RegionsFollowThePageRectangle) {
  // The page rectangle (x 1 to 2 of a 4 x 1 bitmap) inverts two pixels; one
  // outside the bitmap inverts nothing.
  Pixels px(16, 0);
  // The right edge is exclusive: x from 1 to 3 covers pixels 1 and 2. A rectangle that misses the
  // bitmap must not be treated like the null one in Convert, which converts everything.
  const Common::Rect inside(1, 0, 3, 1), outside(10, 10, 12, 12);
  ApplyBitmapConversion(1, Common::Matrix2D(), &inside, nullptr, View(px, 4, 1), nullptr, 0, -1, -1, -1);
  EXPECT_EQ(px, (Pixels{0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
  Pixels untouched(16, 0);
  ApplyBitmapConversion(1, Common::Matrix2D(), &outside, nullptr, View(untouched, 4, 1), nullptr, 0, -1, -1, -1);
  EXPECT_EQ(untouched, Pixels(16, 0));
}

TEST(BitmapConverter, Unpremultiply) {
  // 64 * 255 / 128 = 127.5 is cut to 127, and 200 * 255 / 100 = 510 is clamped.
  Pixels px = {10, 20, 30, 0, 64, 64, 64, 128, 200, 200, 200, 100};
  Unpremultiply(px.data(), 3, 1, 12, 4);
  // Alpha 0 is left alone; a channel above its alpha is held at 255.
  EXPECT_EQ(px, (Pixels{10, 20, 30, 0, 127, 127, 127, 128, 255, 255, 255, 100}));
}

TEST(BitmapConverter, CoverageKernel) {
  const Byte v = 200;
  // The low byte holds the complemented result, so no coverage reads as 255; the mask drops the
  // higher bits.
  EXPECT_EQ(BlendCoverage(&v, 0, 0, 0, 0) & 255, 255u);
  // Full coverage and c = 255: the value itself, complemented.
  EXPECT_EQ(BlendCoverage(&v, 0, 255, 0, 255) & 255, 255u - 200u);
}

}  // namespace
