/*
 * Answers which border is drawn on one edge of one grid position. ResolvedEdgeBorder asks
 * CellEdgeBorder for the position's own proposal and, on an inner edge, for the neighbour's
 * proposal on the same edge, and keeps the stronger. CellEdgeBorder falls through from the cell to
 * the range styles to the row or table style. The answers are references into the cells and
 * styles, or to one shared empty border, so they are not to be kept past a change of the table.
 */
#include "Layout/FlowDocument/impl/TableBorders.h"

#include <cmath>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/StartupTables.h"

namespace zel {
namespace Layout {

namespace {

bool Visible(const iBorder* b) { return b && b->GetThickness() > 0; }

// The inside border a range style gives: its own when set, else its parent's.
const iBorder* RangeInside(const SimpleTableStyle& s, UInt8 direction) {
  if (s.HasInsideBorder(direction)) return s.GetInsideBorder(direction);
  return s.GetParent() ? s.GetParent()->GetInsideBorder(direction) : nullptr;
}

}  // namespace

const iBorder& TableBorders::EmptyBorder() {
  // One object for the whole program, so a reference to it stays valid however long the caller
  // keeps it.
  static const SimpleBorder kEmpty;
  return kEmpty;
}

const iBorder& TableBorders::RangeEdgeBorder(UInt32 column, UInt32 row, UInt8 side) const {
  for (const auto* e : m_ranges.RangeStylesAt(static_cast<Int32>(column), static_cast<Int32>(row))) {
    const GridRect& r = e->rect;
    const SimpleTableStyle& s = e->style;
    const Int64 c = column, y = row;
    const iBorder* b = nullptr;
    switch (side) {
      case kUp: b = y == r.top ? s.GetBorder(kUp) : RangeInside(s, 0); break;
      // The range's last row has the style's outer border, the rows above it the inside one. For
      // top 2 and height 3, row 4 is the last, since 2 + 3 = 4 + 1.
      case kDown: b = static_cast<Int64>(r.top) + r.height == y + 1 ? s.GetBorder(kDown) : RangeInside(s, 0); break;
      case kLeft: b = c == r.left ? s.GetBorder(kLeft) : RangeInside(s, 1); break;
      case kRight: b = static_cast<Int64>(r.left) + r.width == c + 1 ? s.GetBorder(kRight) : RangeInside(s, 1); break;
      default: continue;
    }
    // An invisible border does not end the search; the next range style covering the position gets
    // its turn.
    if (Visible(b)) return *b;
  }
  return EmptyBorder();
}

const iBorder& TableBorders::CellEdgeBorder(UInt32 column, UInt32 row, UInt8 side, bool& outer) const {
  if (!outer) {
    switch (side) {
      case kUp: outer = row == 0; break;
      case kDown: outer = static_cast<UInt64>(row) + 1 == m_grid.NumRows(); break;
      case kLeft:
      case kRight: {
        // Outside when only spacer cells stand between the edge and the table's side.
        bool all_spacers = true;
        const UInt32 from = side == kLeft ? 0 : column + 1;
        const UInt32 to = side == kLeft ? column : m_grid.NumCols();
        for (UInt32 c = from; c < to && all_spacers; ++c) {
          const TableGridCell* cell = m_grid.FindCell(c, row);
          all_spacers = cell && cell->m_spacer;
        }
        outer = all_spacers;
        break;
      }
      default: break;
    }
  }
  const TableGridCell* cell = m_grid.FindCell(column, row);
  if (cell) {
    if (cell->m_spacer || cell->m_hidden[side & 3]) return EmptyBorder();
    if (const FrugalBoxBorder* own = cell->ReadBorder(); own && Visible(&own->GetSide(side & 3))) return own->GetSide(side & 3);
  }
  // A real cell without a visible border of its own skips the range styles and takes the row or
  // table style.
  if (!cell || m_grid.IsDefaultCell(cell)) {
    const iBorder& b = RangeEdgeBorder(column, row, side);
    if (Visible(&b)) return b;
  }
  const SimpleTableStyle* style = nullptr;
  if (m_row_style && m_grid.GetRow(row)) style = m_row_style(row);
  if (!style) style = &m_table_style;
  const double spacing = m_table_style.GetCellSpacing();
  // With cell spacing, or a spacing that is NaN, even an outside edge takes the inside border.
  if (spacing != 0 || std::isnan(spacing) || !outer) {
    const iBorder* b = style->GetInsideBorder(side == kLeft || side == kRight ? 1 : 0);
    return b ? *b : EmptyBorder();
  }
  const iBorder* b = style->GetBorder(side);
  return b ? *b : EmptyBorder();
}

const iBorder& TableBorders::ResolvedEdgeBorder(UInt32 column, UInt32 row, UInt8 side, bool outer,
                                                bool compare) const {
  const iBorder& b = CellEdgeBorder(column, row, side, outer);
  if (outer) return b;
  if (m_table_style.GetCellSpacing() > 0) return b;
  const DirectionStep step = DirectionVector(side);
  const Int64 nc = static_cast<Int64>(column) + step.dx;
  const Int64 nr = static_cast<Int64>(row) + step.dy;
  if (nc < 0 || nr < 0) return b;
  const TableGridCell* here = m_grid.FindCell(column, row);
  const TableGridCell* there = m_grid.FindCell(static_cast<UInt32>(nc), static_cast<UInt32>(nr));
  // Two positions of one merged cell have no border between them. Default cells are excluded
  // because one shared object stands for all of them, so equal pointers prove nothing there.
  if (here && !m_grid.IsDefaultCell(here) && here == there) return EmptyBorder();
  if (!compare) return b;
  // The neighbour sees the same edge from its opposite side, two steps round.
  const iBorder& n = CellEdgeBorder(static_cast<UInt32>(nc), static_cast<UInt32>(nr), (side + 2) & 3, outer);
  // On a tie the position asked about keeps its border.
  return ComparePrecedence(b, n) == 1 ? n : b;
}

}  // namespace Layout
}  // namespace zel
