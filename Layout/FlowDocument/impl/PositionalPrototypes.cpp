/*
 * Works out which positional prototypes a grid position has and copies their formatting onto the
 * grid's cells. ApplyPositionalFormatting packs enabled flags and status bits into 32-bit masks,
 * gets a position's mask from PositionsOf, and lets ChoosePrototypeSource pick the prototype that
 * supplies a property. Borders are written first, then text properties if a cell style function is
 * given. The set owns the prototype cells, and its destructor gives back the styles it had the
 * manager create.
 */
#include "Layout/FlowDocument/impl/PositionalPrototypes.h"

#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/TextStyleBase.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

UInt32 PositionsOf(UInt32 c, UInt32 r, UInt32 columns, UInt32 rows, UInt32 enabled) noexcept {
  // The sum is formed in 64 bits, as r + 1 would wrap to 0 at the largest UInt32.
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
  // In a table of one row, row 0 is first and last at once: it gets kFirstRow but not kLastRow,
  // while its corner bits come from both edges. A 1 x 1 table with no band enabled thus gives bits
  // 0 to 4 and 6, which is 0x5F.
  add(kLastRow, L && !F);
  add(kFirstColumn, FC);
  add(kLastColumn, LC && !FC);
  // An enabled first or last row takes no band. Counting starts below an enabled first row: row 1
  // then gives 1 ^ 1 = 0 and is odd, whereas without it row 0 gives 0 and is odd.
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
  // With the edge bits above, this leaves no position without a bit: one on no edge gets
  // kInnerCell, whether or not that prototype is enabled.
  add(kInnerCell, !F && !L && !FC && !LC);
  return p;
}

Int32 ChoosePrototypeSource(UInt32 positions, bool own, UInt32 have) noexcept {
  return own ? -1 : SelectRangeStyle(positions, have);
}

PositionalPrototypeSet::PositionalPrototypeSet() : PositionalPrototypeSet(nullptr, nullptr) {}

PositionalPrototypeSet::PositionalPrototypeSet(iStyleManager* manager, const iParagraphStyle* table_style) {
  // Prototypes have no table link: clones may share them safely.
  // One border manager for the set, so that equal prototype borders share.
  const auto borders = std::make_shared<FrugalBoxBorderManager>();
  for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i) {
    cells[i] = std::make_unique<TableGridCell>(nullptr);
    cells[i]->m_border = std::make_unique<FrugalBoxBorder>(borders);
    // The entry points back at the set, so the set must keep its address.
    m_entries[i].m_set = this;
    m_entries[i].m_index = i;
  }
  if (manager == nullptr) return;
  for (StyleHandle& style : styles)
    style = table_style != nullptr ? manager->CreateParagraphStyleFrom(*table_style) : manager->CreateParagraphStyle();
}

PositionalPrototypeSet::~PositionalPrototypeSet() {
  for (UInt32 i = kPositionalPrototypeCount; i-- > 0;) {
    if (!styles[i].IsEmpty()) styles[i].manager->ReleaseParagraphStyle(styles[i].index);
    cells[i].reset();
  }
}

iPositionalPrototypeCell& PositionalPrototypeSet::Prototype(UInt32 index) {
  if (index >= kPositionalPrototypeCount)
    throw LayoutAssertException("(index < 13)", __LINE__, "Layout/FlowDocument/impl/SimpleTable",
                                "GetPositionalPrototype", "index < 13");
  return m_entries[index];
}

iParagraphStyle* PositionalPrototypeSet::Style(UInt32 index) const {
  const StyleHandle& h = styles[index];
  return h.IsEmpty() ? nullptr : h.manager->GetParagraphStyle(h.index);
}

StyleHandle PositionalPrototypeSet::Entry::GetParagraphStyleHandle() {
  const StyleHandle& h = m_set->styles[m_index];
  // The set's own reference ends with its destructor, so the returned handle gets a count of its
  // own.
  if (!h.IsEmpty()) h.manager->AddRefParagraphStyle(h.index);
  return h;
}

namespace {

// Color, Bold and Italic, in this order of choosing.
constexpr UInt32 kPrototypeTextProperties[] = {TextSet::kColor, TextSet::kBold, TextSet::kItalic};

void CopyTextProperty(UInt32 property, const iParagraphStyle& from, iParagraphStyle& into) {
  switch (property) {
    case TextSet::kColor:
      into.SetColor(from.GetColor());
      break;
    case TextSet::kBold:
      into.SetBold(from.GetBold());
      break;
    // Whatever is not kColor or kBold is copied as italic, so a property added to
    // kPrototypeTextProperties needs a case here.
    default:
      into.SetItalic(from.GetItalic());
      break;
  }
}

}  // namespace

void ApplyPositionalFormatting(TableGrid& grid, const PositionalPrototypeSet& prototypes,
                               const tCellParagraphStyle& cell_style) {
  UInt32 enabled = 0;
  for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i)
    if (prototypes.enabled[i]) enabled |= 1u << i;
  // Mask of the prototypes whose cell has the given status bit: set in cells 4 and 12, it gives
  // 0x1010.
  auto have = [&](UInt32 bit) {
    UInt32 mask = 0;
    for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i)
      if (prototypes.cells[i]->m_status_bits & bit) mask |= 1u << i;
    return mask;
  };
  bool any_style = false;
  for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i) any_style |= !prototypes.styles[i].IsEmpty();
  const UInt32 rows = grid.NumRows(), cols = grid.NumCols();
  for (UInt32 r = 0; r < rows; ++r) {
    for (UInt32 c = 0; c < cols; ++c) {
      const TableGrid::Entry& e = grid.At(c, r);
      if (!e.m_cell || !e.m_status) continue;
      // A merged cell is formatted at its origin and by the origin's position alone: one that
      // starts in column 1 of 3 and reaches column 2 does not count as last column.
      if ((e.m_status & eHMerged) && !(e.m_status & eHStart)) continue;
      if ((e.m_status & eVMerged) && !(e.m_status & eVStart)) continue;
      TableGridCell& cell = *e.m_cell;
      const UInt32 positions = PositionsOf(c, r, cols, rows, enabled);
      FrugalBoxBorder& border = cell.EnsureBorder();
      const Int32 bg = ChoosePrototypeSource(positions, (cell.m_status_bits & 1) != 0, have(1));
      if (bg >= 0) border.SetBackground(prototypes.cells[bg]->ReadBorder()->GetBackground());
      for (UInt8 side = 0; side < 4; ++side) {
        // Bit 0 stands for the background, so sides 0 to 3 use the bits 2, 4, 8 and 16.
        const UInt32 bit = 2u << side;
        const Int32 from = ChoosePrototypeSource(positions, (cell.m_status_bits & bit) != 0, have(bit));
        if (from == -1) continue;
        border.CopySideFrom(side, prototypes.cells[from]->ReadBorder()->GetSide(side));
      }
      // Stopping here keeps cell_style, which may create a style for the cell, from being called
      // when there is nothing to copy.
      if (!cell_style || !any_style) continue;
      iParagraphStyle* own = cell_style(cell);
      if (own == nullptr) continue;
      // The sources are chosen before anything is written, so that a copied
      // property cannot count as the cell's own for the next one.
      Int32 source[3];
      for (UInt32 k = 0; k < 3; ++k) {
        const UInt32 property = kPrototypeTextProperties[k];
        UInt32 set_in = 0;
        for (UInt32 i = 0; i < kPositionalPrototypeCount; ++i) {
          const iParagraphStyle* style = prototypes.Style(i);
          if (style != nullptr && style->IsPropertySet(property)) set_in |= 1u << i;
        }
        source[k] = ChoosePrototypeSource(positions, own->IsPropertySet(property), set_in);
      }
      for (UInt32 k = 0; k < 3; ++k) {
        if (source[k] < 0) continue;
        const iParagraphStyle* from = prototypes.Style(static_cast<UInt32>(source[k]));
        if (from != nullptr) CopyTextProperty(kPrototypeTextProperties[k], *from, *own);
      }
    }
  }
}

}  // namespace Layout
}  // namespace zel
