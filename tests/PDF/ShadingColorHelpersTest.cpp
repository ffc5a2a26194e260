// The colour helpers shared by the content reader and the renderers:
// default-space substitution, colour keys and the byte colour table.
#include <gtest/gtest.h>

#include <map>

#include "PDF/ColorHelpers.h"
#include "ShadingTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using shdtest::ShadingDoc;

// The DeviceRGB to replace is the space itself, the base of an Indexed space or the alternate of a
// Separation space. Object 11 puts it two levels down, behind object 10, to mark where the search
// stops.
TEST(ShadingColorHelpersTest, ReplaceColorSpaceOfKindLooksOneLevelDeep) {
  ShadingDoc doc;
  doc.Object(10, "[/Indexed /DeviceRGB 0 <FF0000>]");
  doc.Object(11, "[/Indexed 10 0 R 0 <00>]");
  doc.Object(12, "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]");
  doc.Open();
  const ColorSpace gray = ColorSpace::CreateDeviceGray();

  ColorSpace direct = ColorSpace::CreateDeviceRGB();
  ReplaceColorSpaceOfKind(direct, gray, ColorSpace::e_device_rgb);
  EXPECT_EQ(direct.GetType(), ColorSpace::e_device_gray);

  ColorSpace indexed(doc.Get(10));
  ReplaceColorSpaceOfKind(indexed, gray, ColorSpace::e_device_rgb);
  EXPECT_EQ(indexed.GetType(), ColorSpace::e_indexed);
  EXPECT_EQ(indexed.GetBaseColorSpace().GetType(), ColorSpace::e_device_gray);

  // The base here is itself Indexed, which does not match the wanted kind, so it stays as it was
  // even though DeviceRGB lies beneath it.
  ColorSpace nested(doc.Get(11));
  ReplaceColorSpaceOfKind(nested, gray, ColorSpace::e_device_rgb);
  EXPECT_EQ(nested.GetBaseColorSpace().GetType(), ColorSpace::e_indexed);

  ColorSpace spot(doc.Get(12));
  ReplaceColorSpaceOfKind(spot, gray, ColorSpace::e_device_rgb);
  EXPECT_EQ(spot.GetAlternateColorSpace().GetType(), ColorSpace::e_device_gray);

  ColorSpace empty;
  ReplaceColorSpaceOfKind(empty, gray, ColorSpace::e_device_rgb);
  EXPECT_FALSE(empty.IsValid());
}

TEST(ShadingColorHelpersTest, ColorKeysOrderBySpaceThenBytes) {
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  ColorKeyLess less;
  const ColorKey a{rgb, ColorPt(0, 0.5, 1)};
  const ColorKey b{rgb, ColorPt(0, 0.5, 1)};
  EXPECT_FALSE(less(a, b));
  // Neither key sorting before the other makes them equivalent, so a std::map holds a and b as one
  // entry.
  EXPECT_FALSE(less(b, a));
  // A negative zero has other bytes than a zero: the keys differ.
  const ColorKey neg{rgb, ColorPt(-0.0, 0.5, 1)};
  EXPECT_TRUE(less(a, neg) || less(neg, a));
  std::map<ColorKey, int, ColorKeyLess> keys;
  keys[a] = 1;
  keys[b] = 2;
  keys[neg] = 3;
  // A key with an invalid space and a default colour must still be ordered against real ones.
  keys[ColorKey{ColorSpace(), ColorPt()}] = 4;
  // Four assignments leave three entries, because b lands on a's entry and overwrites 1 with 2.
  EXPECT_EQ(keys.size(), 3u);
}

TEST(ShadingColorHelpersTest, ByteColorCacheEntries) {
  std::string palette;
  // Red sits at index 5 of 0 to 7, so a lookup that picks the wrong entry reads black.
  for (int i = 0; i < 8; ++i) palette += i == 5 ? "FF0000" : "000000";
  ShadingDoc doc;
  doc.Object(10, "[/Indexed /DeviceRGB 7 <" + palette + ">]");
  doc.Open();
  const ColorSpace indexed(doc.Get(10));
  ByteColorCache bgr(&indexed, 3, false, false);
  // The bytes run blue, green, red here. With the last argument true, as in the next cache, 255
  // comes first.
  const Byte* red = bgr.Get(5);
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 255);
  ByteColorCache base(&indexed, 3, false, true);
  EXPECT_EQ(base.Get(5)[0], 255);

  const ColorSpace none;
  // With an invalid space there is no colour to look up. Entries of one or three bytes repeat the
  // byte value itself, and the four-byte entry for 0 is filled with 255.
  struct Case {
    Int32 size;
    Byte v;
    std::vector<int> want;
  } cases[] = {{4, 0, {255, 255, 255, 255}}, {3, 7, {7, 7, 7}}, {1, 9, {9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ByteColorCache cache(&none, c.size, false, false);
    const Byte* e = cache.Get(c.v);
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(e[i], c.want[i]);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
