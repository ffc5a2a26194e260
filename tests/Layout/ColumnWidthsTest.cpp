// Column width rules: distribution with carried rounding, growing and
// shrinking runs, span order, preferred widths and the width cache.
#include "Layout/FlowDocument/impl/ColumnWidths.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

using W = std::vector<Int32>;

TEST(ColumnWidths, Distribute) {
  static const struct {
    W before;
    UInt32 first, count;
    Int32 target;
    Int64 current;
    ColumnLocks locks;
    W after;
  } kCases[] = {
      {{0, 0, 0}, 0, 3, 100, 0, {}, {33, 34, 33}},
      {{10, 20, 30}, 0, 3, 90, 60, {}, {15, 30, 45}},
      {{0, 0, 0, 0}, 0, 4, 10, 0, {}, {2, 2, 2, 2}},  // sum 8: halves to even, carry away from zero
      {{5, 0, 0, 5}, 1, 2, 10, 0, {}, {5, 5, 5, 5}},
      {{1, 1, 1}, 0, 3, 7, 0, {0, 1, 0}, {2, 1, 3}},  // the locked column still counts in the share
      {{10, 10}, 0, 0, 50, 0, {}, {10, 10}},
      {{0, 0}, 0, 2, -3, 0, {}, {-2, -1}},
      {{4, 4}, 0, 9, 8, 0, {}, {1, 1}},  // a run past the end stops at the last column
  };
  for (const auto& c : kCases) {
    W w = c.before;
    DistributeWidth(c.first, c.count, c.target, c.current, c.locks, w);
    EXPECT_EQ(w, c.after) << c.target << "/" << c.count;
  }
}

TEST(ColumnWidths, Grow) {
  W same = {10, 20};
  GrowColumnsToWidth(0, 2, 30, {}, same);
  EXPECT_EQ(same, (W{10, 20}));
  W locked_all = {10, 30};
  GrowColumnsToWidth(0, 2, 80, {1, 1}, locked_all);
  EXPECT_EQ(locked_all, (W{20, 60}));
  W auto_first = {10, 30};
  GrowColumnsToWidth(0, 2, 80, {0, 1}, auto_first);
  EXPECT_EQ(auto_first, (W{50, 30}));
}

TEST(ColumnWidths, Shrink) {
  static const struct {
    Int32 t1, t2;
    W after;
  } kCases[] = {
      {0, 4000, {1000, 2000, 1000}},
      {0, 3000, {1000, 1000, 1000}},
      {0, 2200, {880, 880, 440}},
      {0, 9000, {3000, 2000, 1000}},
      {5000, 2200, {880, 880, 440}},
  };
  for (const auto& c : kCases) {
    W w = {3000, 2000, 1000};
    ShrinkColumnsToWidth(c.t1, c.t2, {1000, 1000, 500}, {0, 2, 1}, {}, w);
    EXPECT_EQ(w, c.after) << c.t1 << "/" << c.t2;
  }
  // A spanning cell's minimum holds back the columns it covers.
  W spanned = {3000, 3000};
  ShrinkColumnsToWidth(0, 2000, {0, 0}, {0, 0}, {{0, 2, 5000}}, spanned);
  EXPECT_EQ(spanned, (W{1000, 1000}));
  W held = {3000, 3000};
  ShrinkColumnsToWidth(4000, 0, {0, 0}, {0, 0}, {{0, 2, 5000}}, held);
  EXPECT_EQ(held, (W{2500, 2500}));
}

TEST(ColumnWidths, SpanOrder) {
  std::vector<SpanWidthEntry> entries = {{3, 0, 2, {}}, {1, 1, 1, {}}, {0, 0, 3, {}}, {0, 1, 1, {}}};
  std::sort(entries.begin(), entries.end(), CompareSpanEntries);
  EXPECT_EQ(entries[0].row, 0u);
  EXPECT_EQ(entries[0].first, 1u);
  EXPECT_EQ(entries[1].row, 1u);
  EXPECT_EQ(entries[2].row, 3u);
  EXPECT_EQ(entries[3].span, 3u);
}

TEST(ColumnWidths, PreferredWidth) {
  static const struct {
    ColumnWidthRecord record;
    UInt32 state;
    Int32 expected;
  } kCases[] = {
      {{1, 50}, 0, 10000}, {{1, 50}, 0x800000, 20000}, {{2, 100}, 0, 4000}, {{0, 100}, 0, 0}, {{7, 1}, 0, 0},
      {{2, 1e300}, 0, INT32_MAX},
  };
  for (const auto& c : kCases) EXPECT_EQ(PreferredTableWidth(20000, c.record, c.state), c.expected);
}

TEST(ColumnWidths, CacheKeepsMeasuringPassesOnly) {
  ColumnWidthCache cache;
  W out;
  cache.AfterComputation(3, 24000, 0x400000, 0, {100, 200});
  EXPECT_TRUE(cache.Load(3, 24000, 0x400000, 0, out));
  EXPECT_EQ(out, (W{100, 200}));
  EXPECT_FALSE(cache.Load(3, 24000, 0x400001, 0, out));
  EXPECT_FALSE(cache.Load(4, 24000, 0x400000, 0, out));
  cache.AfterComputation(4, 24000, 0x400000, 0, {1});
  cache.AfterComputation(3, 24000, 0, 0, {7});  // not measuring: the table's entries go
  EXPECT_FALSE(cache.Load(3, 24000, 0x400000, 0, out));
  EXPECT_TRUE(cache.Load(4, 24000, 0x400000, 0, out));
  EXPECT_EQ(cache.Size(), 1u);
}

TEST(ColumnWidths, TableFrameAgainstTheRoomLeft) {
  // Spacing 1000 units: the empty frame is 2000 each way.
  static const struct {
    Int32 spacing, inset, across, down;
    bool forced, test_across;
    bool fits, oversize;
    Int32 shortfall_down;
  } kCases[] = {
      {1000, 0, 20000, 5000, false, true, true, false, -3000},
      {1000, 0, 20000, 1990, false, true, true, true, 10},     // 0.5 % over: oversize
      {1000, 0, 20000, 1980, false, true, false, false, 20},   // 1 %: does not fit
      {1000, 0, 20000, 1000, true, true, true, true, 1000},    // forced: oversize
      {1000, 500, 2400, 5000, false, true, false, false, -3000},  // 100 over 2500 across
      {1000, 500, 2400, 5000, false, false, true, false, -3000},  // across not tested
      {1000, 500, 2490, 5000, false, true, true, true, -3000},    // 10 over 2500 across
      {1000, -500, 1480, 5000, false, true, true, true, -3000},   // 20 over 2500: the inset's size counts
      {0, 0, 0, 0, false, true, true, false, 0},               // no frame: always fits
  };
  for (const auto& c : kCases) {
    const TableFrameCheck f =
        CheckTableFrame(c.spacing, c.inset, c.across, c.down, c.forced, c.forced, c.test_across, true);
    EXPECT_EQ(f.fits, c.fits) << c.down << " " << c.across;
    EXPECT_EQ(f.placed_oversize, c.oversize) << c.down << " " << c.across;
    EXPECT_EQ(f.shortfall[1], c.shortfall_down);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
