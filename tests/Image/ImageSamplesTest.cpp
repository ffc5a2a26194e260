// Image samples of every colour-space kind and bit depth converted to
// device pixels through the converters built from image XObjects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/ImageSamples.h"
#include "PDF/Image/Image.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<int>;
// Picks which MakeImage2... function Convert calls, and with it how many values each pixel takes
// in the expected list: 3 for kRGB, 4 for kRGBA and kCMYK, 5 for kCMYKA, and one for each colorant
// for kDeviceN.
enum Kind { kRGB, kRGBA, kCMYK, kCMYKA, kDeviceN };

// Drains the filter to its end and widens each byte to int, so that a failed comparison prints
// numbers and the expected lists can be written as plain integers.
Bytes ReadAll(Filters::Filter& f) {
  Filters::FilterReader r(f);
  std::vector<Byte> out;
  r.ReadAll(out);
  return Bytes(out.begin(), out.end());
}

// The pixels of one image XObject (`dict` without "<<" ">>") through a converter.
Bytes Convert(const std::string& dict, const std::string& data, Kind kind, const std::string& extra = "") {
  // The document and the image stay alive until the pixels have been copied out, since ReadAll
  // drains the converter inside the return statement. Objects go in before Open and are fetched
  // after it.
  testing_support::CatalogDoc doc;
  doc.Stream(10, dict, data);
  if (!extra.empty()) doc.Object(11, extra);
  doc.Open();
  Image img(doc.Get(10));
  switch (kind) {
    case kRGB: return ReadAll(*MakeImage2RGB(img));
    case kRGBA: return ReadAll(*MakeImage2RGBA(img, false, false));
    case kCMYK: return ReadAll(*MakeImage2CMYK(img));
    case kCMYKA: return ReadAll(*MakeImage2CMYKA(img, false));
    case kDeviceN: return ReadAll(*MakeImage2DeviceN(img));
  }
  // Reached only for a value outside the enum, as each case above returns.
  return {};
}

class ImageSamplesTest : public ::testing::Test {
 protected:
  // The expected values below are plain arithmetic on the samples, so colour management is
  // switched off before each test of this fixture.
  void SetUp() override { CMS::SetColorManagement(CMS::e_disabled); }
};

// Samples scale to 0..255 by their depth. Two bits multiply by 85, so 0x1B (0, 1, 2, 3) gives 0,
// 85, 170, 255; four bits multiply by 17, so 8 gives 136. A decode of [1 0] turns the scale round:
// 0x40 gives 255 - 64 = 191.
TEST_F(ImageSamplesTest, EveryKindAndDepthAgainstHandValues) {
  const std::string gray = " /ColorSpace /DeviceGray";
  // The palette has two entries, 0 red and 1 green. The 1-bit data 0x40 starts with the bits 0 and
  // 1, so it reads as red, then green; under decode [1 0] the same bits give green, then red.
  const std::string indexed = " /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]";
  // The exponent 1 makes the tint a straight line from white (C0) to red (C1). Tint 0x80 is
  // 128/255, so green and blue become 1 - 128/255, which is 127.
  const std::string sep =
      " /ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]";
  struct Case {
    const char* name;
    std::string dict;
    // Data holding a zero byte is built with an explicit length, because a string made from a bare
    // literal would stop at the first zero.
    std::string data;
    Kind kind;
    // Alpha comes last in a pixel. A colour key clears it only if every component lies in its own
    // range: under [0 0 5 9 0 255] the pixel (0, 5, 7) gets alpha 0, while (0, 10, 7) keeps 255
    // because 10 is above 9.
    Bytes pixels;
  } cases[] = {
      // Rows start on byte boundaries: the filler bits of each row are dropped.
      {"gray 1 bit, odd width", "/Width 3 /Height 2 /BitsPerComponent 1" + gray, "\xA0\x40", kRGB,
       {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
      {"gray 2 bits", "/Width 4 /Height 1 /BitsPerComponent 2" + gray, "\x1B", kRGB,
       {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"gray 4 bits", "/Width 2 /Height 1 /BitsPerComponent 4" + gray, "\x08", kRGB, {0, 0, 0, 136, 136, 136}},
      {"gray 8 bits", "/Width 3 /Height 1 /BitsPerComponent 8" + gray, std::string("\x00\x80\xFF", 3), kRGB,
       {0, 0, 0, 128, 128, 128, 255, 255, 255}},
      {"gray 16 bits keep the high byte", "/Width 2 /Height 1 /BitsPerComponent 16" + gray,
       std::string("\x12\x34\xFF\x00", 4), kRGB, {0x12, 0x12, 0x12, 255, 255, 255}},
      {"gray decode [1 0]", "/Width 2 /Height 1 /BitsPerComponent 8 /Decode [1 0]" + gray,
       std::string("\x00\x40", 2), kRGB, {255, 255, 255, 191, 191, 191}},
      {"rgb 8 bits", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "\x10\x20\x30", kRGB,
       {0x10, 0x20, 0x30}},
      {"rgb 16 bits", "/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB",
       std::string("\x10\xFF\x20\x00\x30\x01", 6), kRGB, {0x10, 0x20, 0x30}},
      {"rgb 4 bits, one pixel a row", "/Width 1 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceRGB",
       std::string("\xF0\xF0\x0F\x00", 4), kRGB, {255, 0, 255, 0, 255, 0}},
      {"cmyk passes to cmyk", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
       std::string("\x01\x02\x03\x04", 4), kCMYK, {1, 2, 3, 4}},
      {"indexed 1 bit", "/Width 2 /Height 1 /BitsPerComponent 1" + indexed, "\x40", kRGB, {255, 0, 0, 0, 255, 0}},
      {"indexed 8 bits", "/Width 2 /Height 1 /BitsPerComponent 8" + indexed, std::string("\x01\x00", 2), kRGB,
       {0, 255, 0, 255, 0, 0}},
      {"indexed decode [1 0]", "/Width 2 /Height 1 /BitsPerComponent 1 /Decode [1 0]" + indexed, "\x40", kRGB,
       {0, 255, 0, 255, 0, 0}},
      // An index past the high value takes the last palette entry.
      {"indexed past the palette", "/Width 3 /Height 1 /BitsPerComponent 8" + indexed, std::string("\x01\x07\x00", 3),
       kRGB, {0, 255, 0, 0, 255, 0, 255, 0, 0}},
      {"indexed expands to its base", "/Width 2 /Height 1 /BitsPerComponent 8" + indexed,
       std::string("\x00\x01", 2), kDeviceN, {255, 0, 0, 0, 255, 0}},
      {"separation tints", "/Width 3 /Height 1 /BitsPerComponent 8" + sep, std::string("\x00\xFF\x80", 3), kRGB,
       {255, 255, 255, 255, 0, 0, 255, 127, 127}},
      {"separation 16 bits", "/Width 1 /Height 1 /BitsPerComponent 16" + sep, std::string("\xFF\xFF", 2), kRGB,
       {255, 0, 0}},
      {"separation to devicen", "/Width 2 /Height 1 /BitsPerComponent 4" + sep, "\x0F", kDeviceN, {0, 255}},
      {"image mask: 0 black, 1 white", "/Width 2 /Height 1 /ImageMask true", "\x40", kRGB, {0, 0, 0, 255, 255, 255}},
      {"image mask with decode [1 0]", "/Width 2 /Height 1 /ImageMask true /Decode [1 0]", "\x40", kRGB,
       {255, 255, 255, 0, 0, 0}},
      {"colour key, bounds included", "/Width 3 /Height 1 /BitsPerComponent 8 /Mask [0 16]" + gray,
       std::string("\x00\x10\x11", 3), kRGBA, {0, 0, 0, 0, 16, 16, 16, 0, 17, 17, 17, 255}},
      {"colour key of a wrong length is ignored", "/Width 2 /Height 1 /BitsPerComponent 8 /Mask [0 16 0 16]" + gray,
       std::string("\x00\x10", 2), kRGBA, {0, 0, 0, 255, 16, 16, 16, 255}},
      {"colour key on rgb", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0 5 9 0 255]",
       std::string("\x00\x05\x07\x00\x0A\x07", 6), kRGBA, {0, 5, 7, 0, 0, 10, 7, 255}},
      {"colour key on cmyk", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Mask [0 1 0 1 0 1 0 1]",
       std::string("\x01\x00\x00\x01", 4), kCMYKA, {1, 0, 0, 1, 0}},
      {"stream mask is no colour key", "/Width 1 /Height 1 /BitsPerComponent 8 /Mask 11 0 R" + gray, std::string(1, '\0'), kRGBA,
       {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the stream mask case refers to object 11. It must exist there as a stream, so that
    // /Mask is seen to be something other than a key array and the pixel stays opaque.
    const std::string extra = c.dict.find("11 0 R") != std::string::npos ? "<< /Length 0 >>\nstream\n\nendstream" : "";
    EXPECT_EQ(Convert(c.dict, c.data, c.kind, extra), c.pixels);
  }
}

// The expected CMYK values come from the colour space itself, so this test holds the two paths
// together without fixing the conversion formula.
TEST_F(ImageSamplesTest, CmykAndLabConvertAsTheirSpaces) {
  // The converters give what the colour space gives for the same samples.
  const Byte cmyk[] = {255, 0, 0, 0, 0, 0, 0, 255, 10, 200, 30, 40};
  Byte want[9];
  // Three pixels of four components make 12 samples in, and three of RGB make 9 bytes out.
  ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, 12, want);
  EXPECT_EQ(Convert("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                    std::string(reinterpret_cast<const char*>(cmyk), 12), kRGB),
            Bytes(want, want + 9));
  // Lab is decoded per pixel over its own ranges: L 100, a 0, b 0 is white.
  const Bytes lab = Convert("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]",
                            std::string("\xFF\x80\x80", 3), kRGB);
  ASSERT_EQ(lab.size(), 3u);
  // With the default range of -100 to 100, the byte 0x80 decodes to about 0.4 and not to exactly
  // 0, so the test asks for nearly white and not for 255.
  for (int v : lab) EXPECT_GE(v, 250);
}

// The missing second row is neither an error nor filled up: the result holds 6 values, not the 12
// of a full image.
TEST_F(ImageSamplesTest, ShortDataEndsEarly) {
  // Two of four pixels: the converter yields what it has and ends.
  EXPECT_EQ(Convert("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string("\x01\x02", 2), kRGB),
            (Bytes{1, 1, 1, 2, 2, 2}));
}

TEST_F(ImageSamplesTest, BadSizesAndSpacesAreRefused) {
  // Each dictionary breaks one rule: zero width, negative height, a depth of 0, a depth of 3 (not
  // one of 1, 2, 4, 8 or 16), and 8-bit samples with no colour space.
  const char* dicts[] = {
      "/Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      "/Width 4 /Height -1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      "/Width 4 /Height 1 /BitsPerComponent 0 /ColorSpace /DeviceGray",
      "/Width 4 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray",
      "/Width 4 /Height 1 /BitsPerComponent 8",
  };
  for (const char* d : dicts) {
    SCOPED_TRACE(d);
    // Four bytes are enough for a 4 x 1 image at 8 bits, so for such sizes the refusal comes from
    // the dictionary and not from short data. Convert covers construction, converter and reading,
    // so the exception may come from any of them.
    EXPECT_THROW(Convert(d, "abcd", kRGB), Common::Exception);
  }
}

// In the 8-bit case the first pixel gives 1 - 0 = 255 and 255 * 0.5 = 127.5, rounded to 128. The
// second gives 255 - 64 = 191 and 128 * 0.5 = 64.
TEST_F(ImageSamplesTest, DeviceNTintsThroughADecodePerComponent) {
  // Two tints a pixel, each through its own decode array (the first
  // reversed, the second halved), and 16-bit samples by their high byte.
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    Bytes tints;
  } cases[] = {
      {"8 bits", "/Width 2 /Height 1 /BitsPerComponent 8 /Decode [1 0 0 0.5]", std::string("\x00\xFF\x40\x80", 4),
       {255, 128, 191, 64}},
      {"16 bits", "/Width 1 /Height 1 /BitsPerComponent 16", std::string("\x12\x34\xFF\x00", 4), {0x12, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::CatalogDoc doc;
    doc.Stream(10, c.dict + " /ColorSpace [/DeviceN [/A /B] /DeviceGray 11 0 R]", c.data);
    // The tint function drops B and leaves A as the grey. The expected lists hold two values a
    // pixel, so they are the tints themselves and not the output of this function.
    doc.Stream(11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}");
    doc.Open();
    Image img(doc.Get(10));
    EXPECT_EQ(ReadAll(*MakeImage2DeviceN(img)), c.tints);
  }
}

TEST(PackBGRAToBGRRows, RowsBecomePaddedRgbInPlace) {
  struct Case {
    UInt32 width, height;
    // Three bytes a pixel, rounded up to a multiple of 4: width 1 gives 3 and so 4, width 4 gives
    // 12 with no padding, width 5 gives 15 and so 16.
    size_t row;  // packed row bytes
  } cases[] = {{1, 3, 4}, {2, 2, 8}, {3, 2, 12}, {4, 3, 12}, {5, 1, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Pixel (x, y) is B = x, G = y, R = 100 + x + y, fourth byte 77.
    std::vector<Byte> px(size_t{c.width} * c.height * 4);
    for (UInt32 y = 0; y < c.height; ++y)
      for (UInt32 x = 0; x < c.width; ++x) {
        Byte* p = &px[(size_t{y} * c.width + x) * 4];
        p[0] = static_cast<Byte>(x);
        p[1] = static_cast<Byte>(y);
        p[2] = static_cast<Byte>(100 + x + y);
        // A fourth byte that is not zero makes leftovers visible. At width 1 it sits just where
        // the padding byte of the packed row must end up as 0.
        p[3] = 77;
      }
    PackBGRAToBGRRows(px.data(), c.width, c.height);
    for (UInt32 y = 0; y < c.height; ++y) {
      // Packed rows follow each other without gaps from the start of the same buffer, so row y
      // begins at y * c.row and not at its old place, y * width * 4.
      const Byte* row = &px[y * c.row];
      for (UInt32 x = 0; x < c.width; ++x) {
        // The colour order is turned round as well: R, third in the source pixel, comes first, and
        // B comes last.
        EXPECT_EQ(row[3 * x], 100 + x + y);
        EXPECT_EQ(row[3 * x + 1], y);
        EXPECT_EQ(row[3 * x + 2], x);
      }
      for (size_t i = size_t{c.width} * 3; i < c.row; ++i) EXPECT_EQ(row[i], 0) << i;
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
