// The two steps around the placement of the cells of a laid-out table row.
// Before: the row's cells are prepared (each position's width over the
// columns its cell spans, whether it counts as filled, and for each cell
// that begins there the width its content gets once the cell spacing is
// taken off). After: the row's cell boxes become one sibling chain, cells
// without content first, and a cell that received nothing while others did
// gets an empty placeholder as its content.
#pragma once

#include <functional>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// A cell set up for placement: its position in the row and its key (its
// content byte: 0 empty, 1 with content).
struct RowCellPair {
  UInt32 cell = 0;
  UInt32 key = 0;
};

// One cell position of a row (a grid column) as the preparation reads it.
struct RowCellSlot {
  // The horizontal span of the cell at the position.
  UInt32 first_column = 0;
  UInt32 columns = 1;
  // A cell element begins here (its first column in this row).
  bool starts = false;
  // A later row of a vertically merged cell: counts as filled.
  bool continues_merge = false;
  // The cell element holds any content.
  bool has_content = false;
  // The cell does not clip its content, which may then run over empty
  // neighbours in document mode 2.
  bool may_overflow = false;
};

// A cell set up for placement.
struct PreparedRowCell {
  UInt32 position = 0;
  // The width of the cell's box: its columns less the cell spacing on its
  // two sides (at least kMinCellBoxWidth), and the spacing taken off on the
  // start and the end side of the row's direction.
  Int32 width = 0;
  Int32 spacing_start = 0;
  Int32 spacing_end = 0;
  // In document mode 2, the room of the empty positions next to a cell
  // whose content may overflow, on the same sides as the spacing (start:
  // towards the first column, back to the nearest position with content;
  // end: towards the last, not past the row's last position with content).
  // The content may run over that room; such a cell has
  // kOverflowsNeighbours in its flags.
  static constexpr UInt32 kOverflowsNeighbours = 0x400;
  Int32 overflow_start = 0;
  Int32 overflow_end = 0;
  UInt32 flags = 0;
};

struct RowCellPreparation {
  static constexpr Int32 kMinCellBoxWidth = 2;
  // Per position: the summed width of its cell's columns, and 1 when the
  // position counts as having content.
  std::vector<Int32> widths;
  std::vector<UInt8> content;
  // The last position whose content byte is 1 (-1: none).
  Int32 last_content = -1;
  // The cells set up, in the order they were visited (from the row's start
  // side), keyed by their content byte for the order step.
  std::vector<RowCellPair> cells;
  std::vector<PreparedRowCell> prepared;
  // Per position: its index in `prepared`, -1 when no cell begins there.
  std::vector<Int32> prepared_at;
  // The prepared cell of a position (null when none begins there).
  const PreparedRowCell* At(UInt32 position) const;
};

// Prepares a row of `slots.size()` positions (one per column) over
// `column_widths` (units) with `spacing` units between cells; a
// right-to-left row is visited from its last position down. With
// `mode_two` the cells that may overflow get the room of their empty
// neighbours.
RowCellPreparation PrepareRowCells(const std::vector<RowCellSlot>& slots, const std::vector<Int32>& column_widths,
                                   Int32 spacing, bool right_to_left, bool mode_two = false);

// The positions of `cells` in chain order: by key, then by position, each
// once. Each cell absent from a non-empty `with_content` list is handed to
// `give_placeholder` (when given). The content list is emptied.
std::vector<UInt32> OrderRowCellPositions(std::vector<RowCellPair>& cells, std::vector<RowCellPair>& with_content,
                                          const std::function<void(UInt32 cell)>& give_placeholder);

}  // namespace Layout
}  // namespace zel
