// The thirteen positional prototypes of a table (corners, first and last
// rows and columns, alternating bands, the inside): which of them a grid
// position has, and which one supplies a formatting property.
#pragma once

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

}  // namespace Layout
}  // namespace zel
