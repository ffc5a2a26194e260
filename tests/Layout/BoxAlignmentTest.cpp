#include "Layout/Util/BoxAlignment.h"

#include <climits>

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
