// Border resolution of table edges: outer and inner edges, cell spacing,
// cells' own borders against their neighbours, merged cells, spacers and
// range styles.
#include "Layout/FlowDocument/impl/TableBorders.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleBoxBorder.h"

namespace zel {
namespace Layout {
namespace {

struct Table {
  TableGrid grid;
  SimpleTableStyle style;
  RangeStyleList<SimpleTableStyle> ranges;
  explicit Table(UInt32 rows = 3, UInt32 cols = 3) {
    for (UInt32 r = 0; r < rows; ++r) {
      TableGridRow* row = grid.AddRow();
      for (UInt32 c = 0; c < cols; ++c) row->AddCell();
    }
    style.GetPropertySet(Key::Borders, 0);
    style.MutableBorders().SetAllThickness(40);
  }
  TableBorders Borders() const { return TableBorders(grid, style, ranges); }
  Int32 Width(UInt32 c, UInt32 r, UInt8 side, bool compare = true) const {
    return Borders().ResolvedEdgeBorder(c, r, side, false, compare).GetThickness();
  }
  void OwnBorder(UInt32 c, UInt32 r, UInt8 side, Int32 width, UInt32 color = 0xFF000000) {
    TableGridCell* cell = grid.FindCell(c, r);
    cell->EnsureBorder();
    cell->m_border->SetSideThickness(side, width);
    cell->m_border->GetSide(side).SetColor(color);
  }
};

TEST(TableBorders, OuterAndInnerEdges) {
  Table t;
  static const struct {
    UInt32 c, r;
    UInt8 side;
    Int32 width;
  } kCases[] = {
      {0, 0, kLeft, 40}, {0, 0, kUp, 40}, {2, 2, kRight, 40}, {2, 2, kDown, 40},
      {1, 1, kLeft, 0},  {1, 1, kUp, 0},  {0, 0, kRight, 0},  {1, 0, kDown, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(t.Width(c.c, c.r, c.side), c.width) << c.c << "," << c.r << " " << int(c.side);
  // Inside borders from the table style fill the inner edges.
  t.style.MutableInsideBorder(1).SetThickness(8);
  EXPECT_EQ(t.Width(1, 1, kLeft), 8);
  EXPECT_EQ(t.Width(1, 1, kUp), 0);
  // With cell spacing every edge, outside ones too, takes the inside border.
  t.style.SetCellSpacing(2);
  EXPECT_EQ(t.Width(0, 0, kLeft), 8);
  EXPECT_EQ(t.Width(0, 0, kUp), 0);
  EXPECT_EQ(t.Width(0, 0, kRight), 8);
}

TEST(TableBorders, NeighboursCompare) {
  Table t;
  t.OwnBorder(0, 1, kRight, 20);
  EXPECT_EQ(t.Width(0, 1, kRight), 20);
  t.OwnBorder(1, 1, kLeft, 60);
  EXPECT_EQ(t.Width(0, 1, kRight), 60);
  EXPECT_EQ(t.Width(0, 1, kRight, false), 20);  // the cell's own proposal
  Table same;
  same.OwnBorder(0, 1, kRight, 20, 0xFFFF0000);
  same.OwnBorder(1, 1, kLeft, 20, 0xFFFF0000);
  EXPECT_EQ(&same.Borders().ResolvedEdgeBorder(0, 1, kRight, false, true),
            &same.grid.FindCell(0, 1)->m_border->GetSide(kRight));
}

// The middle cell's edge on each side is compared with the neighbour one
// step away in that direction, on the neighbour's opposite side.
TEST(TableBorders, EachSideMeetsTheNeighbourInItsDirection) {
  static const struct {
    UInt8 side;
    UInt32 c, r;
  } kNeighbours[] = {{kLeft, 0, 1}, {kUp, 1, 0}, {kRight, 2, 1}, {kDown, 1, 2}};
  for (const auto& n : kNeighbours) {
    SCOPED_TRACE(int(n.side));
    Table t;
    t.OwnBorder(n.c, n.r, static_cast<UInt8>((n.side + 2) & 3), 60);
    for (UInt8 side = 0; side < 4; ++side) EXPECT_EQ(t.Width(1, 1, side), side == n.side ? 60 : 0) << int(side);
  }
}

TEST(TableBorders, MergedCellsSpacersAndHiddenSides) {
  Table t;
  t.OwnBorder(0, 0, kRight, 20);
  t.grid.MergeCellsSkipChecks(t.grid.FindCell(0, 0), TableRange2D{{0, 2}, {0, 1}}, 0, 0);
  EXPECT_EQ(t.Width(0, 0, kRight), 0);  // inside one merged cell
  t.grid.FindCell(0, 1)->m_spacer = true;
  bool outer = false;
  t.Borders().CellEdgeBorder(1, 1, kLeft, outer);
  EXPECT_TRUE(outer);
  EXPECT_EQ(t.Width(1, 1, kLeft), 40);
  EXPECT_EQ(t.Width(0, 1, kUp), 0);  // a spacer shows no border
  t.grid.FindCell(2, 2)->m_hidden[kDown] = true;
  EXPECT_EQ(t.Width(2, 2, kDown), 0);
}

TEST(TableBorders, RangeStyles) {
  Table t;
  t.grid.SetNumColumns(4);  // column 3 holds the default cell
  SimpleTableStyle& first = t.ranges.AddRangeStyle(GridRect{3, 0, 1, 3});
  first.MutableBorder(kUp).SetThickness(12);
  SimpleTableStyle& second = t.ranges.AddRangeStyle(GridRect{3, 0, 1, 1});
  second.MutableBorder(kUp).SetThickness(16);
  const TableBorders b = t.Borders();
  EXPECT_EQ(b.RangeEdgeBorder(3, 0, kUp).GetThickness(), 16);  // added last wins
  second.MutableBorder(kUp).SetThickness(0);
  EXPECT_EQ(b.RangeEdgeBorder(3, 0, kUp).GetThickness(), 12);  // zero width lets the earlier decide
  EXPECT_EQ(b.RangeEdgeBorder(3, 1, kUp).GetThickness(), 0);   // no inside border, no parent
  first.MutableInsideBorder(0).SetThickness(4);
  EXPECT_EQ(b.RangeEdgeBorder(3, 1, kUp).GetThickness(), 4);
  bool outer = false;
  EXPECT_EQ(b.CellEdgeBorder(3, 1, kUp, outer).GetThickness(), 4);
  // A cell of its own takes nothing from the range styles.
  EXPECT_EQ(b.RangeEdgeBorder(0, 1, kUp).GetThickness(), 0);
  outer = false;
  EXPECT_EQ(b.CellEdgeBorder(2, 1, kUp, outer).GetThickness(), 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
