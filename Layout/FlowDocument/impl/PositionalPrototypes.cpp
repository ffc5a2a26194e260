#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

UInt32 PositionsOf(UInt32 c, UInt32 r, UInt32 columns, UInt32 rows, UInt32 enabled) noexcept {
  const bool F = r == 0, L = static_cast<UInt64>(r) + 1 == rows;
  const bool FC = c == 0, LC = static_cast<UInt64>(c) + 1 == columns;
  auto on = [enabled](UInt32 i) { return (enabled >> i) & 1u; };
  UInt32 p = 0;
  auto add = [&p](UInt32 i, bool has) {
    if (has) p |= 1u << i;
  };
  add(kTopLeftCell, F && FC);
  add(kTopRightCell, F && LC);
  add(kBottomLeftCell, L && FC);
  add(kBottomRightCell, L && LC);
  add(kFirstRow, F);
  add(kLastRow, L && !F);
  add(kFirstColumn, FC);
  add(kLastColumn, LC && !FC);
  if (!((F && on(kFirstRow)) || (L && on(kLastRow)))) {
    const UInt32 parity = (r & 1u) ^ on(kFirstRow);
    add(kEvenRowBand, on(kEvenRowBand) && parity == 1);
    add(kOddRowBand, on(kOddRowBand) && parity == 0);
  }
  if (!((FC && on(kFirstColumn)) || (LC && on(kLastColumn)))) {
    const UInt32 parity = (c & 1u) ^ on(kFirstColumn);
    add(kEvenColumnBand, on(kEvenColumnBand) && parity == 1);
    add(kOddColumnBand, on(kOddColumnBand) && parity == 0);
  }
  add(kInnerCell, !F && !L && !FC && !LC);
  return p;
}

Int32 ChoosePrototypeSource(UInt32 positions, bool own, UInt32 have) noexcept {
  return own ? -1 : SelectRangeStyle(positions, have);
}

PositionalPrototypeSet::PositionalPrototypeSet() {
  // Prototypes have no table link: clones may share them safely.
  for (auto& cell : cells) {
    cell = std::make_unique<TableGridCell>(nullptr);
    cell->m_border = std::make_unique<SimpleBoxBorder>();
  }
}

PositionalPrototypeSet::~PositionalPrototypeSet() = default;

void ApplyPositionalFormatting(TableGrid& grid, const PositionalPrototypeSet& prototypes) {
  UInt32 enabled = 0;
  for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i)
    if (prototypes.enabled[i]) enabled |= 1u << i;
  auto have = [&](UInt32 bit) {
    UInt32 mask = 0;
    for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i)
      if (prototypes.cells[i]->m_status_bits & bit) mask |= 1u << i;
    return mask;
  };
  const UInt32 rows = grid.NumRows(), cols = grid.NumCols();
  for (UInt32 r = 0; r < rows; ++r) {
    for (UInt32 c = 0; c < cols; ++c) {
      const TableGrid::Entry& e = grid.At(c, r);
      if (!e.m_cell || !e.m_status) continue;
      if ((e.m_status & eHMerged) && !(e.m_status & eHStart)) continue;
      if ((e.m_status & eVMerged) && !(e.m_status & eVStart)) continue;
      TableGridCell& cell = *e.m_cell;
      const UInt32 positions = PositionsOf(c, r, cols, rows, enabled);
      if (!cell.m_border) cell.m_border = std::make_unique<SimpleBoxBorder>();
      const Int32 bg = ChoosePrototypeSource(positions, (cell.m_status_bits & 1) != 0, have(1));
      if (bg >= 0) cell.m_border->SetBackground(prototypes.cells[bg]->m_border->GetBackground());
      for (UInt8 side = 0; side < 4; ++side) {
        const UInt32 bit = 2u << side;
        const Int32 from = ChoosePrototypeSource(positions, (cell.m_status_bits & bit) != 0, have(bit));
        if (from == -1) continue;
        cell.m_border->CopySideFrom(side, prototypes.cells[from]->m_border->GetSide(side));
      }
    }
  }
}

}  // namespace Layout
}  // namespace zel
