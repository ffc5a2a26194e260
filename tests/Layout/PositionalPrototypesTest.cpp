// Which positional prototypes a grid position has, and which prototype
// supplies a property.
#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

#include <initializer_list>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableGrid.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

UInt32 Bits(std::initializer_list<UInt32> list) {
  UInt32 b = 0;
  for (UInt32 i : list) b |= 1u << i;
  return b;
}

TEST(PositionalPrototypes, Positions) {
  static const struct {
    UInt32 c, r, cols, rows;
    UInt32 enabled;
    UInt32 expected;
  } kCases[] = {
      {0, 0, 1, 1, 0, Bits({0, 1, 2, 3, 4, 6})},
      {0, 0, 1, 1, 0x1FFF, Bits({0, 1, 2, 3, 4, 6})},
      {0, 0, 1, 1, Bits({9, 11}), Bits({0, 1, 2, 3, 4, 6, 9, 11})},
      {1, 1, 3, 3, 0, Bits({12})},
      {1, 0, 3, 3, Bits({8}), Bits({4, 8})},
      {1, 0, 3, 3, 0, Bits({4})},
      {0, 1, 3, 3, Bits({9}), Bits({6, 9})},
      {1, 1, 3, 3, Bits({4, 10, 11}), Bits({11, 12})},
      {1, 2, 3, 3, Bits({4, 10, 11}), Bits({5, 10})},
      {1, 0, 3, 3, Bits({10, 11}), Bits({4, 11})},
      {1, 1, 3, 3, Bits({10, 11}), Bits({10, 12})},
      {2, 1, 3, 3, Bits({6, 7, 8, 9}), Bits({7})},  // the last column is enabled: no band
      {1, 1, 3, 3, Bits({6, 8, 9}), Bits({9, 12})},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PositionsOf(c.c, c.r, c.cols, c.rows, c.enabled), c.expected) << c.c << "," << c.r << " " << std::hex << c.enabled;
}

TEST(PositionalPrototypes, SourceOfAProperty) {
  static const struct {
    UInt32 positions;
    bool own;
    UInt32 have;
    Int32 expected;
  } kCases[] = {
      {Bits({4, 8}), true, Bits({4}), -1},
      {Bits({4, 8}), false, Bits({8}), 8},
      {Bits({4, 8}), false, Bits({4, 8}), 4},
      {Bits({4, 8}), false, 0, 4},
      {Bits({12}), false, Bits({0, 1}), 12},
  };
  for (const auto& c : kCases) EXPECT_EQ(ChoosePrototypeSource(c.positions, c.own, c.have), c.expected);
}

TEST(PositionalPrototypes, ApplyFormatting) {
  TableGrid t;
  for (int r = 0; r < 3; ++r) {
    TableGridRow* row = t.AddRow();
    for (int c = 0; c < 3; ++c) row->AddCell();
  }
  PositionalPrototypeSet p;
  p.cells[kFirstRow]->m_border->SetBackground(0xFF0000FF);
  p.cells[kFirstRow]->m_status_bits |= 1;
  p.cells[kInnerCell]->m_border->SetBackground(0xFF00FF00);
  p.cells[kInnerCell]->m_status_bits |= 1;
  p.cells[kFirstColumn]->m_border->SetSideThickness(kLeft, 40);
  p.cells[kFirstColumn]->m_status_bits |= 2;
  // A cell with a background of its own keeps it.
  TableGridCell* own = t.FindCell(2, 0);
  own->EnsureBorder();
  own->m_border->SetBackground(0xFFFF0000);
  own->m_status_bits |= 1;
  ApplyPositionalFormatting(t, p);
  EXPECT_EQ(t.FindCell(0, 0)->m_border->GetBackground(), 0xFF0000FFu);
  EXPECT_EQ(t.FindCell(1, 0)->m_border->GetBackground(), 0xFF0000FFu);
  EXPECT_EQ(own->m_border->GetBackground(), 0xFFFF0000u);
  EXPECT_EQ(t.FindCell(1, 1)->m_border->GetBackground(), 0xFF00FF00u);
  // No prototype of (0, 1)'s positions has a background: its first one (6) gives it.
  EXPECT_EQ(t.FindCell(0, 1)->m_border->GetBackground(), p.cells[kFirstColumn]->m_border->GetBackground());
  EXPECT_EQ(t.FindCell(0, 2)->m_border->GetSideThickness(kLeft), 40);
  EXPECT_EQ(t.FindCell(1, 2)->m_border->GetSideThickness(kLeft), 0);
  EXPECT_TRUE(t.CheckInvariants().empty());
}

TEST(PositionalPrototypes, TableRangesCompareCopyAndSerialize) {
  TableRange2D a, b;
  a.SetX({1, 2});
  a.SetY({0, 3});
  b.SetX({1, 2});
  b.SetY({0, 4});
  EXPECT_FALSE(a.IsEqual(b));
  b.CopyFrom(a);
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_TRUE(TableRange2D{}.IsEqual(TableRange2D{{0, 0}, {0, 0}}));

  TableRange2D r;
  r.SetX({2, 1});
  r.SetY({0, 3});
  test::RecordingTreeSerializer out;
  r.Serialize(out);
  EXPECT_EQ(out.Text(),
            "Text Type=\"TableRange2D\"\nStartObject X\nText Type=\"TableRange\"\nUInt32 Index=2\nUInt32 Size=1\n"
            "EndObject\nStartObject Y\nText Type=\"TableRange\"\nUInt32 Index=0\nUInt32 Size=3\nEndObject\n");
}

// A 3 x 3 table of a document, formatted through its own prototypes: the
// background and side borders of the cell part, Color, Bold and Italic of
// the prototypes' paragraph styles.
TEST(PositionalPrototypes, TableAppliesItsPrototypes) {
  SimpleFlowDocument doc;
  SimpleTable* t = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  for (int r = 0; r < 3; ++r) {
    SimpleTableRow* row = t->AddRow();
    for (int c = 0; c < 3; ++c) row->AddCell();
  }
  auto style_of = [](iPositionalPrototypeCell& p) {
    const StyleHandle h = p.GetParagraphStyleHandle();
    EXPECT_FALSE(h.IsEmpty());
    iParagraphStyle* s = h.manager->GetParagraphStyle(h.index);
    h.manager->ReleaseParagraphStyle(h.index);
    return s;
  };
  iPositionalPrototypeCell& first_row = t->GetPositionalPrototype(kFirstRow);
  first_row.GetCell().m_border->SetBackground(0xFF0000FF);
  first_row.GetCell().SetStatusBits(1);
  EXPECT_TRUE(first_row.GetCell().TestStatusBits(1));
  style_of(first_row)->SetBold(true);
  iPositionalPrototypeCell& inner = t->GetPositionalPrototype(kInnerCell);
  style_of(inner)->SetColor(TextColor{0xFFFF0000u, false});
  style_of(inner)->SetItalic(true);
  style_of(inner)->SetBold(true);
  // The centre cell has Bold of its own: it stays.
  SimpleTableCell* centre = t->FindCell(1, 1);
  {
    const StyleHandle h = centre->EditChildParagraphStyle();
    h.manager->GetParagraphStyle(h.index)->SetBold(false);
  }
  // The same prototype answers every request; clones share the set.
  EXPECT_EQ(&t->GetPositionalPrototype(kFirstRow), &first_row);
  EXPECT_THROW(t->GetPositionalPrototype(kPositionalPrototypeCount), LayoutAssertException);
  auto* clone = static_cast<SimpleTable*>(t->CopyInto(doc.GetCurrentSection(), 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(clone, nullptr);
  first_row.SetEnabled(true);
  EXPECT_TRUE(clone->GetPositionalPrototype(kFirstRow).IsEnabled());
  first_row.SetEnabled(false);

  t->ApplyPositionalFormatting();
  static const struct {
    UInt32 c, r;
    UInt32 background;
    bool bold, italic;
    UInt32 color;
  } kCases[] = {
      {1, 0, 0xFF0000FF, true, false, 0xFF000000},  // first row: Bold from its prototype
      {0, 0, 0xFF0000FF, true, false, 0xFF000000},  // positions 0, 4, 6: 4 has Bold and the background
      {1, 1, 0, false, true, 0xFFFF0000},           // inner: its own Bold, Italic and Color from 12
      {0, 1, 0, false, false, 0xFF000000},          // first column: nothing set anywhere it stands
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.c << "," << c.r);
    SimpleTableCell* cell = t->FindCell(c.c, c.r);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Grid()->m_border->GetBackground(), c.background);
    const iParagraphStyle* style = cell->ChildParagraphStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetBold(), c.bold);
    EXPECT_EQ(style->GetItalic(), c.italic);
    EXPECT_EQ(style->GetColor().argb, c.color);
  }
  // The clone was not formatted.
  EXPECT_FALSE(clone->FindCell(1, 0)->ChildParagraphStyle()->GetBold());
  // A table that never asked for its prototypes formats nothing.
  SimpleTable* plain = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  plain->AddRow()->AddCell();
  plain->ApplyPositionalFormatting();
  EXPECT_FALSE(plain->FindCell(0, 0)->ChildParagraphStyle()->GetBold());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
