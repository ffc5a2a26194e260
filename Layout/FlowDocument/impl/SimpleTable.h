// The table of a flow document: a content node whose children are its rows
// (whose children are the cells), over the grid that answers every question
// of position. Grid edits go through the table, which then brings the
// element tree in line with the grid: new grid rows and cells get elements
// (copies take the content of the cell they were copied from), elements of
// grid objects that went are destroyed, and the child chains follow the
// grid's order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/PositionalPrototypes.h"
#include "Layout/FlowDocument/impl/RangeStyleList.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"
#include "Layout/FlowDocument/impl/SimpleTableStyle.h"
#include "Layout/FlowDocument/impl/TableGrid.h"

namespace zel {
namespace Layout {

class TableBorders;

class SimpleTable final : public iContentNode {
 public:
  static constexpr const char* kSourcePath = "Layout/FlowDocument/impl/SimpleTable";

  explicit SimpleTable(iContentNodeBase* container);
  ~SimpleTable() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kTable; }
  StringRef TypeName() const override { return StringRef("Table"); }

  TableGrid& Grid() noexcept { return *m_grid; }
  const TableGrid& Grid() const noexcept { return *m_grid; }
  // The table's number in its document (counted from 0 as tables are made).
  UInt32 Number() const noexcept { return m_number; }
  // "<<Table::N>>".
  std::string GetMarkerText() const;

  // Takes over the source's table-level settings: element flags, the
  // paragraph style, the spaces before and after, the column count, the
  // table style, direction, default column width and row height, the
  // preferred width, auto-fit and the range styles. The header column,
  // the padding, row heights, column widths and rows stay as they are.
  void CopyTableProperties(const SimpleTable& source);
  // Copies the style into the table's paragraph style (made when the table
  // has none; nothing without a style manager).
  SimpleTable& SetParagraphStyle(const iParagraphStyle& style);
  // The properties, then as many rows as the source has.
  void CopyTableLayout(const SimpleTable& source);

  // Rows.
  SimpleTableRow* AddRow();
  SimpleTableRow* InsertRow(UInt32 index);
  // The same as removing the row child.
  void RemoveRow(SimpleTableRow* row);
  // Removing a row child removes its grid row first (merges through it end
  // a row higher, what its cells reached below takes the default cell), so
  // the grid never makes the row again.
  void RemoveAfter(iContentElement* child, iContentElement* previous) override;
  // A row moved here keeps its grid data: into another table, when the
  // row element comes with its grid row; within this table, the grid row
  // goes to the place the element now has among the rows.
  void MoveChild(iContentElement* child, iContentNode* new_parent, Int32 mode, const void* reference) override;
  // Moves the grid data of a row element that stands among this table's
  // children but whose grid row is in another grid (or, with `within`, in
  // this one) to the index the element has among the rows; nothing while
  // it is not a child.
  void TakeOverRow(SimpleTableRow& row, bool within = false);
  // Copies row `source` to a new row at `index`, content included.
  SimpleTableRow* CopyRow(UInt32 source, UInt32 index);
  SimpleTableRow* GetRow(UInt32 index) const;
  UInt32 NumRows() const noexcept { return m_grid->NumRows(); }
  UInt32 NumColumns() const noexcept { return m_grid->NumColumns(); }
  // Signed counts: negatives and counts past the grid's bounds throw
  // LayoutAssertException and change nothing.
  void SetNumColumns(Int64 n);
  void SetNumRows(Int64 n);

  // Cells.
  SimpleTableCell* FindCell(UInt32 x, UInt32 y) const;
  SimpleTableCell* GetOrCreateCell(UInt32 x, UInt32 y);
  SimpleTableCell* GetDefaultCell();
  SimpleTableCell* FilterDefaultCell(SimpleTableCell* cell) const {
    return cell != nullptr && cell->IsDefaultCell() ? nullptr : cell;
  }
  // Merges the cell over the range when the checks allow it.
  bool MergeCells(SimpleTableCell* cell, const TableRange2D& range);
  // Splits a merged cell back into single cells over the range.
  void SplitCells(SimpleTableCell* cell, const TableRange2D& range);
  // Resizes a cell to the spans (merging or splitting); spans below 1 or
  // past the grid throw LayoutAssertException.
  void SetRange(SimpleTableCell* cell, Int64 column_span, Int64 row_span);
  // Resizes a cell to a range that starts at it (LayoutAssertException
  // "cell/range mismatch" otherwise).
  void SetRange(SimpleTableCell* cell, const TableRange2D& range);

  // Styles.
  SimpleTableStyle& GetTableStyle() noexcept { return m_table_style; }
  const SimpleTableStyle& GetTableStyle() const noexcept { return m_table_style; }
  SimpleTableStyle& DefaultRowStyle() noexcept { return m_default_row_style; }
  const SimpleTableStyle& DefaultRowStyle() const noexcept { return m_default_row_style; }
  SimpleTableStyle& AddRangeStyle(const GridRect& rect);
  const RangeStyleList<SimpleTableStyle>& RangeStyles() const noexcept { return m_range_styles; }
  UInt32 GetRangeStyleCount() const noexcept { return m_range_styles.GetRangeStyleCount(); }
  // False when the index is past the count.
  bool GetRangeStyle(UInt32 index, GridRect& rect, const SimpleTableStyle*& style) const {
    return m_range_styles.GetRangeStyle(index, rect, style);
  }
  // The border resolution of this table's edges (valid while the table is).
  TableBorders Borders() const;
  // The box border that gives a position its background: the cell's own
  // when it shows one; for a position of the default cell, the first range
  // style over it whose own border shows one; else null.
  const iBoxBorder* BackgroundBoxBorder(UInt32 x, UInt32 y) const;
  bool HasBackground(UInt32 x, UInt32 y, UInt32& color, const Gradient*& gradient,
                     const ImageRecord*& image) const;
  // The style the runs of the cells' paragraphs start from; empty when none.
  void SetTextStyle(const iTextStyle& style);
  const iTextStyle* GetTextStyle() const;

  // Sizes and table-level settings; lengths in points where doubles.
  void SetPreferredWidth(const ColumnWidthRecord& width) noexcept { m_preferred_width = width; }
  const ColumnWidthRecord& GetPreferredWidth() const noexcept { return m_preferred_width; }
  void SetColumnWidth(UInt32 column, const ColumnWidthRecord& width) { m_grid->SetColumnWidth(column, width); }
  const ColumnWidthRecord& ColumnWidth(UInt32 column) const { return m_grid->ColumnWidth(column); }
  double RowHeight(UInt32 row) const { return m_grid->RowHeight(row); }
  // Heights (widths, as kind 2) of a run of rows (columns) that add up to
  // the total in points; the running end is rounded, so the units sum to
  // the rounded total. Runs outside the table throw LayoutAssertException.
  void DistributeRows(UInt32 first_row, UInt32 count, double total) { m_grid->DistributeRows(first_row, count, total); }
  void DistributeColumns(UInt32 first_column, UInt32 count, double total) {
    m_grid->DistributeColumns(first_column, count, total);
  }
  void SetDefaultColumnWidth(double points);
  double GetDefaultColumnWidth() const noexcept;
  void SetDefaultRowHeight(double points) { m_grid->SetDefaultRowHeight(points); }
  double GetDefaultRowHeight() const noexcept { return m_grid->GetDefaultRowHeight(); }
  void SetSpaceBefore(double points);
  double GetSpaceBefore() const noexcept;
  void SetSpaceAfter(double points);
  double GetSpaceAfter() const noexcept;
  bool IsRightToLeft() const noexcept { return m_right_to_left; }
  void SetRightToLeft(bool on) noexcept { m_right_to_left = on; }
  bool GetAutoFit() const noexcept { return m_auto_fit; }
  void SetAutoFit(bool on) noexcept { m_auto_fit = on; }
  bool GetHeaderColumn() const noexcept { return m_header_column; }
  void SetHeaderColumn(bool on) noexcept { m_header_column = on; }
  const PaddingX4& GetPadding() const noexcept { return m_padding; }
  void SetPadding(const PaddingX4& padding) { m_padding = padding; }

  // The prototype of a position (below 13, else LayoutAssertException):
  // the thirteen are made on the first request, each with a copy of the
  // table's paragraph style; clones in the same document share them.
  iPositionalPrototypeCell& GetPositionalPrototype(UInt32 index);
  // Formats every cell from the prototypes of its positions: background,
  // side borders, and Color, Bold and Italic of the cell's paragraph style,
  // each unless the cell has it of its own. Nothing without prototypes.
  void ApplyPositionalFormatting();

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // Flag 0x1 complete mode, 0x10 leaves out the grid sizes and row heights.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  // The table's own checks (every grid entry agrees with its cell, every
  // element stands for a live grid object), then the cells' content.
  bool CheckElement(ValidationMessages* errors) const override;
  // A clone: settings, styles, range styles, grid and the cells' content.
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

  // Brings the elements in line with the grid after an edit made on the
  // grid directly (templates, tests).
  void SyncElements();

 private:
  friend class SimpleTableRow;
  SimpleTableRow* ElementFor(TableGridRow* row);
  SimpleTableCell* ElementFor(TableGridCell* cell);
  // Appends the element of the grid row's last cell when that is all that
  // changed, else brings the whole table in line.
  SimpleTableCell* SyncAfterCellAdd(SimpleTableRow* row, TableGridCell* added);
  void FillNewCell(SimpleTableCell& element, TableGridCell& grid);
  void SyncChains();

  std::unique_ptr<TableGrid> m_grid;
  UInt32 m_number = 0;
  ColumnWidthRecord m_preferred_width;
  Int32 m_default_column_width = 0;
  Int32 m_space_before = 0;
  Int32 m_space_after = 0;
  bool m_right_to_left = false;
  bool m_auto_fit = false;
  bool m_header_column = false;
  PaddingX4 m_padding;
  SimpleTableStyle m_table_style;
  SimpleTableStyle m_default_row_style;
  RangeStyleList<SimpleTableStyle> m_range_styles;
  std::shared_ptr<PositionalPrototypeSet> m_prototypes;
  StyleHandle m_text_style;
  // The elements of the grid's default row and cell (outside the chains).
  SimpleTableRow* m_default_row_element = nullptr;
  SimpleTableCell* m_default_cell_element = nullptr;
  // The elements the running alignment with the grid has made.
  std::vector<iContentElement*>* m_fresh = nullptr;
};

// Makes a table under the content root of `parent` at (mode, reference).
SimpleTable* AddTable(iContentNode& parent, Int32 mode, const void* reference);

}  // namespace Layout
}  // namespace zel
