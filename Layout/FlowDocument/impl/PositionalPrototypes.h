// The thirteen positional prototypes of a table (corners, first and last
// rows and columns, alternating bands, the inside): which of them a grid
// position has, and which one supplies a formatting property.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

enum PositionalPrototype : UInt32 {
  kTopLeftCell = 0,
  kTopRightCell = 1,
  kBottomLeftCell = 2,
  kBottomRightCell = 3,
  kFirstRow = 4,
  kLastRow = 5,
  kFirstColumn = 6,
  kLastColumn = 7,
  kEvenColumnBand = 8,
  kOddColumnBand = 9,
  kEvenRowBand = 10,
  kOddRowBand = 11,
  kInnerCell = 12,
  kPositionalPrototypeCount = 13,
};

// Bit i set when the position (column, row) has prototype i; `enabled`
// holds bit i for an enabled prototype i (bands apply only when enabled).
UInt32 PositionsOf(UInt32 column, UInt32 row, UInt32 columns, UInt32 rows, UInt32 enabled) noexcept;

// The prototype that supplies a property: -1 when the cell has it itself;
// else the first position (in index order) whose prototype has it; else
// the first position the cell has. `have` holds bit i for a prototype
// that has the property.
Int32 ChoosePrototypeSource(UInt32 positions, bool own, UInt32 have) noexcept;

class TableGrid;
class TableGridCell;

// The prototypes of a table: a cell each (never in the grid) and whether
// it is enabled.
struct PositionalPrototypeSet {
  PositionalPrototypeSet();
  ~PositionalPrototypeSet();
  std::unique_ptr<TableGridCell> cells[kPositionalPrototypeCount];
  bool enabled[kPositionalPrototypeCount] = {};
};

// Copies the background and side borders of the prototypes onto every
// origin entry's cell (the default cell once per position it holds),
// except what a cell has of its own.
void ApplyPositionalFormatting(TableGrid& grid, const PositionalPrototypeSet& prototypes);

}  // namespace Layout
}  // namespace zel
