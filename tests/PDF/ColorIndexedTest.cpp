// Indexed and Pattern colour spaces: palettes from strings and streams,
// index rounding, out-of-range indices and the bare Pattern space.
#include <gtest/gtest.h>

#include <cstring>

#include "ColorTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;
using test::kNoException;
using test::ThrownMessage;
using test::OneSpace;

class ColorIndexedTest : public test::ColorManagementOff {};

TEST_F(ColorIndexedTest, PaletteLookups) {
  // The string holds two palette entries of three bytes each: FF0000 (red) for index 0 and 00FF00
  // (green) for index 1. Byte 4 is therefore 1 * 3 + 1, the green component of entry 1.
  OneSpace s("[/Indexed /DeviceRGB 1 <FF000000FF00>]");
  EXPECT_EQ(s.cs.GetHighVal(), 1);
  EXPECT_EQ(s.cs.GetBaseCompNum(), 3);
  EXPECT_EQ(s.cs.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(s.cs.GetLookupTable()[4], 0xFF);
  struct Case {
    double index;
    std::vector<double> rgb;
  } cases[] = {
      {1, {0, 1, 0}},    {0, {1, 0, 0}},     {1.49, {0, 1, 0}}, {1.5, {0, 0, 0}},  // index 2: no entry
      {256.2, {1, 0, 0}},  // low 8 bits: index 0
      {-0.4, {1, 0, 0}},
  };
  // Indices round to the nearest integer before the lookup: 1.49 becomes 1 (green), while 1.5
  // becomes 2, which lies above hival and converts as black.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // The start value 9 lies outside the colour range, so a component the conversion failed to
    // write would show up.
    ColorPt rgb(9, 9, 9, 9);
    s.cs.Convert2RGB(ColorPt(c.index), rgb);
    ExpectColor(rgb, c.rgb);
  }
  ColorPt base(7, 7, 7, 7);
  s.cs.GetBaseColor(2, base);  // above hival: untouched
  ExpectColor(base, {7, 7, 7, 7});

  // In a buffer an index above hival repeats the previous pixel.
  const Byte in[] = {2, 0, 2, 1};
  Byte out[12];
  // The first pixel, 2, has no predecessor to repeat and comes out black. Then 0 gives red, the
  // second 2 repeats that red, and 1 gives green.
  s.cs.Convert2RGB(in, 4, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 12), (std::vector<Byte>{0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0}));
  Byte cmyk[8];
  // Starting at the second byte makes red the first pixel, so the following 2 repeats red: no
  // cyan, full magenta and yellow, no black.
  s.cs.Convert2CMYK(in + 1, 2, cmyk);
  EXPECT_EQ(std::vector<Byte>(cmyk, cmyk + 8), (std::vector<Byte>{0, 255, 255, 0, 0, 255, 255, 0}));
  Byte gray[4];
  // The bytes are cut, not rounded: with weights 0.299 and 0.587, red is 76.2 and green 149.7,
  // which gives 76 and 149.
  s.cs.Convert2Gray(in, 4, gray);
  EXPECT_EQ(gray[1], 76);  // red
  EXPECT_EQ(gray[3], 149);  // green

  std::vector<double> lows, ranges;
  OneSpace sixteen("[/Indexed /DeviceGray 15 <00112233445566778899AABBCCDDEEFF>]");
  // The component of an Indexed space is the index itself, so its range runs to hival (15) and not
  // to 1.
  sixteen.cs.InitComponentRanges(lows, ranges);
  EXPECT_EQ(lows, std::vector<double>{0});
  EXPECT_EQ(ranges, std::vector<double>{15});
}

TEST_F(ColorIndexedTest, PaletteSizesAndHival) {
  struct Case {
    const char* body;
    const char* message;  // "" when accepted
  } cases[] = {
      {"[/Indexed /DeviceRGB 1 <FF00000000>]", "Lookup table string too short for Indexed ColorSpace"},
      {"[/Indexed /DeviceRGB 1 <FF000000FF0077>]", ""},
      {"[/Indexed /DeviceRGB 256 <00>]", "Indexed hival can be no greater than 255"},
      {"[/Indexed /DeviceGray 255.9 11 0 R]", ""},
      {"[/Indexed /DeviceGray -1 <00>]", "Indexed hival can not be negative"},
      {"[/Indexed /DeviceGray -0.5 <7F>]", ""},
      {"[/Indexed /Foo 1 <0000>]", "Unknown color space."},
      {"[/Indexed /DeviceRGB 0 42]", "Lookup table string too short for Indexed ColorSpace"},
      {"[/Indexed /DeviceGray 0 42]", "GetBuffer() can't be invoked on Obj of this type."},
  };
  // A palette needs (hival + 1) * base components bytes: five are too few for two RGB entries, and
  // a seventh is ignored. The hival is truncated toward zero before its limits are checked, so
  // 255.9 counts as 255 and -0.5 as 0. With the number 42 as lookup, the RGB base fails the length
  // check, while the gray base, needing one byte, gets as far as reading the buffer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    test::ColorDoc doc;
    // Stream 11 holds 256 bytes, exactly what hival 255 over a one-component base needs.
    doc.Object(10, c.body).Stream(11, "", std::string(256, 'x'));
    doc.Open();
    EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(10)); }), *c.message ? c.message : kNoException);
  }
}

TEST_F(ColorIndexedTest, ShortPaletteStreamIsZeroFilled) {
  test::ColorDoc doc;
  // Six bytes are needed and the stream has four, so entry 1 is 80 followed by two filled zeros; a
  // string this short would be refused. The explicit length 4 is required because the data starts
  // with a zero byte, which would end a C string.
  doc.Object(10, "[/Indexed /DeviceRGB 1 11 0 R]").Stream(11, "", std::string("\x00\x00\x00\x80", 4));
  doc.Open();
  ColorSpace cs(doc.Get(10));
  ColorPt base;
  cs.GetBaseColor(1, base);
  ExpectColor(base, {128 / 255.0, 0, 0});
}

TEST_F(ColorIndexedTest, IndexAboveHivalOverAWideBaseConvertsZeros) {
  // A six-colorant base: an index with no palette entry hands the base a
  // point of six zeros, not a four-component one.
  test::ColorDoc doc;
  doc.Object(10, "[/Indexed [/DeviceN [/A /B /C /D /E /F] /DeviceCMYK 11 0 R] 0 <FFFFFFFFFFFF>]");
  doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
             "{ pop pop }");
  doc.Open();
  ColorSpace cs(doc.Get(10));
  ColorPt cmyk(9, 9, 9, 9);
  // Entry 0 is six ones; the program pops two of them and leaves four as CMYK. Index 3 is above
  // hival 0.
  cs.Convert2CMYK(ColorPt(0), cmyk);
  ExpectColor(cmyk, {1, 1, 1, 1});
  cs.Convert2CMYK(ColorPt(3), cmyk);
  ExpectColor(cmyk, {0, 0, 0, 0});
}

TEST_F(ColorIndexedTest, LabBaseMapsPaletteOntoItsRanges) {
  OneSpace s("[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 0 <FF0080>]");
  ColorPt base;
  // Byte FF maps to L = 100, byte 00 to a = -100, and byte 80 to b = 128 / 255 * 200 - 100, about
  // 0.39. The dictionary gives no Range, so a and b run from -100 to 100.
  s.cs.GetBaseColor(0, base);
  ExpectColor(base, {100, -100, 128 / 255.0 * 200 - 100});
}

TEST_F(ColorIndexedTest, PatternSpaces) {
  OneSpace s("[/Pattern /DeviceRGB]");
  EXPECT_EQ(s.cs.GetType(), ColorSpace::e_pattern);
  EXPECT_EQ(s.cs.GetComponentNum(), 0);
  EXPECT_EQ(s.cs.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
  ColorPt out(9, 9, 9, 9);
  // A Pattern space has no components to convert, so both calls must leave the output as it was.
  s.cs.Convert2RGB(ColorPt(1, 1, 1), out);
  s.cs.InitColor(out);
  ExpectColor(out, {9, 9, 9, 9});
  Byte bytes[4] = {1, 2, 3, 4};
  s.cs.Convert2CMYK(bytes, 4, bytes);
  EXPECT_EQ(bytes[0], 1);
  // The vectors start with an element so that an empty result proves the call cleared them.
  std::vector<double> lows{1}, ranges{1};
  s.cs.InitComponentRanges(lows, ranges);
  EXPECT_TRUE(lows.empty());
  // The base of a Pattern space can be replaced, whereas a bare Pattern has none and returns an
  // empty handle.
  s.cs.SetBaseColorSpace(ColorSpace::CreateDeviceGray());
  EXPECT_EQ(s.cs.GetBaseColorSpace().GetType(), ColorSpace::e_device_gray);
  OneSpace bare("/Pattern");
  EXPECT_FALSE(bare.cs.GetBaseColorSpace().IsValid());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
