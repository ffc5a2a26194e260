// Which positional prototypes a grid position has, and which prototype
// supplies a property.
#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

#include <initializer_list>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/TableGrid.h"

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
  own->m_border = std::make_unique<SimpleBoxBorder>();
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

}  // namespace
}  // namespace Layout
}  // namespace zel
