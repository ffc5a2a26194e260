/*
 * Checks the box geometry helpers on plain values, with no document or pagination behind them.
 * Each test fills a settings object and a result or a set of extents, calls one helper and reads
 * back what it changed in place. The tests share no state, but calls within a test can depend on
 * what earlier ones left in the same objects.
 */
#include "Layout/Util/LaidOutBoxGeometry.h"

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// The four values are indexed by the direction constants kLeft, kUp, kRight and kDown, so an index
// must stay below 4.
struct Sides {
  Int32 v[4] = {0, 0, 0, 0};
  Int32& Side(UInt8 d) { return v[d]; }
  Int32 Side(UInt8 d) const { return v[d]; }
};
// The helpers accept this type although it is local to the test, so they work on its member names:
// renaming one can stop them compiling.
struct Extents {
  Sides outer;
  Sides insets;
};

TEST(LaidOutBoxGeometry, ExpandFlags) {
  static const struct {
    UInt8 h, v;
    UInt32 flags, second;
    UInt32 expected;
  } kCases[] = {{5, 7, 0x10, 0x10, 257}, {1, 9, 0x10, 0x10, 256}, {7, 1, 0x10, 0x10, 1},
                {9, 5, 0x0, 0x0, 0},     {1, 1, 0x10, 0x10, 0}};
  // Horizontal growth gives bit 1 and vertical growth bit 256, so 5 and 7 together give 257.
  // Scalability 1 adds no bit, and without the 0x10 flags even 9 and 5 give 0.
  for (const auto& c : kCases) {
    LaidOutBoxSettings box;
    box.scalability_h = c.h;
    box.scalability_v = c.v;
    PlacementResult r;
    r.flags = c.flags;
    r.second_flags = c.second;
    // The casts print the UInt8 values as numbers, not characters.
    EXPECT_EQ(ExpandFlags(box, r), c.expected) << int(c.h) << "," << int(c.v);
  }
}

TEST(LaidOutBoxGeometry, PassResultFlags) {
  LaidOutBoxSettings box;
  box.offset_x = 10;
  box.scalability_v = 1;
  box.flags = 0x1 | 0x8;
  PlacementResult child{5, 6, 0x201, 0x201};
  PlacementResult r;
  r.flags = 0x100;
  PassResultFlags(box, child, r);
  EXPECT_EQ(r.x, 15);
  EXPECT_EQ(r.y, 6);
  // The terms overlap in bit 0x1, so the value is 0x209. Neither the child nor the earlier result
  // holds 0x8; it comes from the box.
  EXPECT_EQ(r.flags, 0x1u | 0x200u | 0x9u);  // 0x300 added, 0x100 removed by box flag 0x1
  EXPECT_EQ(r.second_flags, 0x1u | 0x200u | 0x9u);

  box.flags = 0x10;  // stops after the position
  PlacementResult untouched;
  PassResultFlags(box, child, untouched);
  EXPECT_EQ(untouched.flags, 0u);
  EXPECT_EQ(untouched.x, 15);
}

TEST(LaidOutBoxGeometry, TransformExtents) {
  Extents e;
  e.outer.v[kLeft] = 10;
  e.outer.v[kUp] = 20;
  e.outer.v[kRight] = 30;
  e.outer.v[kDown] = 40;
  // Each extent moves on one side: left to up, up to right, right to down, down to left. Four
  // different values make a wrong side show.
  TransformExtents(Common::Matrix2D(0, 1, -1, 0, 0, 0), e);  // a quarter turn
  EXPECT_EQ(e.outer.v[kLeft], 40);
  EXPECT_EQ(e.outer.v[kUp], 10);
  EXPECT_EQ(e.outer.v[kRight], 20);
  EXPECT_EQ(e.outer.v[kDown], 30);
  Extents huge;
  huge.outer.v[kRight] = 1000;
  // 1000 times 1e30 is far beyond Int32, so the result must be clamped; converting it directly
  // would be undefined.
  TransformExtents(Common::Matrix2D(1e30, 0, 0, 1, 0, 0), huge);
  EXPECT_EQ(huge.outer.v[kRight], INT32_MAX);
}

TEST(LaidOutBoxGeometry, FitContentBlockByGravity) {
  static const struct {
    UInt8 scalability, gravity;
    UInt32 p_flags;
    Int32 left, right;
  } kCases[] = {
      {7, 2, 0, 20 + 50, 30 + 50},  // room 100 split in halves
      {7, 1, 0, 120, 30},           // all to the near side
      {7, 0, 0, 20, 130},           // all to the far side
      {7, 6, 0, 20 + 60, 30 + 90},  // the padded extents added
      {5, 2, 0, 20, 30},            // no excess: unchanged
      {1, 2, 0, 20, 30},            // fixed size: unchanged
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.scalability) << "/" << int(c.gravity));
    LaidOutBoxSettings box;
    box.scalability_h = c.scalability;
    box.gravity_h = c.gravity;
    // The room is padding 10 plus 50 plus 90, which is 150; the block takes 20 plus 30, leaving
    // the excess of 100 that the rows share out.
    box.inner_padding[kLeft] = 10;
    Extents p;
    p.outer.v[kLeft] = 50;
    p.outer.v[kRight] = 90;
    Extents block;
    block.outer.v[kLeft] = 20;
    block.outer.v[kRight] = 30;
    UInt32 flags = 0;
    FitContentBlock(box, p, 0x5, block, flags);
    EXPECT_EQ(flags, 0x1u);
    EXPECT_EQ(block.outer.v[kLeft], c.left);
    EXPECT_EQ(block.outer.v[kRight], c.right);
  }
  // Shrinking by the excess, unless the placement has flag 0x1000.
  LaidOutBoxSettings box;
  box.scalability_v = 5;
  box.gravity_v = 2;
  Extents p;
  p.outer.v[kDown] = 100;
  Extents block;
  block.outer.v[kUp] = 100;
  block.outer.v[kDown] = 100;
  UInt32 flags = 0;
  // The helper changes the block in place, so the copy lets both calls start from 100 and 100.
  // Their sum exceeds the 100 available by 100, and gravity 2 takes 50 from each side.
  Extents kept = block;
  FitContentBlock(box, p, 0x1000, kept, flags);
  EXPECT_EQ(kept.outer.v[kDown], 100);
  FitContentBlock(box, p, 0, block, flags);
  EXPECT_EQ(block.outer.v[kUp], 50);
  EXPECT_EQ(block.outer.v[kDown], 50);
}

TEST(LaidOutBoxGeometry, DropSavedExtents) {
  LaidOutBoxSettings box;
  box.width = 100;
  box.height = 100;
  box.flag_byte = 0x4;
  auto saved = std::make_unique<Extents>();
  // 40 plus 10 fits in the width of 100, so the marked box lets the extents go and the pointer
  // becomes null.
  saved->outer.v[kLeft] = 40;
  saved->insets.v[kRight] = 10;
  DropSavedExtents(box, saved);
  EXPECT_EQ(saved, nullptr);

  saved = std::make_unique<Extents>();
  saved->outer.v[kUp] = -1;
  DropSavedExtents(box, saved);
  EXPECT_NE(saved, nullptr);  // a negative extent keeps them
  saved->outer.v[kUp] = 0;
  saved->outer.v[kRight] = 150;
  DropSavedExtents(box, saved);
  EXPECT_NE(saved, nullptr);  // wider than the box
  box.flag_byte = 0;
  // Back to extents that fit, so the cleared flag is the only reason left to keep them.
  saved->outer.v[kRight] = 0;
  DropSavedExtents(box, saved);
  EXPECT_NE(saved, nullptr);  // not marked
}

}  // namespace
}  // namespace Layout
}  // namespace zel
