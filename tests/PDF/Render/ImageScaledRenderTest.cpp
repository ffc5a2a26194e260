// The pieces of upright image drawing: the vector row operations against
// their scalar formulas, the filter weight table, the sampling tables and
// row-reuse codes, and the decisions taken before an image is drawn (colour
// flags, estimates, sample scale, renderer kind, levels, slice plan).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../support/Thrown.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Scanline/ImageFilterTable.h"
#include "PDF/Render/Scanline/ImageLevelSampler.h"
#include "PDF/Render/Scanline/ImageRowOps.h"

using namespace zel;
using namespace zel::PDF;
using namespace zel::PDF::ImageSliceRenderers;
using testing_support::ThrownMessage;

namespace {

// 16-byte aligned byte rows.
struct Row {
  // Resize makes the storage before memset writes to it, and the fill is set over all n bytes. A
  // fill such as 0xEE marks bytes that an operation must leave alone, so a write past its last
  // block shows up.
  explicit Row(size_t n, Byte fill = 0) : row() { row.Resize(n); std::memset(row.data(), fill, n); }
  Byte* data() { return row.data(); }
  Byte& operator[](size_t i) { return row.data()[i]; }
  AlignedRow row;
};

// The sum is formed in int, so 255 + 255 + 1 = 511 does not wrap and halves to 255. A half rounds
// up: 0 and 1 give 1, as in the SSE byte average.
Byte Avg(Byte a, Byte b) { return static_cast<Byte>((a + b + 1) >> 1); }

TEST(ImageRowOps, BlendMatchesTheScalarFormula) {
  ASSERT_TRUE(SIMD::HasSSE());
  Row a(64), b(64), out(64);
  for (int i = 0; i < 64; ++i) {
    // Weights of 128 each turn 255 and 0 into 32640, and 32640 >> 8 is 127. The blend drops the
    // half of 127.5, unlike the halvings below, which round it up. Bytes 0 and 63 are the two ends
    // of the four 16-byte blocks.
    a[i] = 255;
    b[i] = 0;
  }
  SIMD::BlendRowsRGBA(a.data(), 128, b.data(), 128, out.data(), 4);
  EXPECT_EQ(127, out[0]);
  EXPECT_EQ(127, out[63]);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 64; ++i) {
    a[i] = static_cast<Byte>(rng());
    b[i] = static_cast<Byte>(rng());
  }
  // The weights include both ends of the range. At 256 the formula gives 256 * a >> 8 = a, so the
  // byte must come through unchanged, although 256 itself does not fit in a byte.
  for (UInt32 wa : {0u, 1u, 77u, 128u, 255u, 256u}) {
    SCOPED_TRACE(wa);
    std::memset(out.data(), 0xEE, 64);
    SIMD::BlendRowsRGBA(a.data(), wa, b.data(), 256 - wa, out.data(), 3);
    for (int i = 0; i < 48; ++i) ASSERT_EQ((wa * a[i] + (256 - wa) * b[i]) >> 8, out[i]) << i;
    EXPECT_EQ(0xEE, out[48]);  // whole blocks only
  }
  // Zero blocks write nothing.
  std::memset(out.data(), 0xEE, 64);
  SIMD::BlendRowsRGBA(a.data(), 256, b.data(), 0, out.data(), 0);
  EXPECT_EQ(0xEE, out[0]);
}

TEST(ImageRowOps, HalvingsAverageVerticallyThenAcross) {
  {
    Row u(32), l(32), out(16);
    l[1] = 1;  // upper 0 0, lower 0 1: the truncated mean is 0, the vector form 1
    // Averaging down gives 0 and 1, and averaging those across gives 1, because each step rounds
    // up. Truncating the sum of the four bytes would give 1 >> 2 = 0.
    SIMD::HalveRows1(u.data(), l.data(), out.data(), 1);
    EXPECT_EQ(1, out[0]);
  }
  {
    // Two-byte pixels keep their bytes apart.
    Row u(32), l(32), out(16);
    // Both rows are equal, so the vertical step changes nothing. Across, byte 0 of the two pixels
    // gives (200 + 100) / 2 = 150 and byte 1 gives (10 + 20) / 2 = 15; an operation that took
    // neighbouring bytes as samples would mix 200 with 10.
    u[0] = 200;
    u[1] = 10;
    u[2] = 100;
    u[3] = 20;
    l[0] = 200;
    l[1] = 10;
    l[2] = 100;
    l[3] = 20;
    SIMD::HalveRows2(u.data(), l.data(), out.data(), 1);
    EXPECT_EQ(150, out[0]);
    EXPECT_EQ(15, out[1]);
  }
  struct Case {
    int bytes;
    void (*op)(const Byte*, const Byte*, Byte*, UInt32);
    // Bytes read from each source row for one block; half as many are written. Three-byte pixels
    // need 96, since 32 pixels halve to 16 and fill 48 bytes, a whole number of both pixels and
    // 16-byte vectors.
    int in_per_block;
  };
  const Case cases[] = {{1, SIMD::HalveRows1, 32}, {2, SIMD::HalveRows2, 32}, {3, SIMD::HalveRows3, 96},
                        {4, SIMD::HalveRows4, 64}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const UInt32 blocks = 3;
    const size_t in = size_t{blocks} * c.in_per_block, outn = in / 2;
    // The 16 extra bytes keep the 0xEE fill, so the byte at outn tells whether an operation wrote
    // more than its blocks.
    Row u(in), l(in), out(outn + 16, 0xEE);
    for (size_t i = 0; i < in; ++i) {
      u[i] = static_cast<Byte>(rng());
      l[i] = static_cast<Byte>(rng());
    }
    c.op(u.data(), l.data(), out.data(), blocks);
    const size_t pixels = outn / c.bytes;
    for (size_t p = 0; p < pixels; ++p)
      for (int k = 0; k < c.bytes; ++k) {
        // Byte k of the two source pixels that make output pixel p. For three-byte pixels, p = 1
        // and k = 2 give a = 8 and b = 11, the last bytes of source pixels 2 and 3.
        const size_t a = 2 * p * c.bytes + k, b = a + c.bytes;
        // The order of the averages matters. Upper 0 2 over lower 1 1 gives 1 and 2 going down,
        // then 2; averaging across first would give 1 and 1, then 1.
        ASSERT_EQ(Avg(Avg(u[a], l[a]), Avg(u[b], l[b])), out[p * c.bytes + k]) << p;
      }
    EXPECT_EQ(0xEE, out[outn]);
    // The output is marked again, so that a call with no blocks can be seen to leave it as it was.
    std::memset(out.data(), 0xEE, outn);
    c.op(u.data(), l.data(), out.data(), 0);
    EXPECT_EQ(0xEE, out[0]);
  }
}

TEST(ImageRowOps, CopyRowAtAnyLengthAndAlignment) {
  std::vector<Byte> src(300), dst(320);
  // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so a copy shifted
  // by a few bytes does not compare equal. The largest read ends at 5 + 255 = 260, inside the 300
  // bytes.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<Byte>(i * 7 + 3);
  for (UInt32 n : {0u, 1u, 16u, 32u, 33u, 100u, 255u})
    for (size_t so : {0, 1, 5})
      for (size_t doff : {0, 3, 15}) {
        std::fill(dst.begin(), dst.end(), 0xEE);
        SIMD::CopyRow(dst.data() + doff, src.data() + so, n);
        ASSERT_EQ(0, std::memcmp(dst.data() + doff, src.data() + so, n)) << n << " " << so << " " << doff;
        // The byte just after the copy must keep its mark. For n = 0 the memcmp compares nothing,
        // and this is the check that counts. The largest index is 15 + 255 = 270, within the 320
        // bytes of dst.
        EXPECT_EQ(0xEE, dst[doff + n]);
      }
}

TEST(ImageFilterTable, SizesNormalisesAndRefuses) {
  AGG::ImageFilterTable t;
  // The diameter is twice the radius rounded up, with 256 weights for each pixel of it: radius 1
  // gives 2 pixels and 512 weights, radius 1.5 gives 4. Start is the offset of the first footprint
  // pixel, 0 for two pixels and -1 for four.
  t.Realloc(1);
  EXPECT_EQ(2u, t.Diameter());
  EXPECT_EQ(0, t.Start());
  EXPECT_EQ(512u, t.Capacity());
  t.Realloc(1.5);
  EXPECT_EQ(4u, t.Diameter());
  EXPECT_EQ(-1, t.Start());
  // Every position sums to 16383 and scaling cannot mend it: the middle
  // footprint pixel takes the +1 first.
  t.Realloc(2);
  // Weights are stored pixel by pixel: entry j * 256 + i belongs to footprint pixel j at sub-pixel
  // position i. Three weights of 4096 and one of 4095 add up to 16383, one short of the 16384 that
  // Normalize must reach.
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 4; ++j) t.Weights()[j * 256 + i] = j == 3 ? 4095 : 4096;
  t.Normalize();
  // Index 2 * 256 is pixel 2 at position 0, which takes the missing unit and goes from 4096 to
  // 4097.
  EXPECT_EQ(4097, t.Weights()[2 * 256]);
  // The sums are checked from position 1 on. Index 0 has no mirror image in the table: reflected
  // about the pivot 512 it would fall on 1024, one past the last entry.
  for (int i = 1; i < 256; ++i) {
    int sum = 0;
    for (int j = 0; j < 4; ++j) sum += t.Weights()[j * 256 + i];
    ASSERT_EQ(16384, sum) << i;
  }
  // Symmetric about the pivot.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(t.Weights()[512 - i], t.Weights()[512 + i]) << i;
  // A smaller radius keeps the larger array.
  t.Realloc(1);
  // Radius 1 needs only 512 entries, but the 1024 made for radius 2 stay, so the capacity is not a
  // measure of the entries in use.
  EXPECT_EQ(1024u, t.Capacity());
  // Radius 0 and an all-zero position are refused, never looped over.
  EXPECT_NE(testing_support::kNoException, ThrownMessage([&] { t.Realloc(0); }));
  // After Realloc(1) the table in use is 2 * 256 = 512 entries, so this clears each position. A
  // sum of zero cannot be scaled to 16384, and Normalize has to throw.
  for (int k = 0; k < 512; ++k) t.Weights()[k] = 0;
  EXPECT_NE(testing_support::kNoException, ThrownMessage([&] { t.Normalize(); }));
}

// One placement along an axis and the table entries expected for it. The axis values are scale,
// offset, first and end, so an axis yields end minus first entries; size is the full-size sample
// count, also when level is above 0.
struct AxisCase {
  const char* name;
  AxisGeometry axis;
  UInt32 size;
  Int32 level;
  std::vector<UInt32> index;    // I
  std::vector<UInt32> partner;  // I + m - 1
  std::vector<UInt32> weight;   // own weight; empty: not checked
};

TEST(ImageLevelSampler, AlignedRowsKeepTheirBytesAndAlignment) {
  // The vector row operations load and store these rows aligned.
  const auto aligned = [](const AlignedRow& r) { return (reinterpret_cast<std::uintptr_t>(r.data()) & 15) == 0; };
  AlignedRow row;
  row.Resize(5);
  ASSERT_TRUE(aligned(row));
  // Bytes 1 to 5 differ from the zeros that growth adds, so kept and new bytes can be told apart.
  for (size_t i = 0; i < 5; ++i) row.data()[i] = static_cast<Byte>(i + 1);
  row.Resize(40);  // grows: the old bytes stay, the new ones are zero
  ASSERT_TRUE(aligned(row));
  EXPECT_EQ(std::vector<Byte>(row.data(), row.data() + 7), (std::vector<Byte>{1, 2, 3, 4, 5, 0, 0}));
  EXPECT_EQ(row.data()[39], 0);
  // A copy gets a block of its own, which must be aligned in its own right; the position of the
  // aligned bytes inside the old block need not suit the new one.
  AlignedRow copy = row;
  ASSERT_TRUE(aligned(copy));
  EXPECT_NE(copy.data(), row.data());
  EXPECT_EQ(0, std::memcmp(copy.data(), row.data(), 40));
  // The address is noted before the move, to show that the move hands over the same block and size
  // instead of copying the bytes.
  const Byte* block = row.data();
  AlignedRow moved = std::move(row);
  EXPECT_EQ(moved.data(), block);
  EXPECT_EQ(moved.size(), 40u);
}

TEST(ImageLevelSampler, BuildAxisEntries) {
  // A column centre t + 0.5 maps to (t + 0.5 - offset) / scale. In the upscale, column 1 maps to
  // 0.75: index 0, a quarter past the centre of sample 0, so its own weight is 192 and the partner
  // is sample 1. Column 0 maps to 0.25 and would pair with sample -1, which is held at 0. Just
  // past the centre, the distance 1/1024 makes a weight of 255.75, which rounds to 256, and the
  // partner is then the sample itself.
  const AxisCase cases[] = {
      {"upscale by 2", {2, 0, 0, 8}, 4, 0, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 1, 0, 2, 1, 3, 2, 3},
       {192, 192, 192, 192, 192, 192, 192, 192}},
      {"on the sample centre", {1, 0, 0, 1}, 4, 0, {0}, {0}, {256}},
      {"just past the centre", {1, -1.0 / 1024, 0, 1}, 4, 0, {0}, {0}, {256}},
      {"beyond the source", {1, 0, 2, 5}, 3, 0, {2, 2, 2}, {2, 2, 2}, {}},
      {"before the source", {1, 3, 0, 2}, 3, 0, {0, 0}, {0, 0}, {128, 128}},
      {"flipped", {-1, 4, 0, 4}, 4, 0, {3, 2, 1, 0}, {3, 2, 1, 0}, {}},
      {"width 5 at level 1", {1, 0, 0, 5}, 5, 1, {0, 0, 1, 1, 2}, {0, 1, 0, 2, 1}, {}},
      {"width 5 at level 2", {1, 0, 0, 5}, 5, 2, {0, 0, 0, 0, 1}, {0, 0, 1, 1, 0}, {}},
      {"empty range", {1, 0, 0, 0}, 4, 0, {}, {}, {}},
      {"zero scale: every column past the source", {0, 0, 0, 2}, 4, 0, {3, 3}, {3, 3}, {256, 256}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt32> index, weight;
    // At level 1 the mapped position is halved and the limit is the level's own width. Width 5
    // becomes 3 columns, and column 4 maps to 4.5 / 2 = 2.25: index 2, partner 1.
    LevelSampler::BuildAxis(c.axis, index, weight, c.size, c.level);
    ASSERT_EQ(c.index.size(), index.size());
    for (size_t t = 0; t < index.size(); ++t) {
      // Index and partner are packed in one table entry, and the weight sits in the other, so
      // entries are compared through their accessors and not as raw numbers.
      EXPECT_EQ(c.index[t], IndexOf(index[t])) << t;
      EXPECT_EQ(c.partner[t], PartnerOf(index[t])) << t;
      // An empty weight list switches this check off; reading c.weight[t] without the test would
      // run past the vector.
      if (!c.weight.empty()) EXPECT_EQ(c.weight[t], WeightOf(weight[t])) << t;
    }
  }
}

TEST(ImageLevelSampler, RowReuseCodesAndRows) {
  LevelSampler s;
  s.x = {2, 0, 0, 8};
  s.y = {2, 0, 0, 8};
  s.width = s.height = 4;
  // Rebuild makes the tables from the geometry and sizes, so it has to come after they are set.
  // Its argument is the number of bytes in a pixel.
  s.Rebuild(4);
  // The source row pairs are 0 0, 0 1, 1 0, 1 2, 2 1, 2 3, 3 2 and 3 3. Code 1 stands where the
  // index row is the same as for the row before, and code 4 where the pair is the previous one
  // exchanged. Row 0 has nothing to reuse and gets 0.
  EXPECT_EQ((std::vector<UInt32>{0, 1, 4, 1, 4, 1, 4, 1}), s.codes);
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(s.output.data()) % 16);
  // A 4 × 4 source of gray ramps; rows drawn with their codes give the same
  // bytes as rows drawn from scratch, bilinear and nearest (whose kept rows
  // are the output buffer's copy of the first buffer).
  std::vector<Byte> src(64);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) src[(r * 4 + c) * 4 + k] = static_cast<Byte>(r * 60 + c * 10 + k);
  const LevelRows rows{src.data(), 16, 0, 4};
  for (bool nearest : {false, true}) {
    // Each sampler is a separate copy, because DrawRow keeps source rows between calls. The
    // reusing one must draw rows 0 to 7 in order: a code is only right directly after the row it
    // was worked out against.
    LevelSampler reuse = s, fresh = s;
    for (Int32 r = 0; r < 8; ++r) {
      const Byte* a = reuse.DrawRow(rows, r, reuse.codes[static_cast<size_t>(r)], nearest);
      std::vector<Byte> got(a, a + 32);
      const Byte* b = fresh.DrawRow(rows, r, kComputeBoth, nearest);
      EXPECT_EQ(0, std::memcmp(got.data(), b, 32)) << r << " nearest " << nearest;
    }
  }
  LevelSampler fresh = s;
  // Row 1 (between source rows 0 and 1 at 3:1), column 1 (between columns 0
  // and 1 at 3:1), channel 0: 0.75 (0.75 × 0 + 0.25 × 10) + 0.25 (...).
  const Byte* row1 = fresh.DrawRow(rows, 1, kComputeBoth, false);
  // The blend goes across first and truncates at each step. Source row 0 gives 640 >> 8 = 2, row 1
  // gives 16000 >> 8 = 62, and going down gives (192 * 2 + 64 * 62) >> 8 = 17. Index 4 is column
  // 1, channel 0.
  EXPECT_EQ((192 * ((192 * 0 + 64 * 10) >> 8) + 64 * ((192 * 60 + 64 * 70) >> 8)) >> 8, row1[4]);
  // Nearest: the sample at the index only.
  const Byte* near = fresh.DrawRow(rows, 7, kComputeBoth, true);
  // Output column 7 of row 7 maps to source row 3, column 3, whose first byte is 180 + 30 = 210.
  // With kComputeBoth row 7 can be drawn without the rows before it.
  EXPECT_EQ(src[(3 * 4 + 3) * 4], near[7 * 4]);
}

// Rows drawn through the sampler against the blend written out from its
// own tables, for placements whose columns end at every position of the
// four-column vector step, mirrored and offset ones, and 1, 4 and 5-byte
// samples.
TEST(ImageLevelSampler, RowsEqualTheTableBlend) {
  struct Case {
    const char* name;
    AxisGeometry x;
    UInt32 width;
    Int32 level;
  };
  // The column counts leave different remainders after whole groups of four: 1175 leaves 3, 33
  // leaves 1 and 30 leaves 2. In the case past both ends, nine columns map from -5 to 11 over two
  // samples, so most of them are held at an edge.
  const Case cases[] = {
      {"reduced by 1.57", {1.0 / 1.57, 0, 0, 1175}, 1845, 0},
      {"enlarged by 3", {3, 0.25, 0, 31}, 11, 0},
      {"mirrored", {-0.8, 40, 0, 33}, 50, 0},
      {"offset range", {1.3, -7.5, 5, 42}, 30, 0},
      {"one column", {2, 0, 0, 1}, 1, 0},
      {"two columns, range past both ends", {0.5, 3, 0, 9}, 2, 0},
      {"level 1", {0.9, 0, 0, 30}, 61, 1},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    for (UInt32 channels : {1u, 4u, 5u}) {
      SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(channels));
      LevelSampler s;
      s.x = c.x;
      s.y = {1, 0, 0, 2};
      s.width = c.width;
      s.height = 2;
      s.level = c.level;
      s.Rebuild(channels);
      // The width of the level, rounded up: 61 samples at level 1 give (61 + 1) >> 1 = 31.
      // Rounding down would make the source one column too short.
      const UInt32 n = (c.width + (1u << c.level) - 1) >> c.level;
      std::vector<Byte> src(size_t{n} * channels * 2);
      for (Byte& b : src) b = static_cast<Byte>(rng());
      const LevelRows rows{src.data(), Int64{n} * channels, 0, channels};
      for (bool nearest : {false, true}) {
        // Row 0 samples source row 0 alone (its centre): the horizontal
        // blend unchanged by the vertical one.
        const Byte* got = s.DrawRow(rows, 0, kComputeBoth, nearest);
        for (size_t t = 0; t < s.x_index.size(); ++t) {
          const UInt32 i = IndexOf(s.x_index[t]), j = PartnerOf(s.x_index[t]), w = WeightOf(s.x_weight[t]);
          for (UInt32 k = 0; k < channels; ++k) {
            const UInt32 a = src[i * channels + k], b = src[j * channels + k];
            // The expected byte comes from the sampler's own tables, so this test checks the
            // drawing of rows and not the tables, which BuildAxisEntries compares with fixed
            // numbers.
            const UInt32 want = nearest ? a : (w * a + (256 - w) * b) >> 8;
            ASSERT_EQ(want, got[t * channels + k]) << "column " << t << " channel " << k << " nearest " << nearest;
          }
        }
      }
    }
  }
}

TEST(ImageRenderChoice, ColourFlagsAndEstimate) {
  EXPECT_EQ(ImageFlags::kIndexed | ImageFlags::kGray | ImageFlags::kOneBit,
            ImageColorFlags(false, 1, ColorSpace::e_indexed, ColorSpace::e_device_gray, false));
  EXPECT_EQ(0u, ImageColorFlags(false, 8, ColorSpace::e_device_rgb, 0, false));
  EXPECT_EQ(ImageFlags::kGray, ImageColorFlags(false, 8, ColorSpace::e_cal_gray, 0, false));
  EXPECT_EQ(ImageFlags::kNoneColorant, ImageColorFlags(false, 8, ColorSpace::e_separation, 0, true));
  // With the first argument true, a depth of 3 is accepted and the result is one-bit, without the
  // gray flag, even for device gray. The same depth is refused below when that argument is false.
  EXPECT_EQ(ImageFlags::kOneBit, ImageColorFlags(true, 3, ColorSpace::e_device_gray, 0, false));
  for (Int32 bpc : {0, 3, 32})
    EXPECT_EQ("Disallowed bit depth",
              ThrownMessage([&] { ImageColorFlags(false, bpc, ColorSpace::e_device_rgb, 0, false); }));
  // A colour key adds a channel and ends one-bit drawing.
  EXPECT_EQ(4, ImageChannelsPerPixel(ImageFlags::kColorKey, 3, 0));
  // The gray flag gives one channel even though three components are passed. With spot output the
  // count is the third argument and the components do not matter.
  EXPECT_EQ(1, ImageChannelsPerPixel(ImageFlags::kGray, 3, 0));
  EXPECT_EQ(2, ImageChannelsPerPixel(ImageFlags::kSpotOutput, 3, 2));

  ImageRecordInfo one_bit;
  one_bit.flags = ImageFlags::kOneBit;
  one_bit.width = one_bit.height = 1000;
  one_bit.channels_per_pixel = 1;
  // 1000 one-bit samples take 125 bytes, rounded up to a stride of 128, for 1000 rows.
  EXPECT_EQ(128000, EstimateImageBytes(one_bit));
  one_bit.last_level = 1;  // level 1: 500 rows of 500 bytes rounded to 512
  EXPECT_EQ(128000 + 500 * 512, EstimateImageBytes(one_bit));
  ImageRecordInfo huge = one_bit;
  huge.flags = 0;
  huge.channels_per_pixel = 4;
  // Four channels of this size need nearly 2^64 bytes, more than a signed 64-bit count holds. The
  // estimate must throw here and not return a wrapped number; a negative width ends in the same
  // exception.
  huge.width = huge.height = 0x7FFFFFFF;
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { EstimateImageBytes(huge); }));
  huge.width = -1;
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { EstimateImageBytes(huge); }));
}

TEST(ImageRenderChoice, SampleScale) {
  const double upright[8] = {0, 0, 200, 0, 200, 50, 0, 50};
  // The value matches the sum of device pixels per sample along both edges: 200 / 100 + 50 / 50 =
  // 3. The turned image has edges of the same length, so only lengths count and not directions.
  EXPECT_DOUBLE_EQ(3.0, ComputeImageSampleScale(upright, 100, 50));
  const double turned[8] = {0, 0, 0, 200, -50, 200, -50, 0};
  EXPECT_DOUBLE_EQ(3.0, ComputeImageSampleScale(turned, 100, 50));
}

TEST(ImageRenderChoice, RendererKindByPlacement) {
  // Corners are four x, y pairs. A case that leaves them empty is drawn at the plain upright
  // placement, and adjust changes the input away from the defaults set in the loop. A plain
  // function pointer suffices because the lambdas capture nothing.
  struct Case {
    const char* name;
    double corners[8];
    void (*adjust)(ImageRenderChoiceInput&);
    Int32 kind;  // -1: the accumulation exception
  };
  auto none = [](ImageRenderChoiceInput&) {};
  const double up[8] = {10, 10, 110, 10, 110, 60, 10, 60};
  const Case cases[] = {
      {"upright", {10, 10, 110, 10, 110, 60, 10, 60}, none, kScaledBGRA},
      {"mirrored", {110, 10, 10, 10, 10, 60, 110, 60}, none, kGenericRenderer},
      {"flipped", {10, 60, 110, 60, 110, 10, 10, 10}, none, kScaledBGRA},
      {"90 degrees with noise", {10, 10, 10 + 1e-12, 110, -40, 110, -40, 10}, none, kGenericRenderer},
      {"45 degrees", {0, 0, 70.7, 70.7, 0, 141.4, -70.7, 70.7}, none, kGenericRenderer},
      {"through a clip path", {}, [](ImageRenderChoiceInput& i) { i.has_aux_table = true; }, kGenericRenderer},
      {"transfer function", {}, [](ImageRenderChoiceInput& i) { i.has_transfer = true; }, kGenericRenderer},
      {"resampling filter", {}, [](ImageRenderChoiceInput& i) { i.needs_resampling = true; }, kGenericRenderer},
      {"spot output", {}, [](ImageRenderChoiceInput& i) { i.image_flags = ImageFlags::kSpotOutput; },
       kGenericPlates},
      {"mask", {}, [](ImageRenderChoiceInput& i) { i.is_mask = true; }, kScaledMask},
      {"mask, scaled kinds off", {},
       [](ImageRenderChoiceInput& i) {
         i.is_mask = true;
         i.simple_allowed = false;
       },
       kMaskRenderer},
      {"RGB into CMYKA", {},
       [](ImageRenderChoiceInput& i) {
         // Three image channels do not match the four process channels of the target, so the
         // scaled kind is ruled out. The next case differs only in having four image channels, and
         // that is enough to get kScaledCMYKA.
         i.plate_channels = 5;
         i.plate_process_channels = 4;
       },
       kGenericRenderer},
      {"CMYK into CMYKA", {},
       [](ImageRenderChoiceInput& i) {
         i.image_channels = 4;
         i.plate_channels = 5;
         i.plate_process_channels = 4;
       },
       kScaledCMYKA},
      {"calibrated gray", {},
       [](ImageRenderChoiceInput& i) {
         i.image_flags = ImageFlags::kGray;
         i.has_color_space = true;
         i.color_space_kind = ColorSpace::e_cal_gray;
       },
       kGenericRenderer},
      {"rows of 2^30 samples", {}, [](ImageRenderChoiceInput& i) { i.image_width = Int64{1} << 30; },
       kGenericRenderer},
      {"accumulation, upright mask", {},
       [](ImageRenderChoiceInput& i) {
         i.is_mask = true;
         i.accumulation = true;
       },
       kAccumulation},
      {"accumulation, enlarged", {},
       [](ImageRenderChoiceInput& i) {
         i.is_mask = true;
         i.accumulation = true;
         // Over 100 by 50 device pixels, 50 samples across are enlarged twice while 500 down are
         // reduced ten times. Enlargement along one axis is enough for the exception.
         i.image_width = 50;
         i.image_height = 500;
       },
       -1},
      {"accumulation, reduced", {},
       [](ImageRenderChoiceInput& i) {
         i.is_mask = true;
         i.accumulation = true;
         // 400 samples over 100 pixels and 200 over 50 are four samples to a device pixel both
         // ways.
         i.image_width = 400;
         i.image_height = 200;
       },
       kAccumulation},
      {"accumulation under a skew", {10, 10, 110, 20, 110, 70, 10, 60},
       [](ImageRenderChoiceInput& i) {
         i.is_mask = true;
         i.accumulation = true;
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRenderChoiceInput in;
    // Only the first two x values decide whether a case brought its own corners. The 45 degree
    // case starts at x = 0 but has 70.7 next, so it counts as given; a placement with both at zero
    // would be replaced by the upright one.
    const bool given = c.corners[2] != 0 || c.corners[0] != 0;
    std::memcpy(in.corners, given ? c.corners : up, sizeof up);
    in.image_channels = 3;
    in.image_width = 100;
    // The change comes after the defaults, so that a case can override the image width and channel
    // count set just above.
    c.adjust(in);
    if (c.kind < 0)
      EXPECT_EQ("Accumulation rendering should only be enabled for grayscale imsges",
                ThrownMessage([&] { GetRenderType(in); }));
    else
      EXPECT_EQ(c.kind, GetRenderType(in));
  }
}

TEST(ImageRenderChoice, LevelsFromTheSampleScale) {
  struct Case {
    double s;
    Int32 first, last, lower, upper;
    double fraction;
  };
  // Two halvings bring a scale of 0.25 to 1 and 0.2 to 0.8. The expected fraction is twice that
  // product less one, 1.0 and 0.6, and stays within 0 and 1: with first level 3 the product is 1.6
  // and the fraction 1.0.
  const Case cases[] = {
      {0.25, 0, 3, 2, 3, 1.0}, {0.2, 0, 3, 2, 3, 0.6}, {3, 0, 0, 0, 0, 1.0}, {0.2, 0, 0, 0, 0, 0.0},
      {0.2, 3, 4, 3, 4, 1.0},  {0, 0, 2, 0, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const LevelChoice l = ChooseSampleLevels(c.s, c.first, c.last);
    EXPECT_EQ(c.lower, l.lower);
    EXPECT_EQ(c.upper, l.upper);
    EXPECT_NEAR(c.fraction, l.fraction, 1e-12);
  }
  ImageRecordInfo image;
  image.width = image.height = 1000;
  ChooseImageLevels(image, 0.2);
  EXPECT_EQ(2, image.first_level);
  EXPECT_EQ(3, image.last_level);
  // A soft-masked image keeps one level.
  image.flags = ImageFlags::kSoftMask;
  // The record still holds levels 2 and 3 from the call above, so the choice has to write both
  // fields back to 0 and not merely leave them alone.
  ChooseImageLevels(image, 0.2);
  EXPECT_EQ(0, image.first_level);
  EXPECT_EQ(0, image.last_level);
  // Never a level below one sample.
  ImageRecordInfo tiny;
  tiny.width = tiny.height = 4;
  ChooseImageLevels(tiny, 1e-6);
  // Four samples halve to two and then one, so level 2 is the last with a whole sample, however
  // small the scale.
  EXPECT_EQ(2, tiny.first_level);
  EXPECT_EQ(2, tiny.last_level);
}

// A slice starts from a row count r and may double for small drawings. At 128 pixels tall the
// steps are 5, 10 and 20, and 20 is the first to reach 15.6.
TEST(ImageRenderChoice, SlicePlan) {
  ImageRecordInfo rgb;
  rgb.width = rgb.height = 1000;
  rgb.components = 3;
  rgb.channels_per_pixel = 3;
  rgb.has_cache_block = true;
  // 1000 pixels of 3 bytes are 3000 bytes, rounded up to the next multiple of 16.
  EXPECT_EQ(3008, ConvertedRowBytes(rgb));
  // Drawn at its size: S = 3008 × 1000, k = 184, r = 5 and no doubling.
  const ImageSlicePlan at_size = PlanImageSlices(rgb, Common::Matrix2D(1000, 0, 0, -1000, 0, 1000), 2, false);
  EXPECT_EQ(5u, at_size.slice_rows);
  // 1000 rows in slices of 5.
  EXPECT_EQ(200u, at_size.slice_count);
  EXPECT_EQ(2u, at_size.tokens);
  // Drawn 128 device pixels tall a device pixel spans 7.8 rows, Q = 15.6:
  // r doubles to 20.
  EXPECT_EQ(20u, PlanImageSlices(rgb, Common::Matrix2D(128, 0, 0, -128, 0, 128), 2, false).slice_rows);
  // In accumulation mode r stays.
  EXPECT_EQ(5u, PlanImageSlices(rgb, Common::Matrix2D(100, 0, 0, -100, 0, 100), 2, true).slice_rows);
  // Without a cache block there is one token.
  ImageRecordInfo loose = rgb;
  loose.has_cache_block = false;
  const ImageSlicePlan one = PlanImageSlices(loose, Common::Matrix2D(1000, 0, 0, -1000, 0, 1000), 2, false);
  EXPECT_EQ(1u, one.tokens);
  // Room for two slices of five converted rows, 30080 bytes.
  EXPECT_EQ(2 * 5 * 3008, one.mip_a_bytes);
  // 64 × 64 × 3 is one slice.
  ImageRecordInfo small = rgb;
  small.width = small.height = 64;
  EXPECT_EQ(64u, PlanImageSlices(small, Common::Matrix2D(64, 0, 0, -64, 0, 64), 2, false).slice_rows);
  // Two tokens are asked for, but with all 64 rows in one slice there is work for only one.
  EXPECT_EQ(1u, PlanImageSlices(small, Common::Matrix2D(64, 0, 0, -64, 0, 64), 2, false).tokens);
  // Sizes that are not positive are refused.
  ImageRecordInfo empty = rgb;
  empty.width = 0;
  EXPECT_EQ("Bad Allocation",
            ThrownMessage([&] { PlanImageSlices(empty, Common::Matrix2D(1, 0, 0, 1, 0, 0), 1, false); }));
}

TEST(ImageRenderChoice, SliceBuffersShrinkWhenThePoolRunsOut) {
  // An RGB record with a cache block (two tokens) and a soft-mask record
  // whose slices grow for a small device size (a device pixel spans 100
  // rows) unless it is accumulated.
  ImageRecordInfo rgb;
  rgb.width = rgb.height = 1000;
  rgb.components = rgb.channels_per_pixel = 3;
  rgb.has_cache_block = true;
  ImageRecordInfo mask = rgb;
  mask.flags = ImageFlags::kSoftMaskImage;
  mask.components = mask.channels_per_pixel = 1;
  ImageRecordInfo released = rgb;
  released.flags = ImageFlags::kReleased;
  const Common::Matrix2D upright(1000, 0, 0, -1000, 0, 1000), small(10, 0, 0, -10, 0, 10),
      skewed(10, 1, 0, -10, 0, 10);
  const Int64 accumulated_bytes = PlanImageSlices(mask, small, 1, true).token_buffer_bytes;
  // The fallback case below depends on this: a pool limited to the accumulated size must be too
  // small for the ordinary plan, or the mask would never have to fall back.
  ASSERT_LT(accumulated_bytes, PlanImageSlices(mask, small, 1, false).token_buffer_bytes);
  // Any request for a buffer is larger than -1, so this pool refuses them all.
  const Int64 none = -1;
  struct Case {
    const char* name;
    ImageRecordInfo image;
    Common::Matrix2D m;
    Int64 largest;       // the pool lends buffers up to this size (-1: none)
    Int32 fail_from;     // calls from this one (counted from 1) to
    Int32 fail_to;       // this one fail too (0: none)
    UInt32 tokens;       // the plan made
    size_t taken;        // buffers listed
    bool accumulation;
    // The line number carried by the expected exception. It is compared exactly, so it has to
    // follow when the reported line changes.
    Int32 fatal_line;    // 0: the plan is made
  } cases[] = {
      {"plenty", rgb, upright, Int64{1} << 40, 0, 0, 2, 4, false, 0},
      // One token wants a row more than each of two: the three taken are
      // too small and one larger buffer is taken.
      {"the fourth fails: one token", rgb, upright, Int64{1} << 40, 4, 4, 1, 1, false, 0},
      {"two and no more", rgb, upright, Int64{1} << 40, 3, 1000, 0, 0, false, 411},
      {"nothing for an image", rgb, upright, none, 0, 0, 0, 0, false, 411},
      {"a mask falls back to accumulation", mask, small, accumulated_bytes, 0, 0, 1, 1, true, 0},
      {"a skewed mask does not", mask, skewed, accumulated_bytes, 0, 0, 0, 0, false, 411},
      {"released data takes nothing", released, upright, none, 0, 0, 2, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pointers handed out stay valid when the outer vector grows, because the inner vectors are
    // moved and keep their heap blocks.
    std::vector<std::vector<Byte>> lent;
    Int32 calls = 0;
    const SliceBufferSource source = [&](Int64 bytes) -> Byte* {
      ++calls;
      // Calls are counted from 1, so the range 0 to 0 matches none. With 4 to 4, three buffers are
      // lent, the fourth request fails, and the retry for one token succeeds as the fifth call.
      if (bytes > c.largest || (calls >= c.fail_from && calls <= c.fail_to))
        throw Common::BadAllocException("pool", 1, "test", "", "Bad Allocation", Common::Exception::Code(0));
      lent.emplace_back(static_cast<size_t>(bytes));
      return lent.back().data();
    };
    SliceBuffers buffers;
    if (c.fatal_line != 0) {
      try {
        PlanImageSliceBuffers(c.image, c.m, 2, false, source, buffers);
        ADD_FAILURE() << "no exception";
      } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ("image render buffers != 0", e.GetCondition());
        EXPECT_EQ(c.fatal_line, e.GetLine());
      }
      continue;
    }
    // Accumulation is passed as false, yet the mask case expects it to be true in the plan: the
    // planner may switch to it when the pool refuses the larger buffers.
    const ImageSlicePlan plan = PlanImageSliceBuffers(c.image, c.m, 2, false, source, buffers);
    EXPECT_EQ(c.tokens, plan.tokens);
    EXPECT_EQ(c.accumulation, plan.accumulation);
    ASSERT_EQ(c.taken, buffers.tokens.size());
    for (const SliceBuffer& b : buffers.tokens) {
      EXPECT_NE(nullptr, b.data);
      // A buffer may be larger than the final plan needs but not smaller, since the plan can
      // change after buffers have been taken.
      EXPECT_GE(b.bytes, plan.token_buffer_bytes);
    }
    EXPECT_EQ(nullptr, buffers.mip_a.data);  // records with a cache block
  }
  // Without a cache block the two mip buffers are taken too.
  ImageRecordInfo loose = rgb;
  loose.has_cache_block = false;
  loose.last_level = 1;
  std::vector<Int64> asked;
  // The same block answers each request, because the test looks at the sizes asked for and their
  // order and writes nothing to the buffers.
  std::vector<Byte> store(1 << 20);
  SliceBuffers buffers;
  const ImageSlicePlan plan = PlanImageSliceBuffers(
      loose, upright, 2, false,
      [&](Int64 bytes) {
        asked.push_back(bytes);
        return store.data();
      },
      buffers);
  EXPECT_EQ((std::vector<Int64>{plan.token_buffer_bytes, plan.mip_a_bytes, plan.mip_b_bytes}), asked);
  EXPECT_GT(plan.mip_b_bytes, 0);
}

}  // namespace

#include "PDF/Image/ImageLevels.h"

namespace {

TEST(ImageLevels, StridesOffsetsAndBands) {
  ImageLevelRecord bits;
  bits.width = 9;
  bits.height = 6;
  bits.flags = ImageFlags::kOneBit | ImageFlags::kGray;
  bits.color_components = 1;
  // Nine one-bit samples take two bytes, padded to 16. Level 1 is 5 wide, rounded up from 4.5, and
  // has a byte for each sample, which pads to 16 again.
  EXPECT_EQ(16, bits.LevelStride(0));
  EXPECT_EQ(5u, bits.LevelWidth(1));
  EXPECT_EQ(16, bits.LevelStride(1));
  // Row bytes without the bounds: an empty record has rows of none, where
  // its stride is refused.
  ImageLevelRecord empty = bits;
  empty.width = 0;
  EXPECT_EQ(16, bits.LevelRowBytes(0));
  EXPECT_EQ(0, empty.LevelRowBytes(0));
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { empty.LevelStride(0); }));
  EXPECT_EQ(32, bits.GetPixelFormat());
  // Stored levels 0 and 1 back to back.
  std::vector<Byte> samples(16 * 6 + 16 * 3);
  bits.samples = samples.data();
  bits.last_stored = 1;
  EXPECT_EQ(0, bits.GetLevelOffset(0, 0));
  EXPECT_EQ(96, bits.GetLevelOffset(1, 0));
  // Rows are counted at full size: row 2 is row 1 of level 1, one stride after its start at 16 * 6
  // = 96.
  EXPECT_EQ(96 + 16, bits.GetLevelOffset(1, 2));
  EXPECT_EQ(16 * 3, bits.GetLevelBytes(1, 0));
  // Three full-size rows touch two rows of level 1, so the count rounds up. A count of 0, as in
  // the line before, means the whole level.
  EXPECT_EQ(16 * 2, bits.GetLevelBytes(1, 3));

  const ImageLevelView band = GetLevelBand(bits, 1, Common::Matrix2D(9, 0, 0, 6, 0, 0), -3, 100);
  EXPECT_EQ(0u, band.first_row);
  EXPECT_EQ(3u, band.rows);
  EXPECT_EQ(samples.data() + 96, band.data);
  EXPECT_EQ(8, band.bits);
  // One column of level 1 stands for two full-size columns, so the scale of 9 doubles to 18 and
  // the band still lands in the same place.
  EXPECT_DOUBLE_EQ(18, band.matrix.m_a);
  // The range 2.5 to 4 becomes 1.25 to 2 at level 1, which touches row 1 only.
  const ImageLevelView mid = GetLevelBand(bits, 1, Common::Matrix2D(1, 0, 0, 1, 0, 0), 2.5, 4);
  EXPECT_EQ(1u, mid.first_row);
  EXPECT_EQ(1u, mid.rows);
  EXPECT_DOUBLE_EQ(2, mid.matrix.m_v);  // row 0 of the band at level row 1
  // An end at row 0 gives no rows; an end before it reads as the height.
  EXPECT_EQ(0u, GetLevelBand(bits, 1, Common::Matrix2D(), 0, 0).rows);
  EXPECT_EQ(0u, GetLevelBand(bits, 1, Common::Matrix2D(), -3, -0.5).rows);
  EXPECT_EQ(3u, GetLevelBand(bits, 1, Common::Matrix2D(), -3, -2).rows);
  // Beyond the stored levels: the geometry without data.
  const ImageLevelView beyond = GetLevelBand(bits, 2, Common::Matrix2D(), 0, 6);
  EXPECT_EQ(nullptr, beyond.data);
  // Level 2 divides by four and rounds up: 9 columns become 3 and 6 rows become 2.
  EXPECT_EQ(3u, beyond.columns);
  EXPECT_EQ(2u, beyond.rows);

  struct Format {
    UInt32 flags;
    UInt32 components;
    Int32 separations;
    UInt32 channels;
    Int32 code;
  };
  // A colour key adds one channel, and spot output counts separations in place of components: two
  // separations with a key make 3. Two channels without spot output have no code of their own and
  // give -128.
  const Format formats[] = {
      {0, 3, 0, 3, 4},      {0, 4, 0, 4, 8},       {ImageFlags::kColorKey, 3, 0, 4, 5},
      {ImageFlags::kColorKey, 4, 0, 5, 9},          {ImageFlags::kColorKey, 1, 0, 2, -128},
      {ImageFlags::kColorKey | ImageFlags::kSpotOutput, 4, 2, 3, 17},
      {ImageFlags::kSpotOutput, 4, 2, 2, 16},       {ImageFlags::kGray, 1, 0, 1, 32}, {0, 2, 0, 2, -128},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.code);
    ImageLevelRecord r;
    r.flags = f.flags;
    r.color_components = f.components;
    r.separations = f.separations;
    EXPECT_EQ(f.channels, r.GetComponentsPerPixel());
    EXPECT_EQ(f.code, r.GetPixelFormat());
  }
  // Sizes past 32 bits are refused, not wrapped.
  ImageLevelRecord big;
  // One row already takes 2^31 * 4 = 2^33 bytes, which would wrap in 32-bit arithmetic.
  big.width = big.height = 0x80000000u;
  big.color_components = 4;
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { big.GetLevelBytes(0, 0); }));
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { big.GetLevelOffset(0, 0x7FFFFFFF); }));

  ImageLevelBuffers buffers;
  Byte a[4], b[4];
  // The first buffer belongs to level 2 and the second to the level after it. Level 3 therefore
  // gets b with its own size, while level 7, which is neither, is given the first buffer.
  buffers = {2, a, 4, b, 2};
  const Byte* data;
  UInt32 bytes;
  buffers.GetLevelBuffer(3, data, bytes);
  EXPECT_EQ(b, data);
  EXPECT_EQ(2u, bytes);
  buffers.GetLevelBuffer(7, data, bytes);
  EXPECT_EQ(a, data);
}

TEST(ImageLevels, BitExpansionAndFilterCodes) {
  std::vector<Byte> table(256 * 16);
  // Each byte value has 16 table bytes, holding its eight samples twice, highest bit first. The
  // second argument is written for a set bit and the third for a clear one, so swapping them
  // inverts the result.
  BuildBitExpansionTable(table.data(), 255, 0);
  EXPECT_EQ((std::vector<Byte>{255, 0, 0, 0, 0, 0, 0, 0}), std::vector<Byte>(&table[0x80 * 16], &table[0x80 * 16 + 8]));
  EXPECT_EQ((std::vector<Byte>{0, 0, 0, 0, 0, 0, 0, 255}), std::vector<Byte>(&table[0x01 * 16], &table[0x01 * 16 + 8]));
  EXPECT_EQ(0, std::memcmp(&table[0x5A * 16], &table[0x5A * 16 + 8], 8));  // the pattern twice
  std::vector<Byte> inverse(256 * 16);
  BuildBitExpansionTable(inverse.data(), 0, 255);
  EXPECT_EQ((std::vector<Byte>(8, 255)), std::vector<Byte>(&inverse[0], &inverse[8]));

  // Ten samples (two bytes) fill sixteen bytes, fill bits included.
  Byte src[2] = {0xC0, 0x7F};
  std::vector<Byte> dst(32, 0xEE);
  SampleRows s{1, 10, 1, 1, 2, src};
  SampleRows d{1, 10, 1, 8, 32, dst.data()};
  const SampleRows out = ExpandBitRows(s, table.data(), d);
  EXPECT_EQ(8, out.bits);
  EXPECT_EQ((std::vector<Byte>{255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255}),
            std::vector<Byte>(dst.begin(), dst.begin() + 16));
  EXPECT_EQ(0xEE, dst[16]);
  d.bits = 17;
  // An unsuitable output depth is reported through the returned bits and does not throw, unlike a
  // stride below the 16 bytes that two source bytes expand to.
  EXPECT_EQ(-16, ExpandBitRows(s, table.data(), d).bits);
  d.stride = 8;  // too short for two source bytes
  EXPECT_NE(testing_support::kNoException, ThrownMessage([&] { ExpandBitRows(s, table.data(), d); }));

  struct Code {
    const char* name;
    Int32 code;
  };
  const Code codes[] = {{"JPXDecode", 3},      {"DCTDecode", 2}, {"JBIG2Decode", 0},   {"CCITTFaxDecode", 1},
                        {"FlateDecode", 4},    {"LZWDecode", 5}, {"RunLengthDecode", 6}, {"ASCIIHexDecode", 7},
                        {"Fl", 7},             {"FlateDecodeX", 7}};
  // Names must match as a whole: both a short form and a known name with a letter added give 7,
  // the same code as ASCIIHexDecode.
  for (const Code& c : codes) EXPECT_EQ(c.code, GetImageFilterCode(c.name)) << c.name;
}

}  // namespace

#include "Filters/ExtBufInputFilter.h"

namespace {

Filters::Filter::Ptr BytesOf(const std::vector<Byte>& v) {
  // The filter is given a pointer and a length, and the tests pass named vectors that outlive the
  // build reading from it.
  return std::make_unique<Filters::ExtBufInputFilter>(v.data(), v.size());
}

TEST(ImageLevels, BuildsLevelsByHalving) {
  // 4 × 4 gray: level 0 copied at stride 16, then halved twice (truncating).
  std::vector<Byte> gray(16);
  for (int i = 0; i < 16; ++i) gray[i] = static_cast<Byte>(i * 16);
  LevelBuildSpec spec;
  spec.width = spec.height = 4;
  spec.last_level = 2;
  const auto levels = BuildImageLevels(BytesOf(gray), spec, 4);
  ASSERT_EQ(3u, levels.size());
  ASSERT_EQ(64u, levels[0].size());
  // Row 1 starts at byte 16 in the level but at byte 4 in the source, whose rows are not padded.
  EXPECT_EQ(0, std::memcmp(levels[0].data() + 16, gray.data() + 4, 4));
  ASSERT_EQ(32u, levels[1].size());  // two rows of 16
  // The first block is (0 + 16 + 64 + 80) >> 2 = 40. The last, at row 1 and column 1 and so byte
  // 16 + 1, is 800 >> 2 = 200.
  EXPECT_EQ((0 + 16 + 64 + 80) >> 2, levels[1][0]);
  EXPECT_EQ((160 + 176 + 224 + 240) >> 2, levels[1][17]);
  const int l1[4] = {levels[1][0], levels[1][1], levels[1][16], levels[1][17]};
  // The four samples are 40, 72, 168 and 200, and 480 >> 2 = 120.
  EXPECT_EQ((l1[0] + l1[1] + l1[2] + l1[3]) >> 2, levels[2][0]);

  // Straight to level 2: one block of 16 by the rounding reducer.
  LevelBuildSpec deep = spec;
  deep.first_level = 2;
  const auto direct = BuildImageLevels(BytesOf(gray), deep, 4);
  ASSERT_EQ(1u, direct.size());
  // All sixteen samples add up to 1920, and adding 8 before the shift rounds to nearest. The
  // result is 120, the same as the two halvings give for this ramp.
  EXPECT_EQ((1920 + 8) >> 4, direct[0][0]);

  // Rows that never arrive read as 0xFF.
  const std::vector<Byte> half(gray.begin(), gray.begin() + 8);
  LevelBuildSpec zero = spec;
  zero.last_level = 0;
  const auto cut = BuildImageLevels(BytesOf(half), zero, 4);
  // Eight bytes fill rows 0 and 1, so the last sample that arrives is column 3 of row 1. Bytes 32
  // to 63 are rows 2 and 3, padding included.
  EXPECT_EQ(gray[7], cut[0][16 + 3]);
  EXPECT_EQ(0xFF, cut[0][32]);
  EXPECT_EQ(0xFF, cut[0][63]);
}

TEST(ImageLevels, OneBitLevelsExpandFirst) {
  std::vector<Byte> table(256 * 16);
  BuildBitExpansionTable(table.data(), 255, 0);
  // Each column has one set and one clear bit, so every 2 by 2 block holds two samples of 255 and
  // two of 0: 510 >> 2 = 127. Averaging the packed bytes themselves would not give this.
  const std::vector<Byte> packed = {0xF0, 0x0F};  // 8 × 2
  LevelBuildSpec spec;
  spec.width = 8;
  spec.height = 2;
  spec.one_bit = true;
  spec.expansion = table.data();
  spec.last_level = 1;
  const auto levels = BuildImageLevels(BytesOf(packed), spec, 2);
  ASSERT_EQ(2u, levels.size());
  EXPECT_EQ(0xF0, levels[0][0]);  // level 0 keeps the packed rows
  EXPECT_EQ(0x0F, levels[0][16]);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(127, levels[1][x]) << x;
  LevelBuildSpec bad = spec;
  bad.width = 0;
  EXPECT_EQ("Bad Allocation", ThrownMessage([&] { BuildImageLevels(BytesOf(packed), bad, 2); }));
}

}  // namespace
