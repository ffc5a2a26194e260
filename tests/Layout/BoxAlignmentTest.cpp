#include "Layout/Util/BoxAlignment.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

TEST(BoxAlignment, CollapseTakesTheLargerOrTheSum) {
  static const struct {
    Int32 g, h, want;
  } kCases[] = {{10, 4, 10}, {4, 10, 10}, {10, -4, 6}, {-4, -6, -10}, {0, 0, 0}, {INT_MAX, INT_MAX, INT_MAX},
                {INT_MIN, -1, INT_MIN}};
  for (const auto& c : kCases) EXPECT_EQ(CollapseMargins(c.g, c.h), c.want) << c.g << "," << c.h;
}

TEST(BoxAlignment, GroupChildKinds) {
  // Align towards 0 (left): o = 2 (right).
  const SideValues A{0, 0, 30, 0};  // the box extends 30 to the right of its origin
  static const struct {
    const char* name;
    Int32 kind;
    Int32 pending, margin;
    GroupChildAlignment want;
  } kCases[] = {
      // d = CollapseMargins(10, 4) + 30 - 0 = 40; pre-move d x sign(-1).
      {"start, larger margin", 1, 10, 4, {-40, 40, 0}},
      {"start, negative margin adds", 1, 10, -4, {-36, 36, 0}},
      {"other kinds still place at 0", 7, 10, 4, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BoxStepContext ctx;
    ctx.M[2] = c.pending;
    SideValues B{};
    B[2] = c.margin;
    const GroupChildAlignment g = AlignGroupChild(c.kind, 0, ctx, A, B);
    EXPECT_EQ(g.pre_move, c.want.pre_move);
    EXPECT_EQ(g.post_move, c.want.post_move);
    EXPECT_EQ(g.running_delta, c.want.running_delta);
  }
}

// A group places its children across and down by its series placement:
// start and end at the begin or the end of the room, centred in the
// middle (no fallback for a child larger than the room); baseline, none
// and other values leave the child where it is.
TEST(BoxAlignment, GroupChildrenFollowTheSeriesPlacement) {
  constexpr UInt32 kLeftDir = 0, kRightDir = 2, kDownDir = 3;
  struct Case {
    const char* name;
    Int32 kind;
    UInt32 d;
    Int32 room, width, pending_before, margin_before, margin_after;
    GroupChildAlignment want;  // pre-move (times the sign), post-move; no running offset
  };
  const Case cases[] = {
      {"start after its margin", 1, kRightDir, 1000, 200, 0, 100, 0, {100, -100, 0}},
      {"start, margins collapse", 1, kRightDir, 1000, 200, 60, 100, 0, {100, -100, 0}},
      {"start, a negative margin adds", 1, kRightDir, 1000, 200, -30, 100, 0, {70, -70, 0}},
      {"centred", 2, kRightDir, 1000, 200, 0, 0, 0, {400, -400, 0}},
      {"centred, too large: no fallback", 2, kRightDir, 1000, 1200, 0, 0, 0, {-100, 100, 0}},
      {"end", 4, kRightDir, 1000, 200, 0, 0, 0, {800, -800, 0}},
      {"end before its margin", 4, kRightDir, 1000, 200, 0, 0, 50, {750, -750, 0}},
      {"end down", 4, kDownDir, 1000, 200, 0, 0, 0, {800, -800, 0}},
      {"end towards the left", 4, kLeftDir, 1000, 200, 0, 0, 0, {-800, 800, 0}},
      {"baseline", 3, kRightDir, 1000, 200, 0, 100, 0, {0, 0, 0}},
      {"none", 6, kRightDir, 1000, 200, 0, 100, 0, {0, 0, 0}},
      {"invalid", 0, kRightDir, 1000, 200, 0, 100, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UInt32 o = OppositeDirection(c.d);
    BoxStepContext ctx;
    ctx.R[c.d] = c.room;
    ctx.M[o] = c.pending_before;
    SideValues A{};
    A[c.d] = c.width;
    SideValues B{};
    B[o] = c.margin_before;
    B[c.d] = c.margin_after;
    const GroupChildAlignment g = AlignGroupChild(c.kind, c.d, ctx, A, B);
    EXPECT_EQ(g.pre_move, c.want.pre_move);
    EXPECT_EQ(g.post_move, c.want.post_move);
    EXPECT_EQ(g.running_delta, c.want.running_delta);
  }
}

TEST(BoxAlignment, StepPastMovesTheContext) {
  BoxStepContext ctx;
  ctx.R = {0, 0, 100, 500};
  ctx.M = {0, 20, 0, 0};
  const SideValues A{0, 0, 0, 50};  // 50 down
  const SideValues B{0, 5, 0, 8};
  // Stepping down (3): o = 1; f = CollapseMargins(20, 5) + 0 - 0 = 20.
  const GroupChildAlignment g = AlignGroupChild(5, 3, ctx, A, B);
  EXPECT_EQ(g.pre_move, 20);
  EXPECT_EQ(g.post_move, 50);
  EXPECT_EQ(g.running_delta, 70);
  EXPECT_EQ(ctx.y, 70);
  EXPECT_EQ(ctx.R[3], 430);
  EXPECT_EQ(ctx.M[1], 8);
  EXPECT_EQ(ctx.R[1], 0);
}

// Stepping past a placed child: its leading margin collapses with the one
// owed, the room behind it and the origin move on by offset and extent,
// and its trailing margin is owed to the next sibling.
TEST(BoxAlignment, AdvancePastAChild) {
  constexpr UInt32 kRightDir = 2, kDownDir = 3;
  struct Case {
    const char* name;
    UInt32 d;
    Int32 room_before, room_after, owed, margin_before, margin_after, extent_before, extent_after;
    AdvanceResult want;
    Int32 room_left, x, y;
  };
  const Case cases[] = {
      // Margins 8 (owed) and 5 collapse to 8; 8 + 100 = 108.
      {"down after a sibling", kDownDir, 0, 1000, 8, 5, 12, 0, 100, {8, 100}, 892, 0, 108},
      {"down, a negative margin adds", kDownDir, 0, 1000, 8, -5, 0, 0, 100, {3, 100}, 897, 0, 103},
      // Room already before the origin counts against the offset.
      {"down with room above", kDownDir, 30, 1000, 0, 0, 0, 10, 100, {-20, 100}, 920, 0, 80},
      {"right", kRightDir, 0, 500, 0, 40, 7, 0, 60, {40, 60}, 400, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UInt32 o = OppositeDirection(c.d);
    BoxStepContext ctx;
    ctx.R[o] = c.room_before;
    ctx.R[c.d] = c.room_after;
    ctx.M[o] = c.owed;
    SideValues H{}, B{};
    H[o] = c.extent_before;
    H[c.d] = c.extent_after;
    B[o] = c.margin_before;
    B[c.d] = c.margin_after;
    const AdvanceResult r = AdvancePast(ctx, c.d, H, B);
    EXPECT_EQ(r.offset, c.want.offset);
    EXPECT_EQ(r.trailing, c.want.trailing);
    EXPECT_EQ(ctx.R[c.d], c.room_left);
    EXPECT_EQ(ctx.R[o], 0);
    EXPECT_EQ(ctx.M[o], c.margin_after);
    EXPECT_EQ(ctx.x, c.x);
    EXPECT_EQ(ctx.y, c.y);
  }
  // A child context copies everything one level deeper.
  BoxStepContext parent;
  parent.R[3] = 77;
  parent.axis_state[1] = 0x200;
  parent.depth = 4;
  const BoxStepContext child = parent.Child();
  EXPECT_EQ(child.R[3], 77);
  EXPECT_EQ(child.axis_state[1], 0x200u);
  EXPECT_EQ(child.depth, 5);
}

// The fit test: the room towards d less the margin owed there, and less
// the reserve when d is the flow direction; a child with no extent on the
// axis fits whatever is left; the offset is answered either way.
TEST(BoxAlignment, FitsInDirectionHoldsTheReserveInTheFlowOnly) {
  constexpr UInt32 kRightDir = 2, kDownDir = 3;
  struct Case {
    const char* name;
    UInt32 d;
    Int32 room, owed_after, reserve, extent, margin_before;
    bool fits;
    Int32 offset;
  };
  const Case cases[] = {
      {"exactly fills", kDownDir, 1000, 0, 0, 1000, 0, true, 0},
      {"one unit too tall", kDownDir, 1000, 0, 0, 1001, 0, false, 0},
      {"margin before counts", kDownDir, 1000, 0, 0, 990, 20, false, 20},
      {"margin owed after counts", kDownDir, 1000, 30, 0, 980, 0, false, 0},
      {"reserve held in the flow", kDownDir, 1000, 0, 200, 900, 0, false, 0},
      {"reserve leaves room", kDownDir, 1000, 0, 200, 800, 0, true, 0},
      {"no reserve across", kRightDir, 1000, 0, 200, 900, 0, true, 0},
      {"no extent always fits", kDownDir, -50, 0, 200, 0, 10, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxStepContext ctx;
    ctx.R[c.d] = c.room;
    ctx.M[c.d] = c.owed_after;
    SideValues H{}, B{};
    H[c.d] = c.extent;
    B[OppositeDirection(c.d)] = c.margin_before;
    const DirectionFit fit = FitsInDirection(ctx, c.d, H, B, c.reserve);
    EXPECT_EQ(fit.fits, c.fits);
    EXPECT_EQ(fit.offset, c.offset);
  }
}

TEST(BoxAlignment, CentringAndEnd) {
  BoxStepContext ctx;
  ctx.R = {0, 0, 200, 0};
  const SideValues A{0, 0, 50, 0};
  const SideValues B{};
  // Towards 2 (right): o = 0; c = 200 + 0 - 0 - 50 = 150, b = 0, p = 75.
  EXPECT_EQ(CentreOffset(ctx.R, ctx.M, A, B, 2, 2), 75);
  // A box wider than the room: mode 1 keeps the start, 3 the end.
  const SideValues wide{0, 0, 300, 0};
  EXPECT_EQ(CentreOffset(ctx.R, ctx.M, wide, B, 2, 1), 0);
  EXPECT_EQ(CentreOffset(ctx.R, ctx.M, wide, B, 2, 3), -100);
  EXPECT_EQ(CentreOffset(ctx.R, ctx.M, wide, B, 2, 2), -50);
  const GroupChildAlignment end = AlignGroupChild(4, 2, ctx, A, B);
  // c = CollapseMargins(0, 0) + 50 - 200 = -150: the box ends at the right edge.
  EXPECT_EQ(end.pre_move, 150);
  EXPECT_EQ(end.post_move, -150);
  EXPECT_EQ(end.running_delta, 0);
}

TEST(BoxAlignment, NextBoundaryTakesTheNextEdgeAndStepsPastOneItStandsOn) {
  const std::vector<Int32> edges{100, 250, 400};
  static const struct {
    Int32 origin;
    Int64 p;
    double resolution;
    bool found;
    Int64 want;
  } kCases[] = {
      {0, 0, 0.1, true, 100},
      {0, 101, 0.1, true, 250},
      {0, 250, 0.1, true, 261},   // on an edge: ceil(1.1 / 0.1) = 11 further
      {50, 200, 0.1, true, 211},  // the same edge, from another origin
      {0, 250, 0.3, true, 254},   // ceil(3.67)
      {0, 250, -0.1, true, 239},  // the step takes the sign of 1.1 / r
      {0, 250, 0.0, true, 250 + 2147483647LL},
      {0, 401, 0.1, false, 401},
  };
  for (const auto& c : kCases) {
    Int64 p = c.p;
    EXPECT_EQ(NextBoundary(edges, c.resolution, c.origin, p), c.found) << c.origin << "," << c.p;
    EXPECT_EQ(p, c.want) << c.origin << "," << c.p << " at " << c.resolution;
  }
  Int64 p = 5;
  EXPECT_FALSE(NextBoundary({}, 0.1, 0, p));
  EXPECT_EQ(p, 5);
}

TEST(BoxAlignment, NeighbourCells) {
  const GridPosition cell{0, 3};
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, false, 0), (GridPosition{-1, 3}));
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, true, 0), (GridPosition{1, 3}));
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, false, 2), (GridPosition{2, 3}));
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, true, 2), (GridPosition{-1, 3}));
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, false, 1), (GridPosition{0, 2}));
  EXPECT_EQ(NeighbourCellPosition(cell, 5, 2, 1, false, 3), (GridPosition{0, 5}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
