// The sample toolbox of the import readers and the HD Photo conversions
// built on it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/HDPhotoImage.h"
#include "Image/ImportImage.h"
#include "Image/SampleUtils.h"
#include "support/Thrown.h"

namespace zel {
namespace Img {
namespace {

using Bytes = std::vector<Byte>;

TEST(SampleUtilsTest, ReadAllReplacesTheVector) {
  const Bytes data(300, 7);
  // 300 is not a multiple of the 16 passed to ReadAll, 256 is, and 0 stands for an empty input.
  for (std::size_t n : {std::size_t(300), std::size_t(256), std::size_t(0)}) {
    SCOPED_TRACE(n);
    Filters::ExtBufInputFilter f(data.data(), n);
    Filters::FilterReader r(f);
    // Longer than any of the inputs and filled with a different byte, so content left behind or
    // appended to would fail the comparison.
    std::vector<Byte> v(1000, 1);
    EXPECT_EQ(r.ReadAll(v, 16), n);
    EXPECT_EQ(v, Bytes(n, 7));
  }
  Filters::ExtBufInputFilter f(data.data(), data.size());
  Filters::FilterReader r(f);
  ByteBuffer buf;
  ReadAllBytes(r, buf, 16);
  EXPECT_EQ(buf.Size(), 300u);
}

TEST(SampleUtilsTest, EmitAndUnpack) {
  struct Case {
    UInt32 bits;
    UInt64 value;
    Byte out;
  } cases[] = {{4, 0xF, 0xF0}, {16, 0x1234, 0x12}, {1, 1, 0x80}, {12, 0xABC, 0xAB}};
  for (const Case& c : cases) {
    BitAccumulator acc;
    // The accumulator holds its bits at the top: the 4-bit 0xF is shifted up by 60. A case with 0
    // bits must not be added, since a shift by 64 is undefined.
    acc.value = c.value << (64 - c.bits);
    acc.count = c.bits;
    Byte out = 0;
    UInt64 n = 0;
    EmitSample8(acc, c.bits, &out, n);
    // A short sample fills the high bits without being stretched (0xF gives 0xF0, not 0xFF), and a
    // long one keeps its top eight (0xABC gives 0xAB).
    EXPECT_EQ(out, c.out) << c.bits;
    EXPECT_EQ(n, 1u);
  }
  // 2-bit samples, rows of three samples start on byte boundaries.
  std::vector<Byte> out;
  const Bytes packed = {0xE4, 0xC0};  // 3 2 1 0 | 3
  // The first row uses six bits of 0xE4 and its last two are padding, so the second row starts at
  // 0xC0 with 3, 0, 0. A 2-bit 3 becomes 3 << 6 = 192.
  UnpackSamplesTo8Bit(out, packed.data(), packed.size(), 3, 2, 1);
  EXPECT_EQ(out, (Bytes{192, 128, 64, 192, 0, 0}));
}

TEST(SampleUtilsTest, SeparateAndSplit) {
  Bytes rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  UInt64 len = rgba.size();
  std::vector<Byte> alpha;
  EXPECT_TRUE(SeparateES(alpha, rgba.data(), len, 2, 1, 8, 4, 1, false));
  EXPECT_EQ(len, 6u);
  // The colours are packed in place and only len shrinks, so the bytes past it are not compared.
  EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(alpha, (Bytes{255, 255}));
  // Keep-last: the first colours, then the extras, the last sample stays.
  Bytes five = {1, 2, 3, 9, 4};
  len = five.size();
  // The extra 9 sits before the last sample; once it is taken out, the 4 moves down to index 3.
  EXPECT_FALSE(SeparateES(alpha, five.data(), len, 1, 1, 8, 5, 1, true));
  EXPECT_EQ(Bytes(five.begin(), five.begin() + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(alpha, (Bytes{9}));
  Bytes short_data = {1, 2, 3};
  len = short_data.size();
  // One pixel of four 8-bit samples needs four bytes, one more than there are.
  EXPECT_EQ(testing_support::ThrownMessage([&] { SeparateES(alpha, short_data.data(), len, 1, 1, 8, 4, 1, false); }),
            "The image is invalid because it does not contain enough data.");
}

TEST(SampleUtilsTest, Unpremultiply) {
  Bytes px = {200, 10, 10, 100};  // colour above alpha: not premultiplied
  UnpremultiplyAlpha(px.data(), px.size(), 1, 1, 8, 4, true);
  EXPECT_EQ(px, (Bytes{200, 10, 10, 100}));
  // Without the check, results above the maximum are held to it.
  UnpremultiplyAlpha(px.data(), px.size(), 1, 1, 8, 4, false);
  // 200 * 255 / 100 is 510, held to 255; 10 * 255 / 100 is 25.5, cut to 25.
  EXPECT_EQ(px, (Bytes{255, 25, 25, 100}));
  Bytes clear = {5, 5, 5, 0};
  // Zero alpha cannot be divided by; nonzero colours come out at the maximum.
  UnpremultiplyAlpha(clear.data(), clear.size(), 1, 1, 8, 4, false);
  EXPECT_EQ(clear, (Bytes{255, 255, 255, 0}));
}

TEST(SampleUtilsTest, Invert) {
  Bytes grey_alpha = {10, 200, 20, 100};
  InvertSamples(grey_alpha.data(), grey_alpha.size(), 1, 2, 8, 2, true, {});
  EXPECT_EQ(grey_alpha, (Bytes{245, 200, 235, 100}));
  Bytes five = {1, 2, 3, 4, 5};
  // Index 4 is inverted, 255 - 5 = 250, while index 9 lies past the five samples and changes
  // nothing.
  InvertSamples(five.data(), five.size(), 1, 1, 8, 5, false, {4, 9});
  EXPECT_EQ(five, (Bytes{1, 2, 3, 4, 250}));
}

TEST(SampleUtilsTest, FixedHalfFloatAndRGBEAreHeldToTheByteRange) {
  // 16-bit fixed point: 1.0 is 0x2000; 2.0 and negatives lie outside.
  Bytes fixed = {0x00, 0x20, 0x00, 0x40, 0x00, 0xE0};
  UInt64 len = fixed.size();
  // The words are little-endian, and len goes from bytes read to bytes written, here 6 to 3.
  FixedToByte(fixed.data(), len, 16);
  EXPECT_EQ(Bytes(fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(len)), (Bytes{255, 255, 0}));
  // Half floats 1.0, 2.0 (which would wrap to 254) and 0.5.
  Bytes half = {0x00, 0x3C, 0x00, 0x40, 0x00, 0x38};
  len = half.size();
  FloatToByte(half.data(), len, 16);
  EXPECT_EQ(Bytes(half.begin(), half.begin() + static_cast<std::ptrdiff_t>(len)), (Bytes{255, 255, 127}));
  float f = 0.5f;
  Bytes single(4);
  std::memcpy(single.data(), &f, 4);
  len = 4;
  FloatToByte(single.data(), len, 32);
  EXPECT_EQ(single[0], 127);
  // RGBE: exponent 136 scales by 1, 137 by 2 (held).
  Bytes rgbe = {0, 0, 0, 136, 200, 1, 0, 137};
  len = rgbe.size();
  RGBEToRGB(rgbe.data(), len);
  EXPECT_EQ(len, 6u);
  // Full intensity is 1.0 after scaling, so even the mantissa 1, doubled to 2, ends at 255.
  EXPECT_EQ(Bytes(rgbe.begin(), rgbe.begin() + 6), (Bytes{0, 0, 0, 255, 255, 0}));
}

TEST(HDPhotoTest, PackedPixels) {
  std::vector<Byte> out;
  const Bytes rgb565 = {0xF8, 0x00, 0x07, 0xE0};  // most significant byte first
  PackedRGBToBytes(out, rgb565.data(), rgb565.size(), 565);
  // The five red bits are shifted up, 31 << 3 = 248, and the six green ones give 63 << 2 = 252, so
  // full intensity stays below 255.
  EXPECT_EQ(out, (Bytes{248, 0, 0, 0, 252, 0}));
  const Bytes rgb555 = {0x7C, 0x00};
  PackedRGBToBytes(out, rgb555.data(), rgb555.size(), 555);
  EXPECT_EQ(out, (Bytes{248, 0, 0}));
  const Bytes rgb101010 = {0x3F, 0xF0, 0x00, 0x00};
  // The top two bits are unused; the ten red bits, 1023, lose their low two and give 255.
  PackedRGBToBytes(out, rgb101010.data(), rgb101010.size(), 101010);
  EXPECT_EQ(out, (Bytes{255, 0, 0}));
}

TEST(HDPhotoTest, GarbageIsRefused) {
  // A JPEG XR signature and a directory offset of 8, followed by zeros: the start looks right but
  // there is no image behind it.
  const Bytes junk = {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Img::ImportOptions o;
  EXPECT_EQ(testing_support::ThrownMessage([&] {
              Image::Create(std::make_unique<Filters::ExtBufInputFilter>(junk.data(), junk.size()), nullptr, &o);
            }),
            "Failed to attach stream to decoder\n");
}

}  // namespace
}  // namespace Img
}  // namespace zel
