/*
 * Checks the integer arithmetic of box layout: merging, stacking and aligning extents, dividing an
 * area into columns, splitting a length in two, and deciding when a float's anchor moves or the
 * float is placed again. The geometry functions work on the small Extents type declared here,
 * through its outer and insets members. Sides are listed as left, up, right, down throughout.
 * Tables of cases run in loops, with SCOPED_TRACE naming the row that failed. Extreme Int32 values
 * appear among the inputs because results have to stay bounded and not wrap.
 */
#include "Layout/Util/BoxGeometry.h"

#include <climits>

#include <gtest/gtest.h>

#include "Layout/Util/FloatPlacement.h"

namespace zel {
namespace Layout {
namespace {

using namespace box_geometry;

// The shape the geometry works on: outer extents and insets by side.
struct Sides {
  // Indexed by the side constants: kLeft is 0, kUp 1, kRight 2 and kDown 3, which is the order the
  // literals below rely on.
  Int32 v[4] = {0, 0, 0, 0};
  Int32& Side(UInt8 d) { return v[d]; }
  Int32 Side(UInt8 d) const { return v[d]; }
};
struct Extents {
  Sides outer;
  Sides insets;
};

// Each list may hold at most four values, since they go straight into the arrays; a shorter list
// leaves the remaining sides at 0.
Extents Make(std::initializer_list<Int32> outer, std::initializer_list<Int32> insets) {
  Extents e;
  int i = 0;
  for (Int32 v : outer) e.outer.v[i++] = v;
  i = 0;
  for (Int32 v : insets) e.insets.v[i++] = v;
  return e;
}

// With positive insets the outer extent and the total are each maximised: 100 + 20 and 80 + 60
// give outer 100 and inset 140 - 100 = 40. A negative inset survives as it is and the positive one
// is folded into the outer extent: 100 + 20 = 120 with -10 left, or 200 + 10 = 210 with -5 left.
TEST(BoxGeometry, MergeSide) {
  static const struct {
    Int32 O, I, o, i, wantO, wantI;
  } kCases[] = {
      {100, 20, 80, 60, 100, 40},
      {100, 20, 80, -10, 120, -10},
      {100, -5, 200, 10, 210, -5},
      {0, 0, 50, 0, 50, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // saturates, no wrap
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.O << "," << c.I << " + " << c.o << "," << c.i);
    Extents e;
    e.outer.v[kDown] = c.O;
    e.insets.v[kDown] = c.I;
    MergeSide(e, kDown, c.o, c.i);
    EXPECT_EQ(e.outer.v[kDown], c.wantO);
    EXPECT_EQ(e.insets.v[kDown], c.wantI);
  }
}

TEST(BoxGeometry, StackMergeAndAlign) {
  Extents column = Make({10, 0, 10, 500}, {0, 0, 0, 30});
  const Extents child = Make({12, 0, 5, 200}, {0, 20, 3, 10});
  // Where the two meet, the insets overlap and only the larger counts: 500 + max(30, 20) + 0 + 200
  // = 730. The child's own lower inset, 10, becomes the column's.
  StackChild(column, kDown, child);
  EXPECT_EQ(column.outer.v[kDown], 730);
  EXPECT_EQ(column.insets.v[kDown], 10);
  EXPECT_EQ(column.outer.v[kLeft], 12);   // merged across
  EXPECT_EQ(column.outer.v[kRight], 10);
  EXPECT_EQ(column.insets.v[kRight], 0);  // 5 + 3 stays inside 10 + 0

  Extents area = Make({0, 0, 0, 0}, {0, 0, 0, 0});
  // The offset is added on the right and down sides and taken off on the left and up sides: right
  // 100 + 10 = 110, up 10 + 50 = 60. Left would be 10 - 100 and down 10 - 50, and neither goes
  // below the 0 already there.
  MergeChildAt(area, Make({10, 10, 10, 10}, {0, 0, 0, 0}), 100, -50);
  EXPECT_EQ(area.outer.v[kRight], 110);
  EXPECT_EQ(area.outer.v[kLeft], 0);
  EXPECT_EQ(area.outer.v[kUp], 60);
  EXPECT_EQ(area.outer.v[kDown], 0);

  // Free space 10: centred start + 5, whatever the kind.
  const Extents container = Make({0, 0, 110, 0}, {0, 0, 0, 0});
  const Extents box = Make({0, 0, 100, 0}, {0, 0, 0, 0});
  EXPECT_EQ(AlignedOffset(container, kRight, box, 3), 5);
  EXPECT_EQ(AlignedOffset(container, kRight, box, 1), 5);
  // Negative free space: kind 1 keeps the start, kind 3 takes all of it.
  const Extents wide = Make({0, 0, 120, 0}, {0, 0, 0, 0});
  EXPECT_EQ(AlignedOffset(container, kRight, wide, 1), 0);
  EXPECT_EQ(AlignedOffset(container, kRight, wide, 3), -10);
  // Kind 2 splits the shortage evenly: (110 - 120) / 2 = -5.
  EXPECT_EQ(AlignedOffset(container, kRight, wide, 2), -5);

  // On either side the larger of the two insets counts: max(10, 40) on the right and max(20, 5) on
  // the left. The box itself takes 30 + 70 = 100, which leaves 840.
  EXPECT_EQ(FreeSpace(Make({0, 0, 1000, 0}, {20, 0, 10, 0}), kRight, Make({30, 0, 70, 0}, {5, 0, 40, 0})),
            1000 - 40 - 20 - 100);
}

// Two columns get (1000 - 40) / 2 = 480 each, and the second starts at 480 + 40 = 520. Three
// columns would get 920 / 3, a little under 307, but the width is 308; three of those and two gaps
// make 1004, so the last column's right extent is cut back to 1000. The left extent is the move
// negated.
TEST(BoxGeometry, ColumnsShareTheArea) {
  static const struct {
    Int32 n, k, gap;
    Int32 move, width;
    Int32 left, right;  // column extents left of and right of the pen
  } kCases[] = {
      {2, 0, 40, 0, 480, 0, 480},
      {2, 1, 40, 520, 480, -520, 1000},
      {3, 0, 40, 0, 308, 0, 308},
      {3, 1, 40, 348, 308, -348, 656},
      {3, 2, 40, 696, 308, -696, 1000},  // the last column takes the extra -4
      {3, 3, 40, 1000, 0, -1000, 1000},  // past the last column
  };
  const Extents area = Make({0, 0, 1000, 0}, {0, 0, 0, 0});
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.n << " columns, column " << c.k);
    Extents out;
    const ColumnPlacement r = PlaceColumn(area, out, c.n, c.k, c.gap, kRight);
    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.move, c.move);
    // Column 3 of 3 lies past the end, so its width is not compared, only its move and extents.
    if (c.k < c.n) {
      EXPECT_EQ(r.width, c.width);
    }
    EXPECT_EQ(out.outer.v[kLeft], c.left);
    EXPECT_EQ(out.outer.v[kRight], c.right);
  }
  Extents out;
  // A count of one means there is nothing to divide, and the result says so with placed false.
  EXPECT_FALSE(PlaceColumn(area, out, 1, 0, 40, kRight).placed);
  // Leftwards columns move the pen backwards.
  EXPECT_EQ(PlaceColumn(Make({1000, 0, 0, 0}, {0, 0, 0, 0}), out, 2, 1, 40, kLeft).move, -520);
  // Hostile counts stay bounded.
  for (Int32 n : {INT_MAX, 1 << 30}) {
    // Column times gap goes far beyond 32 bits here, so the checks ask only for a placed column
    // whose width is not negative.
    for (Int32 k : {0, n - 1, INT_MAX}) {
      const ColumnPlacement r = PlaceColumn(area, out, n, k, INT_MAX, kRight);
      EXPECT_TRUE(r.placed);
      EXPECT_GE(r.width, 0);
    }
  }
  const Extents huge = Make({INT_MAX, 0, INT_MAX, 0}, {INT_MAX, 0, INT_MAX, 0});
  const ColumnPlacement h = PlaceColumn(huge, out, 3, 2, INT_MIN, kRight);
  EXPECT_TRUE(h.placed);
}

TEST(BoxGeometry, CombineChildExtentByMode) {
  const Extents child = Make({0, 10, 0, 40}, {0, 5, 0, 7});
  Extents g = Make({0, 0, 0, 30}, {0, 0, 0, 2});
  CombineChildExtent(g, kDown, child, 2, false);
  EXPECT_EQ(g.outer.v[kDown], 62);  // max(30, 10 + 40 + 5 + 7)

  Extents empty;
  // With the last argument true the group takes over the child's sides: up 10 and the lower inset
  // 7.
  CombineChildExtent(empty, kDown, child, 6, true);
  EXPECT_EQ(empty.outer.v[kUp], 10);
  EXPECT_EQ(empty.insets.v[kDown], 7);

  Extents stacked = Make({0, 0, 0, 30}, {0, 0, 0, 2});
  // Mode 0 puts the child below what is there, with the touching insets overlapping: max(2, 5) = 5
  // is the last term of the sum.
  CombineChildExtent(stacked, kDown, child, 0, false);
  EXPECT_EQ(stacked.outer.v[kDown], 30 + 10 + 40 + 5);
  EXPECT_EQ(stacked.insets.v[kDown], 7);
}

// Kinds 2 and 6 halve the value and give the odd unit to the second part, 7 becoming 3 and 4. Kind
// 6 keeps the sign, while 1 and 2 work on the magnitude. The magnitude of INT_MIN does not fit in
// an Int32: whole it saturates to INT_MAX, halved it is exactly 1073741824.
TEST(BoxGeometry, AxisSplit) {
  static const struct {
    Int32 v;
    UInt8 a;
    Int32 before, after;
  } kCases[] = {{7, 2, 3, 4},  {7, 6, 3, 4},  {-7, 6, -3, -4}, {7, 1, 7, 0},   {7, 3, 0, 7},
                {-7, 2, 3, 4}, {-7, 1, 7, 0}, {7, 0, 0, 7},    {INT_MIN, 2, 1073741824, 1073741824},
                {INT_MIN, 1, INT_MAX, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.v << " by " << int(c.a));
    const AxisSplitResult r = AxisSplit(c.v, c.a);
    EXPECT_EQ(r.before, c.before);
    EXPECT_EQ(r.after, c.after);
  }
}

TEST(FloatPlacement, AnchorMovesOnlyForGoodScores) {
  // The content runs from 1000 down to 1000 + 4000 = 5000, which are the bounds the rows below are
  // measured against.
  const IntRect content{0, 1000, 5000, 4000};
  FloatAnchorSettings f;
  f.kind = 2;
  f.wrap_mode = 7;
  f.answer = 3;
  static const struct {
    Int32 score;
    Int32 request_y, request_h;
    UInt8 answer;
    Int32 anchor_after;
  } kCases[] = {
      {15, 4500, 1000, 3, 100 - 500},  // ends 500 beyond R: moves up 500
      {14, 4500, 1000, 0, 100},        // score below 15: unchanged
      {100, 2000, 1000, 3, 100},       // fits already: difference 0
      {100, 500, 100, 3, 600},         // starts above R: down to its top
      {100, 500, 5000, 0, 100},        // starts above and ends beyond
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "score " << c.score << " at " << c.request_y);
    Int32 anchor = 100;
    // The callback supplies the row's score and checks that it is asked with kind -3. For the
    // first row the request ends at 4500 + 1000 = 5500, so the anchor goes from 100 to -400.
    const UInt8 got = AdjustAnchor(f, content, IntRect{0, c.request_y, 100, c.request_h}, anchor,
                                   [&](Int32 kind, const IntRect&) { EXPECT_EQ(kind, -3); return c.score; });
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(anchor, c.anchor_after);
  }
  // Either the 0x400 flag or wrap mode 1 is enough to keep the anchor in place, even with a score
  // of 99 that would otherwise move it.
  FloatAnchorSettings locked = f;
  locked.flags = 0x400;
  Int32 anchor = 100;
  EXPECT_EQ(AdjustAnchor(locked, content, IntRect{0, 4500, 100, 1000}, anchor, [](Int32, const IntRect&) { return 99; }), 0);
  FloatAnchorSettings other = f;
  other.wrap_mode = 1;
  EXPECT_EQ(AdjustAnchor(other, content, IntRect{0, 4500, 100, 1000}, anchor, [](Int32, const IntRect&) { return 99; }), 0);
  EXPECT_EQ(anchor, 100);
}

TEST(FloatPlacement, NeedsReplacement) {
  FloatAnchorSettings f;
  const IntRect r{1000, 1000, 2000, 2000};
  // A first argument of true settles the answer: the same values with false on the next line do
  // ask for a new placement.
  EXPECT_FALSE(NeedsReplacement(true, f, r, 100, 100, 0, 0));
  EXPECT_TRUE(NeedsReplacement(false, f, r, 100, 100, 0, 0));        // 8 pt and more apart
  EXPECT_FALSE(NeedsReplacement(false, f, r, 100, 100, 700, 0));     // 100 + 700 + 320 >= 1000
  EXPECT_TRUE(NeedsReplacement(false, f, r, 100, 100, 3400, 0));     // right of R by more than 8 pt
  f.kind = 4;
  // For kind 4 the two calls after this one change one value each. Moving 900 to 1100 crosses the
  // rectangle's top at 1000, and reducing 2500 to 1500 drops below its width of 2000; either
  // change turns the answer to false.
  EXPECT_TRUE(NeedsReplacement(false, f, r, 2500, 2500, 1000, 900));
  EXPECT_FALSE(NeedsReplacement(false, f, r, 2500, 2500, 1000, 1100));
  EXPECT_FALSE(NeedsReplacement(false, f, r, 1500, 2500, 1000, 900));
  // INT_MAX plus INT_MAX must not wrap to a negative edge and so ask for a new placement.
  EXPECT_FALSE(NeedsReplacement(false, f, IntRect{INT_MAX, 0, INT_MAX, 0}, INT_MAX, 0, INT_MAX, 0));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
