// A table row of a flow document: a content node whose children are its
// cells, in the order of its grid row. Flags, height and the positions of
// its cells live in the table's grid; the row adds cells through it.
#pragma once

#include <memory>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/impl/SimpleTableStyle.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableCell;

class SimpleTableRow final : public iContentNode, public TableGridLink {
 public:
  // Row flags (flag n is bit n - 1).
  static constexpr UInt32 kRepeatedHeaderFlag = 2;
  static constexpr UInt32 kCantSplitFlag = 3;
  static constexpr UInt32 kAttachedToNextFlag = 4;
  static constexpr UInt32 kBreakBeforeFlag = 5;
  static constexpr UInt32 kHeaderFlag = 6;

  SimpleTableRow(iContentNodeBase* container, TableGridRow* grid);
  ~SimpleTableRow() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kTableRow; }
  StringRef TypeName() const override { return StringRef("TableRow"); }

  TableGridRow* Grid() const noexcept { return m_grid; }
  SimpleTable* Table() const;
  // The row's index in its table (-1 off the grid).
  Int32 Index() const noexcept { return m_grid != nullptr ? static_cast<Int32>(m_grid->GetIndex()) : -1; }

  // Cells added at the first free column, with a preferred width (kind 0
  // automatic registers nothing, 1 percent, 2 points); null when the row
  // has no grid.
  SimpleTableCell* AddCell(Int32 kind = 0, double width = 0);
  SimpleTableCell* AddHMergedCell(Int32 count, Int32 kind = 0, double width = 0);
  SimpleTableCell* AddVMergedCell(Int32 x_span, Int32 y_span, Int32 kind = 0, double width = 0);
  SimpleTableCell* BeginVMergedCell(Int32 x_span, Int32 kind = 0, double width = 0);
  SimpleTableCell* FinalizeVMergedCell(UInt32 column);
  // A one-column horizontal merge at the first free column, which
  // ExtendHMergedCell then widens by one column at a time (a row whose
  // first position is free has nothing to extend: LayoutAssertException).
  SimpleTableCell* BeginHMergedCell(Int32 kind = 0, double width = 0);
  void ExtendHMergedCell();
  // Records the table's default cell at the column (it is no child).
  SimpleTableCell* AddDefaultCell(UInt32 column);
  // Default cells from the first free column up to `count` columns.
  void PadToColumns(UInt32 count);
  // The cell at a column; a default-cell position gets a cell of its own.
  SimpleTableCell* GetCell(UInt32 column);
  SimpleTableCell* InsertCell(SimpleTableCell* before);
  // A new cell at (mode, reference) among the children: before a cell it
  // takes that cell's column and the row's later entries move right; with
  // no cell to follow it goes to the first free column.
  SimpleTableCell* InsertCell(Int32 mode, const void* reference, Int32 kind = 0, double width = 0);
  // The same as removing the cell child.
  void RemoveCell(SimpleTableCell* cell);
  // Removing a cell child that stands at its own column of this row's grid
  // row removes it from the grid too: the entries to its right move left
  // by its width in each of its rows, or its positions are freed.
  void RemoveAfter(iContentElement* child, iContentElement* previous) override;
  // Occupied positions from column 0 up to the first free one.
  UInt32 NumCells() const { return m_grid != nullptr ? m_grid->NumCells() : 0; }
  // Pads the row with default cells up to the other row's cell count and
  // takes the border of the other row's style when that style has one.
  void CopyLayoutFrom(const SimpleTableRow& other);
  // The cell covering a column of this row (the default cell included).
  SimpleTableCell* FindCell(UInt32 column) const;

  void SetRowFlag(UInt32 n) noexcept {
    if (m_grid != nullptr) m_grid->SetRowFlag(n);
  }
  bool HasRowFlag(UInt32 n) const noexcept { return m_grid != nullptr && m_grid->HasRowFlag(n); }
  UInt32 GetRowFlags() const noexcept { return m_grid != nullptr ? m_grid->GetRowFlags() : 0; }
  void SetRowFlags(UInt32 f) noexcept {
    if (m_grid != nullptr) m_grid->SetRowFlags(f);
  }
  double GetHeight() const { return m_grid != nullptr ? m_grid->GetHeight() : 0.0; }
  void SetHeight(double points) {
    if (m_grid != nullptr) m_grid->SetHeight(points);
  }
  // The row's own style (made on first request) or the table's default row
  // style.
  SimpleTableStyle& GetOrCreateRowStyle();
  const SimpleTableStyle* GetRowStyle() const;

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  bool CheckElement(ValidationMessages* errors) const override;
  // Into its own table: a row copy at the given place with the grid
  // entries, merges, height, flags and style of this row. Into another
  // table: a copy at the given place with the horizontal merges, height,
  // flags and style, its cells one row high; elsewhere a group with the
  // cells' content.
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  // Rows are laid out by their table.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

  void OnGridObjectGone() noexcept override { m_grid = nullptr; }
  // Re-parenting into another table, once the row stands among that
  // table's children, moves the row's grid data there: its grid row at the
  // index it has among the table's rows, its height and its cells' widths.
  // Without a parent only the link goes.
  void SetParent(iContentNodeBase* node) override;

 private:
  friend class SimpleTable;
  void SetChainForSync(iContentElement* first, iContentElement* last) noexcept { SetChain(first, last); }
  SimpleTableCell* ElementFor(TableGridCell* cell);
  // The row's own style rests on the default row style of `table` (on
  // nothing for null).
  void RestyleUnder(SimpleTable* table);

  TableGridRow* m_grid;
  // The row's own style, whose parent is the table's default row style.
  std::unique_ptr<SimpleTableStyle> m_style;
};

}  // namespace Layout
}  // namespace zel
