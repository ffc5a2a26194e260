/*
 * Runs short paths through the dash generator and compares the emitted commands with lists worked
 * out by hand, then loads patterns through ConfigureDash. Most tests use the local Dash helper, in
 * which a ListSource feeds a DashConverter and Drain collects what comes out until the stop
 * command. In these lists 1 is a move-to, 2 a line-to and 0x4F closes a subpath. A walk that never
 * ended would show up as Drain's 0xDEAD entry instead of hanging the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "Common/Geometry/DashGenerator.h"
#include "Common/Geometry/GeneratorAdaptor.h"
#include "GeometryTestSupport.h"

using namespace zel;
using namespace zel::AGG;
using test::Cmd;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entries are loaded in dash and gap pairs, so a last entry without a partner is dropped and an
// empty pattern loads nothing. The generator is taken by reference because the settings have to
// reach the one inside the converter, and they must be made before Drain pulls the first vertex.
std::vector<Cmd> Dash(const std::vector<Cmd>& path, std::vector<double> pattern, double start) {
  test::ListSource src(path);
  DashConverter<test::ListSource> conv(&src);
  DashGenerator& g = conv.GetGenerator();
  for (size_t i = 0; i + 1 < pattern.size(); i += 2) g.AddDash(pattern[i], pattern[i + 1]);
  g.DashStart(start);
  return test::Drain(conv);
}

const std::vector<Cmd> kSegment = {{1, 0, 0}, {2, 10, 0}};

TEST(DashGenerator, PatternOnASegment) {
  // With dashes of 3 and gaps of 2, phase 0 draws 0..3 and 5..8, and the gap from 8 is cut at 10,
  // which leaves a lone move-to there. Phase 4 lies 1 into the gap, so 1 of it remains and the
  // first dash runs 1..4. The sign of the phase makes no difference to a single segment. Phase 5
  // sits at the very end of the gap, so the gap's remaining length of 0 gives a second move-to at
  // 0.
  struct Case {
    double start;
    std::vector<Cmd> want;
  } cases[] = {
      {0, {{1, 0, 0}, {2, 3, 0}, {1, 5, 0}, {2, 8, 0}, {1, 10, 0}}},
      {4, {{1, 0, 0}, {1, 1, 0}, {2, 4, 0}, {1, 6, 0}, {2, 9, 0}, {1, 10, 0}}},
      {-4, {{1, 0, 0}, {1, 1, 0}, {2, 4, 0}, {1, 6, 0}, {2, 9, 0}, {1, 10, 0}}},
      // Whole patterns of phase land where one whole pattern does.
      {5, {{1, 0, 0}, {1, 0, 0}, {2, 3, 0}, {1, 5, 0}, {2, 8, 0}, {1, 10, 0}}},
      {1e15, {{1, 0, 0}, {1, 0, 0}, {2, 3, 0}, {1, 5, 0}, {2, 8, 0}, {1, 10, 0}}},
      {1e15 + 4, {{1, 0, 0}, {1, 1, 0}, {2, 4, 0}, {1, 6, 0}, {2, 9, 0}, {1, 10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(Dash(kSegment, {3, 2}, c.start), c.want);
  }
}

TEST(DashGenerator, HugePhaseTakesNoLongerThanAShortOne) {
  DashGenerator g;
  // Stepping through this pattern entry by entry would take about 1e15 / 1e-12 = 1e27 steps, so
  // the phase has to be reduced by arithmetic. The time limit only tells these two apart and is
  // not a performance goal.
  g.AddDash(1e-12, 1e-12);
  const auto t0 = std::chrono::steady_clock::now();
  g.DashStart(1e15);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(100));
  // After the reduction the position must lie within the pattern: entry 0 or 1, and no further
  // into it than its length.
  EXPECT_LT(g.CurrentDash(), 2u);
  EXPECT_LE(g.CurrentDashStart(), 1e-12);
}

// Dots start at 0, 4 and 8, and the last gap is cut at 10. Both commands of a dash without length
// must come out, because a stroker draws nothing for a lone move-to, even with round caps.
TEST(DashGenerator, ZeroDashIsALineToTheSamePoint) {
  EXPECT_EQ(Dash(kSegment, {0, 4}, 0),
            (std::vector<Cmd>{{1, 0, 0}, {2, 0, 0}, {1, 4, 0}, {2, 4, 0}, {1, 8, 0}, {2, 8, 0}, {1, 10, 0}}));
}

TEST(DashGenerator, ClosedSquareWalksBackToTheFirstVertex) {
  const std::vector<Cmd> square = {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {0x4F, 0, 0}};
  const auto out = Dash(square, {7, 2}, 0);
  // This has to stop the test, since front() and back() of an empty vector are undefined.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), (Cmd{1, 0, 0}));
  EXPECT_EQ(out[1], (Cmd{2, 7, 0}));
  // 40 = 4 * 9 + 4: the last dash runs from 36 to the first vertex.
  EXPECT_EQ(out.back(), (Cmd{2, 0, 0}));
  // The closing side runs from (0, 10) down to (0, 0) and covers 30..40 of the perimeter, so
  // position 36 is 6 down that side, at (0, 4).
  EXPECT_EQ(out[out.size() - 2], (Cmd{1, 0, 4}));
  // With the phase 2 the walk starts inside a dash: its rest, 0..5.
  const auto across = Dash(square, {7, 2}, 2);
  EXPECT_EQ(across.front(), (Cmd{1, 0, 0}));
  EXPECT_EQ(across[1], (Cmd{2, 5, 0}));
}

TEST(DashGenerator, SubpathsRestartOrCarryOnThePattern) {
  const std::vector<Cmd> two = {{1, 0, 0}, {2, 4, 0}, {1, 0, 5}, {2, 4, 5}};
  // With phase 0 the second subpath begins a fresh dash at its own start.
  EXPECT_EQ(Dash(two, {3, 2}, 0),
            (std::vector<Cmd>{{1, 0, 0}, {2, 3, 0}, {1, 4, 0}, {1, 0, 5}, {2, 3, 5}, {1, 4, 5}}));
  // With a negative phase the pattern carries on. The first subpath starts 0.5 into the dash,
  // draws the remaining 2.5 and uses 1.5 of the gap by its end at 4. The second one therefore
  // begins with the last 0.5 of that gap and draws 0.5..3.5.
  EXPECT_EQ(Dash(two, {3, 2}, -0.5), (std::vector<Cmd>{{1, 0, 0},
                                                        {2, 2.5, 0},
                                                        {1, 4, 0},
                                                        {1, 0, 5},
                                                        {1, 0.5, 5},
                                                        {2, 3.5, 5},
                                                        {1, 4, 5}}));
}

TEST(DashGenerator, SeventeenthPairIsIgnored) {
  DashGenerator g;
  for (int i = 0; i < 16; ++i) g.AddDash(1, 2);
  g.AddDash(100, 100);
  // Sixteen pairs are 32 entries with a total of 16 * 3 = 48. The extra pair must leave the total
  // alone too, or it would no longer match the entries loaded.
  EXPECT_EQ(g.DashCount(), 32u);
  EXPECT_EQ(g.TotalDashLength(), 48);
}

// Not even the move-to is passed on when there is nothing to dash.
TEST(DashGenerator, NothingToDash) {
  EXPECT_TRUE(Dash({{1, 5, 5}}, {3, 2}, 0).empty());         // only a move-to
  EXPECT_TRUE(Dash(kSegment, {}, 0).empty());                // no pattern
  EXPECT_TRUE(Dash({{1, 0, 0}, {2, 1e-9, 0}}, {3, 2}, 0).empty());  // one distinct vertex
}

TEST(DashGenerator, PatternsThatCannotAdvanceDrawNothing) {
  // Each of these would keep the walk on one segment for ever.
  const std::vector<double> bad[] = {{0, 0}, {-1, -1}, {3, -5}, {kNaN, 1}, {-3, 1}};
  // No total here is above zero: 0, -2, -2, NaN and -2. A huge phase must not turn such a pattern
  // into one that draws.
  for (const auto& p : bad) {
    SCOPED_TRACE(p[0]);
    EXPECT_TRUE(Dash(kSegment, p, 0).empty());
    EXPECT_TRUE(Dash(kSegment, p, 1e15).empty());
  }
}

TEST(DashGenerator, SegmentsTooLongToMeasureDoNotStopTheWalk) {
  // The length of this segment overflows to infinity.
  const std::vector<Cmd> huge = {{1, -1e300, 0}, {2, 1e300, 0}, {2, 1e300, 5}};
  const auto out = Dash(huge, {3, 2}, 0);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.back().cmd, 0xDEADu);
  EXPECT_EQ(out[1], (Cmd{2, 1e300, 0}));  // the long segment in one piece
  EXPECT_EQ(out[2], (Cmd{2, 1e300, 3}));  // then dashes again
  // The short segment starts with a fresh dash up to 3, and its gap of 2 ends exactly at 5, which
  // leaves a move-to at the end point.
  EXPECT_EQ(out.back(), (Cmd{1, 1e300, 5}));
}

TEST(ConfigureDash, RefusesNegativeAndNonFiniteEntries) {
  struct Case {
    std::vector<double> dashes;
    bool round;
    DashSetup setup;
    std::vector<double> lengths;  // as loaded, when dashed
  } cases[] = {
      {{3, 2}, false, DashSetup::kDashed, {3, 2}},
      {{3}, false, DashSetup::kDashed, {3, 3}},
      {{1, 2, 3}, false, DashSetup::kDashed, {1, 2, 3, 1, 2, 3}},
      {{0, 2}, false, DashSetup::kDashed, {0.04, 2}},  // a hundredth of width 4
      {{0, 2}, true, DashSetup::kDashed, {0, 2}},
      {{2, 0}, false, DashSetup::kDashed, {2, 0}},
      {{0, 0}, false, DashSetup::kNothing, {}},
      {{}, false, DashSetup::kSolid, {}},
      {{3, -1}, false, DashSetup::kSolid, {}},
      {{-3, 5}, false, DashSetup::kSolid, {}},
      {{kNaN, 1}, false, DashSetup::kSolid, {}},
      {{kInf, 1}, false, DashSetup::kSolid, {}},
      {{1e308, 1e308}, false, DashSetup::kSolid, {}},  // the total overflows
  };
  // An odd number of entries is loaded twice, so that dashes and gaps still alternate: 1, 2, 3
  // becomes six entries. Entries are judged singly, so 3, -1 is refused although its total is 2. A
  // refused pattern and an empty one both mean a solid line, while one of zeros alone means that
  // nothing is drawn.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dashes));
    DashGenerator g;
    EXPECT_EQ(ConfigureDash(g, c.dashes.data(), UInt32(c.dashes.size()), 1e15, 4, c.round), c.setup);
    if (c.setup != DashSetup::kDashed) continue;
    // The counts must agree before the loop below indexes the expected lengths.
    ASSERT_EQ(g.DashCount(), c.lengths.size());
    for (UInt32 i = 0; i < g.DashCount(); ++i) EXPECT_EQ(g.Dash(i), c.lengths[i]);
  }
}

}  // namespace
