/*
 * Drives image masks through the RGBA and CMYKA image filters and compares the delivered bytes as
 * hex. Tables of cases build a soft mask, a stencil or a colour key, hand it to a new filter along
 * with in-memory image samples, read the filter to its end and pick out the alpha bytes. Two
 * further tests look at the clearing of transparent pixels and at the messages of refused set-ups.
 * A mask and its data source go into one filter and are read there, so they are built again for
 * each run; only the gray colour space is shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Image2CMYKA.h"
#include "Filters/Image2RGBA.h"
#include "Image2Fakes.h"

namespace zel {
namespace {

using PDF::Image2ColorSpace;
using PDF::Image2Mask;
using PDF::Image2RGBA;
using image2_test::FakeDevice;
using image2_test::Hex;
using image2_test::Src;
using testing_support::ReadAllOf;

// Shared by the filters below, which works because the fake holds nothing but its component count
// and its methods are const.
const Image2ColorSpace kGray = std::make_shared<FakeDevice>(1);

// Takes ints so that zero bytes survive: a plain literal turned into a std::string would stop at
// its first zero.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// Every stride-th byte from offset: the alpha bytes of a pixel row.
std::string Every(const std::string& s, size_t offset, size_t stride) {
  // With offset 3 and stride 4, eight bytes give those at 3 and 7. An offset past the end gives an
  // empty string.
  std::string out;
  for (size_t i = offset; i < s.size(); i += stride) out += s[i];
  return out;
}

// A 4 x 2 gray image, samples 0x10 .. 0x17.
const std::string kImage = "\x10\x11\x12\x13\x14\x15\x16\x17";

// Masks of other sizes are fitted to the 4 x 2 image, and the expected alphas run row by row. For
// the 8 x 4 mask, pixel (1, 1) takes mask sample (2, 2) = 2 + 16 * 2 = 0x22. In the 4-bit case the
// bytes 08 F0 hold samples 0, 8, F, 0, which widen to 00 88 FF 00, and the single mask row serves
// both image rows.
TEST(Image2Mask, MaskImagesGiveEachPixelItsAlpha) {
  std::string double_size;  // 8 x 4, sample (x, y) = x + 16 y
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) double_size += static_cast<char>(x + 16 * y);
  struct Case {
    const char* name;
    Image2Mask::Kind kind;
    UInt32 width, height, bpc;
    std::vector<double> decode;
    std::string data;
    std::string alpha_hex;
  } const cases[] = {
      {"soft mask of the same size", Image2Mask::e_soft, 4, 2, 8, {},
       Bytes({0, 0x40, 0x80, 0xFF, 1, 2, 3, 4}), "00 40 80 FF 01 02 03 04"},
      {"smaller soft mask is stretched", Image2Mask::e_soft, 2, 1, 8, {}, Bytes({0, 0xFF}),
       "00 00 FF FF 00 00 FF FF"},
      {"larger soft mask is thinned", Image2Mask::e_soft, 8, 4, 8, {}, double_size,
       "00 02 04 06 20 22 24 26"},
      {"4-bit soft mask", Image2Mask::e_soft, 4, 1, 4, {}, Bytes({0x08, 0xF0}),
       "00 88 FF 00 00 88 FF 00"},
      {"soft mask with decode [1 0]", Image2Mask::e_soft, 4, 1, 8, {1, 0},
       Bytes({0, 0xFF, 0x40, 0xBF}), "FF 00 BF 40 FF 00 BF 40"},
      {"stencil: 1 masks out", Image2Mask::e_stencil, 4, 2, 1, {}, Bytes({0xA0, 0x50}),
       "00 FF 00 FF FF 00 FF 00"},
      {"stencil with decode [1 0]", Image2Mask::e_stencil, 4, 2, 1, {1, 0}, Bytes({0xA0, 0x50}),
       "FF 00 FF 00 00 FF 00 FF"},
      {"short mask data leaves the rest opaque", Image2Mask::e_soft, 4, 2, 8, {},
       Bytes({0, 1, 2}), "00 01 02 FF FF FF FF FF"},
      {"16-bit soft mask uses high bytes", Image2Mask::e_soft, 2, 1, 16, {},
       Bytes({0x12, 0x34, 0xAB, 0xCD}), "12 12 AB AB 12 12 AB AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One-byte pieces split rows and 16-bit samples between reads; the large size hands over the
    // data at once. Both must give the same bytes.
    for (UInt64 chunk : {UInt64{1}, UInt64{1} << 20}) {
      Image2Mask mask =
          c.kind == Image2Mask::e_soft
              ? Image2Mask::Soft(Src(c.data, chunk), c.width, c.height, c.bpc, c.decode)
              : Image2Mask::Stencil(Src(c.data, chunk), c.width, c.height, c.bpc, c.decode);
      // Clearing is off here, so a pixel of alpha 0 must still carry its gray value; the second
      // check below depends on that.
      Image2RGBA f(4, 2, 8, 1, false, kGray, {}, Src(kImage, chunk), std::move(mask), false,
                   false);
      const std::string out = ReadAllOf(f);
      EXPECT_EQ(c.alpha_hex, Hex(Every(out, 3, 4)));
      EXPECT_EQ(Hex(kImage), Hex(Every(out, 0, 4)));  // the colour is kept
    }
  }
}

// Alpha 1 sits next to the limit: that pixel keeps its colour 11, while alpha 0 empties its
// neighbour.
TEST(Image2Mask, ClearingEmptiesFullyTransparentPixelsOnly) {
  Image2RGBA rgba(3, 1, 8, 1, false, kGray, {}, Src("\x10\x11\x12"),
                  Image2Mask::Soft(Src(Bytes({0, 1, 0xFF})), 3, 1, 8), true, false);
  EXPECT_EQ("00 00 00 00 11 11 11 01 12 12 12 FF", Hex(ReadAllOf(rgba)));

  // The stencil byte 0x40 starts with bits 0, 1, 0, so just the middle pixel is masked out. Its
  // four inks and its alpha all become 0 in the five-byte output pixel.
  PDF::Image2CMYKA cmyka(3, 1, 8, 4, false, std::make_shared<FakeDevice>(4), {},
                         Src("\x10\x11\x12\x13\x20\x21\x22\x23\x30\x31\x32\x33"),
                         Image2Mask::Stencil(Src("\x40"), 3, 1, 1), true);
  EXPECT_EQ("10 11 12 13 FF 00 00 00 00 00 30 31 32 33 FF", Hex(ReadAllOf(cmyka)));
}

// A key holds a minimum and a maximum, both inclusive. {0.9, 1.9} becomes 0 to 1, so sample 1 is
// keyed and 2 is not. In the 16-bit case 0x1234 lies inside 0x1200 to 0x12FF but 0x1300 and 0x11FF
// do not, which a comparison of high bytes alone would get right only by chance of the range. The
// byte 0x50 holds the 1-bit samples 0, 1, 0, 1.
TEST(Image2Mask, ColourKeyArrays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    UInt32 bpc;
    std::vector<double> key;
    std::string data;
    std::string alpha_hex;
  } const cases[] = {
      {"[0 0] keys black", 8, {0, 0}, Bytes({0, 1, 0, 9}), "00 FF 00 FF"},
      {"numbers are truncated", 8, {0.9, 1.9}, Bytes({0, 1, 2, 9}), "00 00 FF FF"},
      {"negative minimum", 8, {-5, 1}, Bytes({0, 1, 2, 9}), "00 00 FF FF"},
      {"odd length masks nothing", 8, {0, 0, 0}, Bytes({0, 1, 0, 9}), "FF FF FF FF"},
      {"NaN and huge numbers stay in range", 8, {nan, 1e300}, Bytes({0, 1, 0xFF, 9}),
       "00 00 00 00"},
      {"16-bit ranges compare at the precision of the samples", 16, {0x1200, 0x12FF},
       Bytes({0x12, 0x34, 0x13, 0x00, 0x11, 0xFF, 0x12, 0x00}), "00 FF FF 00"},
      {"1-bit key on raw sample values", 1, {1, 1}, Bytes({0x50}), "FF 00 FF 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image2RGBA f(4, 1, c.bpc, 1, false, kGray, {}, Src(c.data), Image2Mask::ColorKey(c.key),
                 false, false);
    EXPECT_EQ(c.alpha_hex, Hex(Every(ReadAllOf(f), 3, 4)));
  }
}

TEST(Image2Mask, RefusesBadMaskImages) {
  struct Case {
    const char* name;
    UInt32 image_height;
    UInt32 width, height, bpc;
    bool with_data;
    const char* message;
  } const cases[] = {
      {"mask width 0", 2, 0, 2, 8, true, "Bad mask size: 0 x 2"},
      {"mask height 0", 2, 4, 0, 8, true, "Bad mask size: 4 x 0"},
      {"3 bits per sample", 2, 4, 2, 3, true, "Bad mask bits per component: 3"},
      {"no data", 2, 4, 2, 8, false, "The mask image has no data"},
      {"image of height 0", 0, 4, 2, 8, true, "Bad image size for a mask: 4 x 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Mask and filter are both built inside the try block, so the expected exception may come
      // from either. The three data bytes are fewer than a 4 x 2 mask needs, but short data is no
      // reason for refusal.
      Image2RGBA f(4, c.image_height, 8, 1, false, kGray, {}, Src(kImage),
                   Image2Mask::Soft(c.with_data ? Src("abc") : nullptr, c.width, c.height, c.bpc),
                   false, false);
      // Reached only if nothing was thrown. It returns from the test, so the cases after it do not
      // run.
      FAIL();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(c.message, e.GetMessage());
    }
  }
}

}  // namespace
}  // namespace zel
