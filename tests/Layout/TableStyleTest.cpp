// Table styles: set flags with inheritance from the parent, properties,
// copies and the key/value form.
#include "Layout/FlowDocument/impl/SimpleTableStyle.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// With no parent and nothing set, borders answer null rather than an empty border, so callers have
// to check before they use one. Reading a value sets nothing: HasAnySetting is still false after
// all the getters have run.
TEST(TableStyle, DefaultsWithoutParent) {
  SimpleTableStyle s;
  for (UInt8 side = 0; side < 4; ++side) EXPECT_EQ(s.GetBorder(side), nullptr);
  EXPECT_EQ(s.GetInsideBorder(0), nullptr);
  EXPECT_EQ(s.GetInsideBorder(1), nullptr);
  EXPECT_EQ(s.GetCellSpacing(), 0.0);
  EXPECT_EQ(s.GetIndent(), 0.0);
  EXPECT_EQ(s.GetHorizontalJustification(), 1);
  EXPECT_FALSE(s.HasAnySetting());
}

TEST(TableStyle, RowStylesInheritFromTheTableStyle) {
  SimpleTableStyle table, row;
  row.SetParent(&table);
  // MutableBorder gives a style a border of its own. The row's 80 therefore hides the table's 40
  // without changing it, and ClearBorder brings the 40 back into view.
  table.MutableBorder(kLeft).SetThickness(40);
  table.SetCellSpacing(2);
  ASSERT_NE(row.GetBorder(kLeft), nullptr);
  EXPECT_EQ(row.GetBorder(kLeft)->GetThickness(), 40);
  EXPECT_EQ(row.GetCellSpacing(), 2.0);
  row.MutableBorder(kLeft).SetThickness(80);
  EXPECT_EQ(row.GetBorder(kLeft)->GetThickness(), 80);
  row.ClearBorder(kLeft);
  EXPECT_EQ(row.GetBorder(kLeft)->GetThickness(), 40);
  EXPECT_EQ(row.GetBorder(kUp), nullptr);
  // A copy takes what the source answers, inherited values included.
  SimpleTableStyle copy;
  // After ClearBorder the row has no left border of its own, yet the copy owns one with the
  // inherited 40. The inherited cell spacing does not become a setting of the copy.
  copy.CopyFrom(row);
  EXPECT_TRUE(copy.HasBorder(kLeft));
  EXPECT_EQ(copy.GetBorder(kLeft)->GetThickness(), 40);
  EXPECT_FALSE(copy.HasCellSpacing());
  copy.SetBaseName("Grid");
  // Reset drops the settings but keeps the base name, which does not count as a setting.
  copy.Reset();
  EXPECT_FALSE(copy.HasAnySetting());
  EXPECT_EQ(copy.GetBaseName().ToStdString(), "Grid");
}

TEST(TableStyle, Properties) {
  SimpleTableStyle s;
  const double thirty = 30, four = 4;
  // Property numbers are in fortieths of a point: 30 / 40 = 0.75.
  EXPECT_TRUE(s.SetProperty(Key::CellSpacing, PropertyValue::Number(thirty), 0));
  EXPECT_EQ(s.GetCellSpacing(), 0.75);
  EXPECT_TRUE(s.SetProperty(Key::Indent, PropertyValue::Number(thirty), 0));
  // None removes this one setting and leaves the cell spacing alone.
  EXPECT_TRUE(s.SetProperty(Key::Indent, PropertyValue::None(), 0));
  EXPECT_FALSE(s.HasIndent());
  EXPECT_TRUE(s.HasCellSpacing());
  EXPECT_TRUE(s.SetProperty(Key::HorizontalJustification, PropertyValue::Number(four), 0));
  EXPECT_EQ(s.GetHorizontalJustification(), 4);
  EXPECT_TRUE(s.SetProperty(Key::BaseName, PropertyValue::Text("T"), 0));
  EXPECT_FALSE(s.SetProperty(Key::Format, PropertyValue::Number(four), 0));
  // Asking for the property set of a border creates that border; the inside vertical one is index
  // 1. Setting it to None returns false but still removes it.
  EXPECT_NE(s.GetPropertySet(Key::InsideVerticalBorder, 0), nullptr);
  EXPECT_TRUE(s.HasInsideBorder(1));
  EXPECT_FALSE(s.SetProperty(Key::InsideVerticalBorder, PropertyValue::None(), 0));
  EXPECT_FALSE(s.HasInsideBorder(1));
  EXPECT_NE(s.GetPropertySet(Key::Borders, 0), nullptr);
  for (UInt8 side = 0; side < 4; ++side) EXPECT_TRUE(s.HasBorder(side));
}

TEST(TableStyle, KeyValueForm) {
  SimpleTableStyle s;
  s.SetCellSpacing(0.75);
  // This alone sets all four sides.
  s.GetPropertySet(Key::Borders, 0);
  test::RecordingTreeSerializer out;
  s.Serialize(out, 0);
  const std::string text = out.Text();
  EXPECT_NE(text.find("CellSpacing=30"), std::string::npos) << text;
  EXPECT_EQ(text.find("Indent"), std::string::npos) << text;
  out.Finish();
  const std::string all = out.Text();
  for (const char* side : {"Left=", "Up=", "Right=", "Down="})
    EXPECT_NE(all.find(side), std::string::npos) << side << "\n" << all;  // all four sides are written
  test::RecordingTreeSerializer complete;
  SimpleTableStyle empty;
  // With kDefaults unset values are written too, as Null.
  empty.Serialize(complete, SerializeFlags::kDefaults);
  EXPECT_NE(complete.Text().find("Null"), std::string::npos) << complete.Text();
}

}  // namespace
}  // namespace Layout
}  // namespace zel
