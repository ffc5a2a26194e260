/*
 * Prepares a table row's cells for placement and afterwards puts their positions in chain order.
 * PrepareRowCells makes two passes over the slots: the first fills the per-position widths and
 * content bytes, the second sets up the cells that start in the row and reads the neighbours from
 * those arrays. The keyed pairs it leaves in `cells` are what OrderRowCellPositions sorts and
 * matches against the cells that received content.
 */
#include "Layout/FlowDocument/impl/RowCellOrder.h"

#include <algorithm>

namespace zel {
namespace Layout {

namespace {

bool Before(const RowCellPair& a, const RowCellPair& b) noexcept {
  return a.key != b.key ? a.key < b.key : a.cell < b.cell;
}

// Two values held to this range still add up within Int32.
Int32 ClampUnits(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x3FFFFFFF, 0x3FFFFFFF));
}

}  // namespace

// The pointer goes into `prepared` and holds only while that vector is left unchanged.
const PreparedRowCell* RowCellPreparation::At(UInt32 position) const {
  if (position >= prepared_at.size() || prepared_at[position] < 0) return nullptr;
  return &prepared[static_cast<size_t>(prepared_at[position])];
}

RowCellPreparation PrepareRowCells(const std::vector<RowCellSlot>& slots, const std::vector<Int32>& column_widths,
                                   Int32 spacing, bool right_to_left, bool mode_two) {
  RowCellPreparation prep;
  const size_t n = slots.size();
  prep.widths.assign(n, 0);
  prep.content.assign(n, 0);
  prep.prepared_at.assign(n, -1);
  const size_t columns = column_widths.size();
  spacing = std::max<Int32>(0, spacing);
  for (size_t i = 0; i < n; ++i) {
    const RowCellSlot& slot = slots[i];
    Int64 w = 0;
    // The span's end is computed in size_t, so it cannot wrap, and columns beyond the grid add
    // nothing.
    for (size_t c = slot.first_column; c < size_t{slot.first_column} + slot.columns && c < columns; ++c)
      w += column_widths[c];
    prep.widths[i] = ClampUnits(w);
    prep.content[i] = slot.continues_merge || slot.has_content ? 1 : 0;
    if (prep.content[i] != 0) prep.last_content = static_cast<Int32>(i);
  }
  // A second pass, because the overflow room needs `content` and `last_content` complete for the
  // whole row. Right-to-left changes only the visiting order: start still means towards the first
  // column.
  for (size_t k = 0; k < n; ++k) {
    const size_t i = right_to_left ? n - 1 - k : k;
    const RowCellSlot& slot = slots[i];
    if (!slot.starts) continue;
    prep.cells.push_back(RowCellPair{static_cast<UInt32>(i), prep.content[i]});
    // Half the spacing on an inner side, the whole of it on the table's
    // outer sides (the first column's and the last column's).
    const bool first = slot.first_column == 0;
    const bool last = size_t{slot.first_column} + slot.columns >= columns;
    PreparedRowCell cell;
    cell.position = static_cast<UInt32>(i);
    // With columns 100, 200, 300 and spacing 15, the first cell loses 15 and 7 and gets 78; the
    // middle one loses 7 on each side and gets 186.
    cell.spacing_start = first ? spacing : spacing / 2;
    cell.spacing_end = last ? spacing : spacing / 2;
    cell.width = std::max<Int32>(RowCellPreparation::kMinCellBoxWidth,
                                 ClampUnits(Int64{prep.widths[i]} - cell.spacing_start - cell.spacing_end));
    if (mode_two && slot.may_overflow && prep.content[i] != 0) {
      // The empty positions on either side: towards the first column back
      // to the nearest one with content, and towards the last column not
      // past the row's last position with content.
      Int64 before = 0, after = 0;
      // With single-column cells of width 50 and content bytes 1, 0, 1, 0, 0, the cell at position
      // 2 gets 50 before it and nothing after it, as it is itself the last position with content.
      for (size_t j = slot.first_column; j-- > 0 && prep.content[j] == 0;)
        before += j < columns ? column_widths[j] : 0;
      const size_t end = size_t{slot.first_column} + slot.columns;
      for (size_t j = end; j < n && static_cast<Int64>(j) <= prep.last_content && prep.content[j] == 0; ++j)
        after += j < columns ? column_widths[j] : 0;
      cell.overflow_start = ClampUnits(before);
      cell.overflow_end = ClampUnits(after);
      cell.flags |= PreparedRowCell::kOverflowsNeighbours;
    }
    prep.prepared_at[i] = static_cast<Int32>(prep.prepared.size());
    prep.prepared.push_back(cell);
  }
  return prep;
}

std::vector<UInt32> OrderRowCellPositions(std::vector<RowCellPair>& cells, std::vector<RowCellPair>& with_content,
                                          const std::function<void(UInt32 cell)>& give_placeholder) {
  std::stable_sort(cells.begin(), cells.end(), Before);
  std::stable_sort(with_content.begin(), with_content.end(), Before);
  std::vector<UInt32> order;
  order.reserve(cells.size());
  size_t next_content = 0;
  // Both lists are sorted alike, so one forward walk matches them. With cells 0 and 2 keyed 1,
  // cell 1 keyed 0 and only cell 0 in `with_content`, the order is 1, 0, 2, and cells 1 and 2 get
  // placeholders.
  for (const RowCellPair& pair : cells) {
    while (next_content < with_content.size() && Before(with_content[next_content], pair)) ++next_content;
    const bool got_content = next_content < with_content.size() && with_content[next_content].cell == pair.cell;
    if (!with_content.empty() && !got_content && give_placeholder) give_placeholder(pair.cell);
    if (!order.empty() && order.back() == pair.cell) continue;
    order.push_back(pair.cell);
  }
  with_content.clear();
  return order;
}

}  // namespace Layout
}  // namespace zel
