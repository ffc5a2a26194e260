// The border drawn on each edge of each grid position: the cell's own
// border, then the range styles (the one added last first), then the row
// or table style; where two cells meet the stronger proposal wins.
#pragma once

#include <functional>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/impl/RangeStyleList.h"
#include "Layout/FlowDocument/impl/SimpleTableStyle.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class TableBorders {
 public:
  // The style of a row, or null for rows without one of their own.
  using RowStyleOf = std::function<const SimpleTableStyle*(UInt32 row)>;

  TableBorders(const TableGrid& grid, const SimpleTableStyle& table_style,
               const RangeStyleList<SimpleTableStyle>& ranges, RowStyleOf row_style = nullptr)
      : m_grid(grid), m_table_style(table_style), m_ranges(ranges), m_row_style(std::move(row_style)) {}

  // The border every query answers for "no border" (width 0).
  static const iBorder& EmptyBorder();

  const iBorder& RangeEdgeBorder(UInt32 column, UInt32 row, UInt8 side) const;
  // `outer` is computed when false on entry and left set for an outside edge.
  const iBorder& CellEdgeBorder(UInt32 column, UInt32 row, UInt8 side, bool& outer) const;
  const iBorder& ResolvedEdgeBorder(UInt32 column, UInt32 row, UInt8 side, bool outer, bool compare) const;

 private:
  const TableGrid& m_grid;
  const SimpleTableStyle& m_table_style;
  const RangeStyleList<SimpleTableStyle>& m_ranges;
  RowStyleOf m_row_style;
};

}  // namespace Layout
}  // namespace zel
