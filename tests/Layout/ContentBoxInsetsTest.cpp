// The placement geometry on the style layer's BoxInsets records.
#include "Layout/Util/ContentBoxInsets.h"

#include <gtest/gtest.h>

#include "Layout/Util/LaidOutBoxGeometry.h"

namespace zel {
namespace Layout {
namespace {

using namespace box_geometry;

TEST(ContentBoxInsets, InnerRoomSplitByAlignment) {
  BoxPlacementSettings box;
  box.horizontal_alignment = 2;
  box.vertical_alignment = 1;
  box.explicit_insets[kLeft] = 7;
  box.explicit_insets[kRight] = 8;
  // 100 x 60 less collapsed insets: left max(10, 4), right 6 + 0 (a negative
  // side sums), up 5, down 5.
  const PaddingX4 outer(10, 5, -6, 5);
  const PaddingX4 padding(4, 0, 0, 0);
  BoxInsets r = ContentBoxInsets(box, outer, padding, 100, 60);
  // The negative right side widens the room: 100 - 10 + 6 = 96. Horizontal alignment 2 halves that
  // into 48 and 48, while vertical alignment 1 puts the whole 60 - 5 - 5 = 50 on the up side and
  // leaves 0 below.
  const Int32 inner_width = 100 - 10 - (-6);
  EXPECT_EQ(r.outer.left, inner_width / 2);
  EXPECT_EQ(r.outer.right, inner_width - inner_width / 2);
  EXPECT_EQ(r.outer.up, 60 - 5 - 5);
  EXPECT_EQ(r.outer.down, 0);
  EXPECT_EQ(r.insets, padding);

  box.horizontal_kind = 9;  // above 7: the explicit insets
  r = ContentBoxInsets(box, outer, padding, 100, 60);
  EXPECT_EQ(r.outer.left, 7);
  EXPECT_EQ(r.outer.right, 8);
}

TEST(ContentBoxInsets, GeometryRunsOnBoxInsets) {
  BoxInsets column;
  column.outer.down = 500;
  column.insets.down = 30;
  BoxInsets child;
  child.outer.down = 200;
  child.insets.up = 20;
  child.insets.down = 10;
  // Facing insets collapse instead of adding up: the column's 30 and the child's 20 give a gap of
  // 30, so the extent is 500 + 30 + 200 = 730. The child's own down inset, 10, then becomes the
  // column's.
  StackChild(column, kDown, child);
  EXPECT_EQ(column.outer.down, 730);
  EXPECT_EQ(column.insets.down, 10);

  BoxInsets area;
  area.outer.right = 1000;
  BoxInsets out;
  // Three columns with two gaps of 40 share 920 units, which is 306 for a column and 2 left over;
  // 348 is 306 + 2 + 40.
  EXPECT_EQ(PlaceColumn(area, out, 3, 1, 40, kRight).move, 348);

  Common::Matrix2D identity;
  BoxInsets e;
  e.outer = PaddingX4(1, 2, 3, 4);
  TransformExtents(identity, e);
  EXPECT_EQ(e.outer, PaddingX4(1, 2, 3, 4));
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/SimpleBox.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

TEST(LaidOutBoxGeometry, InitFromBox) {
  testing_elements::Tree t;
  SimpleBox* box = t.root.AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(box, nullptr);
  box->SetWidth(100.5).SetHeight(20);
  box->SetHorizontalGravity(2).SetVerticalGravity(6);
  box->SetHorizontalScalability(7).SetVerticalScalability(5);
  box->SetHorizontalJustification(3);
  box->SetInnerPadding(kLeft, 1.5).SetInnerPadding(kDown, 0.0125);
  const LaidOutBoxSettings s = InitFromBox(*box);
  // Lengths are scaled by 40 into integer units: 100.5 becomes 4020, 20 becomes 800 and the left
  // padding of 1.5 becomes 60. The gravity, scalability and justification codes pass through
  // unscaled.
  EXPECT_EQ(s.width, 4020);
  EXPECT_EQ(s.height, 800);
  EXPECT_EQ(s.gravity_h, 2);
  EXPECT_EQ(s.gravity_v, 6);
  EXPECT_EQ(s.scalability_h, 7);
  EXPECT_EQ(s.scalability_v, 5);
  EXPECT_EQ(s.justification_h, 3);
  EXPECT_EQ(s.inner_padding[kLeft], 60);
  EXPECT_EQ(s.transformation, nullptr);
  box->GetOrCreateTransformation();
  // The settings point at the box's own transformation, not at a copy, and the pointer stays null
  // until the box has created one.
  EXPECT_EQ(InitFromBox(*box).transformation, box->Transformation());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
