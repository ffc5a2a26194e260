#include <gtest/gtest.h>

#include <limits>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FloatRules.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {
namespace {

TEST(FloatRulesTest, AlignmentWithinARange) {
  static const struct {
    Int32 alignment, page;
    Int32 offset;
  } kCases[] = {
      {kAlignBegin, 1, -10},       // -o
      {kAlignMiddle, 1, 390},      // (1000 - 200) / 2 - 10
      {kAlignEnd, 1, 790},         // 1000 - 200 - 10
      {kAlignInside, 1, 0},        // odd page
      {kAlignInside, 2, 790},      // even page
      {kAlignOutside, 1, 790},
      {kAlignOutside, 2, 0},
      {kAlignNone, 1, 0},
      {kAlignInvalid, 2, 0},
      {99, 2, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(AlignFloat(1000, 10, 200, c.alignment, c.page), c.offset) << c.alignment;
  // Inside and outside never go negative; the others may.
  EXPECT_EQ(AlignFloat(100, 10, 200, kAlignInside, 2), 0);
  EXPECT_EQ(AlignFloat(100, 10, 200, kAlignOutside, 3), 0);
  EXPECT_EQ(AlignFloat(100, 10, 200, kAlignEnd, 3), -110);
  // Extremes stay in range.
  EXPECT_EQ(AlignFloat(INT32_MAX, INT32_MIN, 0, kAlignEnd, 1), 0x3FFFFFFF);
}

TEST(FloatRulesTest, RelativeOffsetsRoundHalvesToEven) {
  EXPECT_EQ(FloatRelativeOffset(0.5, 101), 50);  // 50.5
  EXPECT_EQ(FloatRelativeOffset(0.5, 103), 52);  // 51.5
  EXPECT_EQ(FloatRelativeOffset(-0.25, 1000), -250);
  EXPECT_EQ(FloatRelativeOffset(std::numeric_limits<double>::quiet_NaN(), 1000), 0);
  EXPECT_EQ(FloatRelativeOffset(1e300, 1000), 0x3FFFFFFF);
}

TEST(FloatRulesTest, OvershootBringsTheFloatBackOnThePage) {
  static const struct {
    Int32 x, y, w, h;
    Int32 dx, dy;
  } kCases[] = {
      {100, 100, 200, 200, 0, 0},         // fits
      {900, 900, 200, 200, -100, -100},   // ends past the page: back inside
      {-50, -30, 200, 200, 50, 30},       // starts before it: to its start
      {100, 100, 1200, 1500, -100, -100}, // larger than the page: to its start
      {100, 100, 1000, 1000, -100, -100}, // as large as the page: to its start vertically
  };
  for (const auto& c : kCases) {
    const FloatShift s = FloatOvershoot(c.x, c.y, c.w, c.h, 0, 0, 1000, 1000);
    EXPECT_EQ(s.dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(s.dy, c.dy) << c.x << "," << c.y;
  }
}

TEST(FloatRulesTest, KeepInContentAndReach) {
  // Area from 1000, 4000 high, 1000 of it reserved.
  EXPECT_EQ(KeepFloatInContentShift(2000, 500, 1000, 4000, 1000), 0);      // fits
  EXPECT_EQ(KeepFloatInContentShift(3800, 500, 1000, 4000, 1000), -300);   // bottom passes 4000
  EXPECT_EQ(KeepFloatInContentShift(500, 500, 1000, 4000, 1000), 500);     // above the area: down to it
  EXPECT_EQ(KeepFloatInContentShift(2000, 3500, 1000, 4000, 1000), -1000); // taller than the room
  EXPECT_EQ(KeepFloatInContentShift(2000, 500, 1000, 4000, 9000), -1000);  // no room left

  // Content area x 1000..3000.
  EXPECT_FALSE(FloatWithinReach(false, 1500, 0, 100, 100, 1000, 0, 2000, 4000, 0));
  EXPECT_TRUE(FloatWithinReach(false, 500, 0, 179, 100, 1000, 0, 2000, 4000, 0));   // 321 units left of it
  EXPECT_FALSE(FloatWithinReach(false, 500, 0, 180, 100, 1000, 0, 2000, 4000, 0));  // 320: within reach
  EXPECT_TRUE(FloatWithinReach(false, 3321, 0, 100, 100, 1000, 0, 2000, 4000, 0));
  EXPECT_FALSE(FloatWithinReach(true, 3321, 0, 100, 100, 1000, 0, 2000, 4000, 0));  // already stored
  // Mode 4: wider and taller than the area, not left of it.
  EXPECT_TRUE(FloatWithinReach(false, 900, 100, 2500, 5000, 1000, 200, 2000, 4000, 4));
  EXPECT_FALSE(FloatWithinReach(false, 900, 300, 2500, 5000, 1000, 200, 2000, 4000, 4));
  EXPECT_FALSE(FloatWithinReach(false, 900, 100, 2500, 5000, 1000, 200, 2000, 4000, 5));
}

TEST(FloatRulesTest, RetryDecision) {
  const FloatRetryCounters none{};
  const FloatRetryCounters two{2, 2, 2, 0};
  const FloatRetryCounters three{3, 3, 3, 0};
  const FloatRetryCounters two_more_stored{2, 4, 2, 0};
  const FloatRetryCounters three_pending{3, 5, 3, 0};  // records not yet activated
  static const struct {
    bool requested;
    Int32 retries;
    FloatRetryCounters now, then;
    bool retry;
  } kCases[] = {
      {true, 0, two, none, true},
      {true, 23, two, none, true},
      {true, 5, two, two, false},    // nothing changed since the last retry
      {true, 5, three, two, true},
      {true, 24, three_pending, two, true},  // past 23: new floats with records still to activate
      {true, 24, three, two, false},         // every stored record activated
      {true, 24, two, none, false},  // no floats at the last retry
      {false, 0, two, two, false},
      {false, 0, two_more_stored, two, false},  // no new floats seen
      {false, 0, three_pending, two, true},
      {false, 0, three, two, false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ShouldRetryFloatPage(c.requested, c.retries, c.now, c.then), c.retry)
        << c.requested << " " << c.retries << " " << c.now.floats_seen << "/" << c.then.floats_seen;
}

TEST(FloatRulesTest, RasterQueriesAnswerWhetherARectangleMeetsTheFloats) {
  ScanlineShape shape;
  shape.AddRect(10, 0, 10, 5);  // pixels 10..19, rows 0..4
  const auto runs = RasterFreeRuns(shape, 0, 0, 40, 3);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].x, 0);
  EXPECT_EQ(runs[0].length, 10);
  EXPECT_EQ(runs[1].x, 20);
  EXPECT_EQ(runs[1].length, 20);
  EXPECT_TRUE(RasterFreeRuns(shape, 10, 0, 10, 1).empty());
  EXPECT_EQ(RasterFreeRuns(shape, 0, 5, 40, 3).size(), 1u);  // below the float

  static const struct {
    bool has_floats;
    Int32 x, y, w, h;
    bool meets;
  } kCases[] = {
      {false, 0, 0, 400, 30, false},  // no floats on the page
      {true, 0, 100, 400, 30, false},  // rows below the float: free over the whole width
      {true, 0, 0, 400, 30, true},     // two runs
      {true, 0, 0, 150, 30, true},     // one run, narrower than the rectangle
      {true, 100, 0, 100, 30, false},  // covered: no run at all
      {true, 200, 0, 100, 30, false},  // right of the float
      {true, 0, 0, 0, 30, false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(HasFloatRasterIntersection(shape, 0.1, c.has_floats, c.x, c.y, c.w, c.h), c.meets)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  EXPECT_THROW(HasFloatRasterIntersection(shape, 0.1, true, 0, 0, -1, 10), LayoutAssertException);
}

TEST(FloatRulesTest, TheFloatManagerRastersItsFloatsPerPage) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  EXPECT_FALSE(m.HasFloatRasterIntersection(0, 0, 24480, 400));
  m.AddFloat(FloatManager::Rect{20000, 1000, 4000, 2000});
  EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400));
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  const FloatManager::State kept = m.Snapshot();
  m.AddFloat(FloatManager::Rect{2880, 4000, 1000, 1000});
  EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  m.Restore(kept);
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  m.ResetForPage(24480, 31680);
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400));
}

TEST(FloatRulesTest, RetriesStopWhenNothingChanged) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  // The same float again: the attempt changed nothing.
  m.RequestRetry();
  EXPECT_FALSE(m.ShouldRetryPage());
  m.AddFloat(FloatManager::Rect{0, 200, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  EXPECT_FALSE(m.ShouldRetryPage());  // no request
  EXPECT_EQ(m.Retries(), 2);
  // A new page starts without a last retry.
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  m.AddFloat(FloatManager::Rect{0, 200, 100, 100});
  EXPECT_TRUE(m.ShouldRetryPage());
}

TEST(FloatRulesTest, TheFloatManagerKeepsItsFloatsInTheFloatServices) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{1000, 1000, 4000, 4000});
  ASSERT_EQ(m.Floats().size(), 1u);
  EXPECT_TRUE(m.QuadTree(FloatManagerServices::kAllFloats).Intersects(IntRect{1500, 1500, 10, 10}));
  // A line box across the float has free spans on either side of it.
  const FreeSpanRange spans = m.LineFreeSpans(0, 1500, FloatInsets{0, 0, 20000, 400});
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans.begin()[0].start, 0);
  EXPECT_EQ(spans.begin()[0].width, 1000);
  EXPECT_EQ(spans.begin()[1].start, 5000);
  EXPECT_EQ(spans.begin()[1].width, 15000);
  // Below the float the line is free.
  EXPECT_TRUE(m.LineFreeSpans(0, 6000, FloatInsets{0, 0, 20000, 400}).empty());
  // A rebuild of the layers finds the same float again.
  m.RebuildFloatLayers();
  EXPECT_TRUE(m.HasFloatRasterIntersection(2000, 2000, 100, 100));
  EXPECT_FALSE(m.HasFloatRasterIntersection(6000, 2000, 100, 100));
}

TEST(FloatRulesTest, RestoringAnAttemptKeepsTheRetryCounters) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  const FloatManager::State empty = m.Snapshot();
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  // The next attempt starts from the page's state and places the same
  // float: nothing changed, so no further retry.
  m.Restore(empty);
  EXPECT_TRUE(m.Snapshot().floats.empty());
  EXPECT_FALSE(m.HasFloatRasterIntersection(0, 0, 100, 100));
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_FALSE(m.ShouldRetryPage());
  EXPECT_EQ(m.Retries(), 1);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
