// The accumulation slice renderer against an area-weighted box filter in
// doubles, its spans, its slice independence and its last-row flush.
#include "PDF/Render/Images/AccumulationRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Common/Exception.h"

using namespace zel;
using namespace zel::PDF;
using namespace zel::PDF::ImageSliceRenderers;

namespace {

TEST(AccumulationRenderer, SpansSplitSamplesBetweenPixels) {
  struct Case {
    double scale, origin;
    Int64 n;
    Int32 level;
    std::vector<Int32> first;
    std::vector<UInt32> weight;
  } cases[] = {
      // Reduction by 4 on pixel edges: four whole samples per pixel.
      {0.25, 0, 8, 0, {0, 0, 0, 0, 1, 1, 1, 1}, {256, 256, 256, 256, 256, 256, 256, 256}},
      // Half a pixel off: the sample across the edge is split evenly.
      {0.5, 0.25, 4, 0, {0, 0, 1, 1}, {256, 128, 256, 128}},
      // Level 1: each sample stands for two; the last for the odd one left.
      {0.25, 0, 5, 1, {0, 0, 1}, {256, 256, 256}},
      {0.4, 0, 5, 1, {0, 0, 1}, {256, 64, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    std::vector<AccumulationSpan> spans;
    AccumulationRenderer::BuildSpans(c.scale, c.origin, c.n, c.level, spans);
    // Stops the test on a wrong count, since the loop indexes the expected lists by the span
    // index.
    ASSERT_EQ(spans.size(), c.first.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].first, c.first[i]) << i;
      EXPECT_EQ(spans[i].weight, c.weight[i]) << i;
    }
  }
}

// One byte per sample, rows packed without padding, so v must hold w times h bytes.
struct Gray {
  Int32 w, h;
  std::vector<Byte> v;
};

// The standard fixes the sequence of mt19937 for a given seed, and masking avoids distributions,
// whose results differ between libraries, so failures can be repeated.
Gray RandomImage(Int32 w, Int32 h, unsigned seed) {
  std::mt19937 rng(seed);
  Gray g{w, h, std::vector<Byte>(static_cast<size_t>(w) * h)};
  for (Byte& b : g.v) b = static_cast<Byte>(rng() & 255);
  return g;
}

// The area-weighted mean of the samples under each target pixel.
std::vector<Byte> Oracle(const Gray& g, const Common::Matrix2D& m, Int32 tw, Int32 th) {
  // Row 0 of the image lies at m_v + m_d, with m_d negative. For the first case below that is 6 -
  // 6 = 0, and 24 rows over 6 pixels make each 0.25 high.
  const double sx = m.m_a / g.w, sy = -m.m_d / g.h, ox = m.m_h, oy = m.m_v + m.m_d;
  std::vector<Byte> out(static_cast<size_t>(tw) * th, 0);
  for (Int32 y = 0; y < th; ++y)
    for (Int32 x = 0; x < tw; ++x) {
      double sum = 0, area = 0;
      for (Int32 j = 0; j < g.h; ++j) {
        // Length of the overlap between the sample row and the pixel row; zero or less means that
        // they do not meet.
        const double oyv = std::min(y + 1.0, oy + sy * (j + 1)) - std::max<double>(y, oy + sy * j);
        if (oyv <= 0) continue;
        for (Int32 i = 0; i < g.w; ++i) {
          const double oxv = std::min(x + 1.0, ox + sx * (i + 1)) - std::max<double>(x, ox + sx * i);
          if (oxv <= 0) continue;
          sum += g.v[static_cast<size_t>(j) * g.w + i] * oxv * oyv;
          area += oxv * oyv;
        }
      }
      // Dividing by the covered area instead of the whole pixel keeps edge pixels at the mean of
      // what lies under them; uncovered pixels stay 0.
      out[static_cast<size_t>(y) * tw + x] = area > 0 ? static_cast<Byte>(std::lround(sum / area)) : 0;
    }
  return out;
}

// Renders level-0 rows in slices of `rows` rows.
std::vector<Byte> Render(const Gray& g, const Common::Matrix2D& m, Int32 tw, Int32 th, Int32 rows,
                         bool finish = true) {
  std::vector<Byte> target(static_cast<size_t>(tw) * th, 0);
  AccumulationRenderer r(m, Common::Rect(0, 0, tw, th), g.w, g.h, {target.data(), tw, tw, th});
  r.PrepareImage();
  for (Int32 y = 0; y < g.h; y += rows) {
    // The last slice is cut to the rows that remain, so rows need not divide the image height.
    GraySlice s{g.v.data() + static_cast<size_t>(y) * g.w, g.w, y, std::min(rows, g.h - y), 0};
    EXPECT_TRUE(r.RenderSlice(s));
  }
  // Finishing writes out the target rows still being gathered; passing false lets a test see the
  // state before that.
  if (finish) r.ReleaseImageData();
  return target;
}

TEST(AccumulationRenderer, MatchesAnAreaWeightedBoxFilter) {
  struct Case {
    Gray g;
    Common::Matrix2D m;
    Int32 tw, th;
  } cases[] = {
      {RandomImage(40, 24, 1), {10, 0, 0, -6, 0, 6}, 10, 6},              // by 4 on edges
      {RandomImage(37, 23, 2), {10.3, 0, 0, -7.1, 1.7, 8.4}, 14, 10},     // fractional, offset
      {RandomImage(200, 3, 3), {9.5, 0, 0, -2.5, 0.25, 2.75}, 11, 4},     // tall pixels
      {RandomImage(5, 5, 4), {5, 0, 0, -5, 0, 5}, 6, 6},                  // 1:1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g.w);
    // Slices of five rows leave a short last one for 24 and 23 rows, and exceed the whole image at
    // 3. The tolerance of 2 allows for the renderer's integer weights against the doubles here.
    const std::vector<Byte> want = Oracle(c.g, c.m, c.tw, c.th), got = Render(c.g, c.m, c.tw, c.th, 5);
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 2) << "pixel " << i;
  }
}

TEST(AccumulationRenderer, FullCoverageStaysFullAndSlicesDoNotMatter) {
  // All 255 reduced by 4 × 4 (and by a fraction): exactly 255, never more
  // or less.
  Gray white{64, 64, std::vector<Byte>(64 * 64, 255)};
  for (const Common::Matrix2D& m : {Common::Matrix2D(16, 0, 0, -16, 0, 16), Common::Matrix2D(13.7, 0, 0, -11.2, 0, 11.2)}) {
    const std::vector<Byte> got = Render(white, m, 14, 12, 7);
    // Only pixels that both placements cover fully are checked: 13.7 by 11.2 leaves column 13 and
    // row 11 partly covered.
    for (Int32 y = 0; y < 11; ++y)
      for (Int32 x = 0; x < 13; ++x) ASSERT_EQ(got[static_cast<size_t>(y) * 14 + x], 255) << x << "," << y;
  }
  const Gray g = RandomImage(31, 29, 5);
  const Common::Matrix2D m(8.3, 0, 0, -7.7, 0.5, 8.0);
  const std::vector<Byte> one = Render(g, m, 10, 10, 29);
  for (Int32 rows : {1, 2, 3, 7, 13}) {
    SCOPED_TRACE(rows);
    // Equality is exact, so what is carried from one slice to the next must not depend on where
    // the image is cut.
    EXPECT_EQ(Render(g, m, 10, 10, rows), one);
  }
}

TEST(AccumulationRenderer, LastRowsReachTheTargetOnFinish) {
  Gray white{8, 8, std::vector<Byte>(64, 255)};
  const Common::Matrix2D m(4, 0, 0, -4, 0, 4);
  // Two image rows make one target row. All eight have been delivered, yet the last target row is
  // still unwritten.
  const std::vector<Byte> before = Render(white, m, 4, 4, 8, false);
  EXPECT_EQ(before[3 * 4 + 0], 0);  // the last row waits for more rows
  const std::vector<Byte> after = Render(white, m, 4, 4, 8, true);
  EXPECT_EQ(after[3 * 4 + 0], 255);
  EXPECT_EQ(after[0], 255);
}

TEST(AccumulationRenderer, LevelOneRowsGiveTheSameMask) {
  const Gray g = RandomImage(48, 32, 6);
  Gray half{24, 16, std::vector<Byte>(24 * 16)};
  for (Int32 y = 0; y < 16; ++y)
    for (Int32 x = 0; x < 24; ++x) {
      const auto at = [&](Int32 i, Int32 j) { return g.v[static_cast<size_t>(j) * 48 + i]; };
      // Each half-size sample is the mean of a 2 by 2 block, and adding 2 before dividing by 4
      // rounds to nearest.
      half.v[static_cast<size_t>(y) * 24 + x] = static_cast<Byte>(
          (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
    }
  const Common::Matrix2D m(6, 0, 0, -4, 0, 4);
  std::vector<Byte> target(6 * 4, 0);
  // The renderer is given the full size of 48 by 32 although the slice holds 24 by 16 samples;
  // level 1 in the slice tells it that each stands for two in both directions.
  AccumulationRenderer r(m, Common::Rect(0, 0, 6, 4), 48, 32, {target.data(), 6, 6, 4});
  r.PrepareImage();
  r.RenderSlice({half.v.data(), 24, 0, 16, 1});
  r.ReleaseImageData();
  const std::vector<Byte> want = Oracle(g, m, 6, 4);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(target[i], want[i], 2) << i;
}

TEST(AccumulationRenderer, RefusesEnlargementAndTurnedPlacements) {
  std::vector<Byte> target(100);
  const MaskTarget t{target.data(), 10, 10, 10};
  const Common::Rect clip(0, 0, 10, 10);
  // Five samples over ten pixels enlarge the image in x. One such axis is enough to be refused,
  // although y is reduced from 20 to 10.
  EXPECT_THROW(AccumulationRenderer(Common::Matrix2D(10, 0, 0, -10, 0, 10), clip, 5, 20, t), Common::Exception);
  EXPECT_THROW(AccumulationRenderer(Common::Matrix2D(0, 10, -10, 0, 10, 0), clip, 50, 50, t), Common::Exception);
  // An image without columns is refused in the constructor too.
  EXPECT_THROW(AccumulationRenderer(Common::Matrix2D(10, 0, 0, -10, 0, 10), clip, 0, 50, t), Common::Exception);
  // The clip box is held to the target.
  AccumulationRenderer r(Common::Matrix2D(10, 0, 0, -10, 0, 10), Common::Rect(-5, -5, 50, 50), 40, 40, t);
  EXPECT_EQ(r.FirstColumn(), 0);
  // The end values are exclusive: 10 is one past the last column, 9.
  EXPECT_EQ(r.EndColumn(), 10);
  EXPECT_EQ(r.EndRow(), 10);
}

}  // namespace
