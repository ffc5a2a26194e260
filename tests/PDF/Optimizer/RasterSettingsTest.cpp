// Pixel sizes of rendered areas and the division of background images into
// overlapping slices under a pixel budget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Exception.h"
#include "PDF/Optimizer/RasterSettings.h"

using namespace zel;
using namespace zel::PDF;

// The expected values follow ceil(size * dpi / 72), so 792 at 140 dpi gives 1540. Sides of 300 *
// 72 and 150 * 72 would give 42000 x 21000. The longer is cut to 32768 and the shorter scaled by
// the same factor to 16384. Zero, negative and NaN sides become 1.
TEST(RasterSettings, PixelSizeRoundsUpCapsTheLongerSideAndNeverGivesZero) {
  struct Case {
    double dpi, w, h;
    UInt32 pw, ph;
  } cases[] = {
      {72, 612, 792, 612, 792},
      {140, 612, 792, 1190, 1540},
      {72, 0.2, 0.2, 1, 1},
      {72, 0, 10, 1, 10},
      {72, -5, 10, 1, 10},
      {72, std::nan(""), 10, 1, 10},
      {72, 200 * 72, 200 * 72, 14400, 14400},
      {140, 300 * 72, 150 * 72, 32768, 16384},
      {72, std::numeric_limits<double>::infinity(), 10, 32768, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi " << c.w << " x " << c.h);
    RasterSettings s;
    s.resolution = static_cast<UInt32>(c.dpi);
    const auto [pw, ph] = s.GetPixelSize(c.w, c.h);
    EXPECT_EQ(pw, c.pw);
    EXPECT_EQ(ph, c.ph);
  }
}

TEST(RasterSettings, SlicesOverlapByThreeRowsAndCoverTheImage) {
  // The budget of 1000 pixels at width 100 allows 10 rows a slice, and the overlap leaves a step
  // of 7: rows 0-10, 7-17, 14-24 and 21-25.
  const auto slices = RasterSettings::GetImageSliceDimensions(100 * 10, 100, 25);
  // Stops here on a wrong count, since the indexing below needs the slices to exist.
  ASSERT_EQ(slices.size(), 4u);
  EXPECT_EQ(slices[0].y1, 0);
  EXPECT_EQ(slices[0].y2, 10);
  for (size_t i = 1; i < slices.size(); ++i) {
    EXPECT_EQ(slices[i].y1, slices[i - 1].y2 - 3) << i;
    EXPECT_LE((slices[i].y2 - slices[i].y1) * 100, 1000) << i;
    EXPECT_EQ(slices[i].x2, 100);
  }
  EXPECT_EQ(slices.back().y2, 25);
  // An image that fits is one slice.
  EXPECT_EQ(RasterSettings::GetImageSliceDimensions(10000, 100, 25).size(), 1u);
}

TEST(RasterSettings, TooSmallBudgetAndZeroWidthFail) {
  // 3999 / 1000 still gives only 3 whole rows, all taken by the overlap, so no slice could
  // advance. Width 0 must give the same error.
  for (const auto& [pixels, width] : {std::pair<UInt64, UInt32>{3000, 1000}, {3999, 1000}, {100, 0}}) {
    try {
      RasterSettings::GetImageSliceDimensions(pixels, width, 50);
      ADD_FAILURE() << pixels << " " << width;
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Error: Max Image Pixels setting is too small.");
    }
  }
  // Four rows a slice is the least: each slice then moves one row on.
  EXPECT_EQ(RasterSettings::GetImageSliceDimensions(4000, 1000, 50).size(), 47u);
}
