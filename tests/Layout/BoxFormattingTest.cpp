// Copying a box's formatting: sides to the unit, padding on the same
// sides, the border made when the source has none, a target's
// transformation kept when the source has none.
#include "Layout/FlowDocument/impl/BoxFormatting.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"

namespace zel {
namespace Layout {
namespace {

// Both pointers come from the section's child list and are not deleted here, so they may be used
// only while doc is alive.
SimpleBox* NewBox(SimpleFlowDocument& doc) {
  return doc.GetCurrentSection()->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
}

TEST(BoxFormattingTest, PlainSourceGivesTheTargetAnEmptyBorderAndKeepsItsTransformation) {
  SimpleFlowDocument doc;
  SimpleBox* source = NewBox(doc);
  SimpleBox* target = NewBox(doc);
  // The target needs a transformation other than the default before the copy, or a copy that reset
  // it could still compare equal.
  target->GetOrCreateTransformation().Rotate(90);
  const Common::Matrix2D before = target->Transformation()->GetMatrix();
  // Without a border at this point, the one found after the copy can only have been made by
  // CopyBoxFormatting.
  ASSERT_EQ(target->ConstBorder(), nullptr);
  CopyBoxFormatting(*target, *source);
  ASSERT_NE(target->ConstBorder(), nullptr);
  EXPECT_EQ(target->GetBackgroundColor(), 0u);
  EXPECT_EQ(target->GetBackgroundGradient(), nullptr);
  EXPECT_EQ(target->GetBackgroundImage(), nullptr);
  ASSERT_NE(target->Transformation(), nullptr);
  EXPECT_EQ(target->Transformation()->GetMatrix(), before);
  // Looking at the source must not create a transformation on it, as GetOrCreateTransformation
  // would.
  EXPECT_EQ(source->Transformation(), nullptr);
}

TEST(BoxFormattingTest, SidesPaddingAlignmentBorderAndFlagsArriveExactly) {
  SimpleFlowDocument doc;
  SimpleBox* source = NewBox(doc);
  // The first two sides are small on purpose: 0.025 is stored as 1 and -0.025 as -1, so a copy
  // that lost a single unit on the way would show.
  const double sides[4] = {0.025, -0.025, 12.5, 3.0};
  const double padding[4] = {1.0, 2.0, 3.0, 4.0};
  for (UInt8 s = 0; s < 4; ++s) {
    source->SetSize(s, sides[s]);
    source->SetInnerPadding(s, padding[s]);
  }
  // Horizontal and vertical differ in each pair (3 and 2, 1 and 3, 2 and 4), so a copy that
  // crossed the axes would fail.
  source->SetHorizontalJustification(3).SetVerticalJustification(2).SetHorizontalGravity(1);
  source->SetVerticalGravity(3).SetHorizontalScalability(2).SetVerticalScalability(4);
  // The colour is set on the box but read back further down from the border of the cell's grid
  // cell, through GetBackground.
  source->SetBackgroundColor(0x8000FF00u);
  source->EnsureBorder().GetSide(kDown).SetThickness(40);
  source->GetOrCreateTransformation().Scale(2, 3);
  source->SetFlagsWord(0x0810);
  // Into a table cell, whose border is its grid cell's.
  SimpleTable* table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  SimpleTableCell* cell = table->AddRow()->AddCell();
  CopyBoxFormatting(*cell, *source);
  for (UInt8 s = 0; s < 4; ++s) {
    // Sides are integers and have to match exactly, while padding is read back as a double.
    EXPECT_EQ(cell->SizeInsets().Side(s), source->SizeInsets().Side(s)) << int(s);
    EXPECT_DOUBLE_EQ(cell->GetInnerPadding(s), padding[s]) << int(s);
  }
  EXPECT_EQ(cell->SizeInsets().Side(0), 1);
  EXPECT_EQ(cell->SizeInsets().Side(1), -1);
  EXPECT_EQ(cell->GetHorizontalJustification(), 3);
  EXPECT_EQ(cell->GetVerticalJustification(), 2);
  EXPECT_EQ(cell->GetHorizontalGravity(), 1);
  EXPECT_EQ(cell->GetVerticalGravity(), 3);
  EXPECT_EQ(cell->GetHorizontalScalability(), 2);
  EXPECT_EQ(cell->GetVerticalScalability(), 4);
  EXPECT_EQ(cell->Flags(), 0x0810);
  ASSERT_NE(cell->Grid()->m_border, nullptr);
  EXPECT_EQ(cell->Grid()->m_border->GetBackground(), 0x8000FF00u);
  EXPECT_EQ(cell->Grid()->m_border->GetSide(kDown).GetThickness(), 40);
  // A cell takes no transformation; a box takes the source's.
  EXPECT_EQ(cell->Transformation(), nullptr);
  // The second target takes the same source. Its transformation shows that the null one on the
  // cell comes from the kind of target and not from the source.
  SimpleBox* box = NewBox(doc);
  CopyBoxFormatting(*box, *source);
  ASSERT_NE(box->Transformation(), nullptr);
  EXPECT_EQ(box->Transformation()->GetMatrix(), source->Transformation()->GetMatrix());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
