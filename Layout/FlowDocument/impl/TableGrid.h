// The position core of a flow-document table: rows in order, the grid of
// cell entries with their merge flags, the default cell and row, column
// widths and row heights, and the grid operations of rows and cells
// (placement, horizontal and vertical merges, open merges that grow with
// each appended row, merging and splitting ranges with their checks).
// Every question of position is answered from the grid.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FrugalBoxBorder.h"

namespace zel {
namespace Layout {

class iTreeSerializer;

// Status bits of one grid position; 0 is a free position.
using CellFlags = UInt32;
inline constexpr CellFlags eValid = 0x001;
inline constexpr CellFlags eHMerged = 0x002;
inline constexpr CellFlags eVMerged = 0x004;
inline constexpr CellFlags eVStart = 0x008;
inline constexpr CellFlags eVEnd = 0x010;
inline constexpr CellFlags eVOngoing = 0x020;
inline constexpr CellFlags eHStart = 0x040;
inline constexpr CellFlags eHEnd = 0x080;
inline constexpr CellFlags eDefaultCell = 0x100;

// Kind 0 automatic, 1 a percentage, 2 an absolute width in points.
struct ColumnWidthRecord {
  Int32 kind = 0;
  double value = 0.0;
  bool operator==(const ColumnWidthRecord& o) const noexcept { return kind == o.kind && value == o.value; }
};

struct TableRange {
  UInt32 index = 0;
  UInt32 size = 0;
  UInt32 Index() const noexcept { return index; }
  UInt32 Size() const noexcept { return size; }
};

// Columns X and rows Y; an empty range has all four numbers 0.
struct TableRange2D {
  TableRange x, y;
  const TableRange& X() const noexcept { return x; }
  const TableRange& Y() const noexcept { return y; }
  void SetX(const TableRange& r) noexcept { x = r; }
  void SetY(const TableRange& r) noexcept { y = r; }
  void CopyFrom(const TableRange2D& o) noexcept {
    SetX(o.X());
    SetY(o.Y());
  }
  bool IsEqual(const TableRange2D& o) const noexcept {
    return x.index == o.x.index && x.size == o.x.size && y.index == o.y.index && y.size == o.y.size;
  }
  bool operator==(const TableRange2D& o) const noexcept { return IsEqual(o); }
  // "Type" "TableRange2D", then "X" and "Y" as objects of "Type"
  // "TableRange", "Index" and "Size".
  void Serialize(iTreeSerializer& serializer) const;
};

// A run of grid positions: first and count.
struct GridSpan {
  UInt32 first = 0;
  UInt32 count = 0;
  bool operator==(const GridSpan& o) const noexcept { return first == o.first && count == o.count; }
};

class TableGrid;
class TableGridRow;

// The document element that stands for a grid row or cell: told when the
// grid object goes, so that it never reaches a freed one.
class TableGridLink {
 public:
  virtual void OnGridObjectGone() noexcept = 0;

 protected:
  ~TableGridLink() = default;
};

class TableGridCell {
 public:
  explicit TableGridCell(TableGridRow* row) : m_row(row) {}
  virtual ~TableGridCell();

  Int32 GetX() const noexcept { return m_column; }
  Int32 GetY() const noexcept { return m_row_index; }
  void SetColumn(Int32 x) noexcept { m_column = x; }
  void SetRow(Int32 y) noexcept { m_row_index = y; }
  TableGridRow* RowElement() const noexcept { return m_row; }
  void SetRowElement(TableGridRow* row) noexcept { m_row = row; }

  // The cell's content, one text per child (a split appends an empty one).
  std::vector<std::string> m_content;
  // What border resolution reads of a cell: spacer, hidden sides, own border.
  bool m_spacer = false;
  bool m_hidden[4] = {false, false, false, false};
  // Set with `m_copy_of` (below) when the copy takes the source's settings
  // but none of its content: a cell split off a merge. Kept beside the
  // flags above, where it takes no room of its own.
  bool m_copy_settings_only = false;
  // Made on the first write, on the box-border manager of the table the
  // cell's row belongs to, so that cells with equal borders share one
  // content. Read it through a const path: the non-const side and diagonal
  // accessors of a shared border are writes.
  std::unique_ptr<FrugalBoxBorder> m_border;
  FrugalBoxBorder& EnsureBorder();
  const FrugalBoxBorder* ReadBorder() const noexcept { return m_border.get(); }
  // Own-formatting status bits: 1 background, 2 << side a side border.
  UInt32 m_status_bits = 0;
  // True when every given bit is set (so 0 is always true).
  bool TestStatusBits(UInt32 bits) const noexcept { return (m_status_bits & bits) == bits; }
  void SetStatusBits(UInt32 bits) noexcept { m_status_bits |= bits & kStatusBitMask; }
  // Removes all five bits, whatever is given.
  void ClearStatusBits() noexcept { m_status_bits = 0; }
  static constexpr UInt32 kStatusBitMask = 0x1F;
  // The element of this cell, and the element of the cell this one was
  // copied from (until the element side has taken the copy over).
  TableGridLink* m_link = nullptr;
  TableGridLink* m_copy_of = nullptr;

 private:
  TableGridRow* m_row;
  Int32 m_column = 0;
  Int32 m_row_index = 0;
};

class TableGridRow {
 public:
  TableGridRow(TableGrid* table, UInt32 index) : m_table(table), m_index(index) {}
  ~TableGridRow();
  TableGridRow(const TableGridRow&) = delete;
  TableGridRow& operator=(const TableGridRow&) = delete;

  // The element of this row (told when the row goes).
  TableGridLink* m_link = nullptr;

  TableGrid* GetTable() const noexcept { return m_table; }
  UInt32 GetIndex() const noexcept { return m_index; }
  void SetIndex(UInt32 i) noexcept { m_index = i; }

  // Row flags are numbered 1 to 32 (flag n is bit (n - 1) mod 32).
  void SetRowFlag(UInt32 n) noexcept { m_flags |= 1u << ((n - 1) & 31); }
  bool HasRowFlag(UInt32 n) const noexcept { return (m_flags >> ((n - 1) & 31)) & 1; }
  UInt32 GetRowFlags() const noexcept { return m_flags; }
  void SetRowFlags(UInt32 f) noexcept { m_flags = f; }
  // The element flag word (0x800 rows made by templates, 0x400 a used
  // template row).
  UInt16 GetElementFlags() const noexcept { return m_element_flags; }
  void SetElementFlags(UInt16 bits) noexcept { m_element_flags |= bits; }

  // Cell placement at the first free column (the grid widens when full).
  TableGridCell* AddCell(Int32 kind = 0, double width = 0);
  TableGridCell* AddHMergedCell(Int32 count, Int32 kind = 0, double width = 0);
  TableGridCell* BeginHMergedCell(Int32 kind = 0, double width = 0);
  void ExtendHMergedCell();
  TableGridCell* AddVMergedCell(Int32 x_span, Int32 y_span, Int32 kind = 0, double width = 0);
  TableGridCell* BeginVMergedCell(Int32 x_span, Int32 kind = 0, double width = 0);
  // Closes the open merge at that column of the table's last row.
  TableGridCell* FinalizeVMergedCell(UInt32 column);
  // A new cell before `before` (null appends), taking its column.
  TableGridCell* InsertCell(TableGridCell* before, Int32 kind = 0, double width = 0);
  TableGridCell* AddDefaultCell(UInt32 column);
  void PadToColumns(UInt32 count);
  // Occupied positions from column 0 up to the first free one.
  UInt32 NumCells() const;
  TableGridCell* GetCell(UInt32 column);
  TableGridCell* FindCell(UInt32 column) const;
  // Removes a child cell, compacting the grid when it stands at its column.
  void RemoveCell(TableGridCell* cell);

  double GetHeight() const;
  void SetHeight(double points);

  const std::vector<std::unique_ptr<TableGridCell>>& Cells() const noexcept { return m_cells; }
  Int32 ChildIndex(const TableGridCell* cell) const noexcept;
  // Inserts an owned cell after `after` (null: as the first child).
  TableGridCell* InsertChildAfter(std::unique_ptr<TableGridCell> cell, const TableGridCell* after);
  TableGridCell* AppendChild(std::unique_ptr<TableGridCell> cell);
  // Unlinks and destroys a child without touching the grid.
  void DestroyChild(TableGridCell* cell);

 private:
  friend class TableGrid;
  void RenumberColumns(UInt32 from);

  TableGrid* m_table;
  UInt32 m_index;
  UInt32 m_flags = 0;
  UInt16 m_element_flags = 0;
  std::vector<std::unique_ptr<TableGridCell>> m_cells;
};

class TableGrid {
 public:
  static constexpr const char* kSourcePath = "Layout/FlowDocument/impl/SimpleTable";
  static constexpr const char* kRowSourcePath = "Layout/FlowDocument/impl/SimpleTableRow";
  // Bounds on data-driven sizes: columns, and grid positions in all.
  static constexpr UInt64 kMaxColumns = 16384;
  static constexpr UInt64 kMaxEntries = UInt64(1) << 24;

  struct Entry {
    UInt32 m_status = 0;
    TableGridCell* m_cell = nullptr;
  };

  TableGrid();
  // Shares the box-border manager of `borders` (a clone's source).
  explicit TableGrid(std::shared_ptr<FrugalBoxBorderManager> borders);
  ~TableGrid();
  TableGrid(const TableGrid&) = delete;
  TableGrid& operator=(const TableGrid&) = delete;

  // The manager that interns the borders of this table's cells; clones
  // share it.
  const std::shared_ptr<FrugalBoxBorderManager>& BorderManager() const noexcept { return m_border_manager; }

  // Grid shape (NumGridRows is normally larger than the row count).
  UInt32 NumCols() const noexcept { return m_cols; }
  UInt32 NumGridRows() const noexcept { return m_grid_rows; }
  Entry& At(UInt32 x, UInt32 y) { return m_entries[static_cast<std::size_t>(y) * m_cols + x]; }
  const Entry& At(UInt32 x, UInt32 y) const { return m_entries[static_cast<std::size_t>(y) * m_cols + x]; }
  void SetNumCols(UInt32 n);
  void SetNumGridRows(UInt32 n);

  // Rows.
  TableGridRow* AddRow();
  TableGridRow* InsertRow(UInt32 index);
  void RemoveRow(TableGridRow* row);
  // As RemoveRow, handing the row over instead of destroying it.
  std::unique_ptr<TableGridRow> TakeRow(TableGridRow* row);
  // Moves a row of this grid to `index` of `target` (this grid too) with
  // its height and the widths of its cells. Its own cells go one row high;
  // the positions a merge from above or the default cell held take the
  // target's default cell; a merge in the target that passes the new row
  // continues through it where the row brings no cell, else ends above it.
  TableGridRow* MoveRowTo(TableGridRow* row, TableGrid& target, UInt32 index);
  // A copy of row `source` of another grid at `index`, placed as a moved row
  // is, with copies of the row's own cells (listed in `copied` with their
  // sources when given).
  TableGridRow* CopyRowFrom(const TableGrid& from, UInt32 source, UInt32 index,
                            std::vector<std::pair<const TableGridCell*, TableGridCell*>>* copied = nullptr);
  TableGridRow* GetRow(UInt32 index) const noexcept;
  UInt32 NumRows() const noexcept { return static_cast<UInt32>(m_rows.size()); }
  UInt32 NumColumns() const noexcept { return m_cols; }
  // Both take signed 64-bit counts: a negative count or one past the bounds
  // throws LayoutAssertException and changes nothing.
  void SetNumColumns(Int64 n);
  void SetNumRows(Int64 n);

  // Cells.
  TableGridCell* FindCell(UInt32 x, UInt32 y) const noexcept;
  TableGridCell* GetOrCreateCell(UInt32 x, UInt32 y);
  TableGridCell* GetDefaultCell();
  TableGridRow* GetOrCreateDefaultRow();
  bool IsDefaultCell(const TableGridCell* cell) const noexcept { return cell && cell == m_default_cell.get(); }
  TableGridCell* FilterDefaultCell(TableGridCell* cell) const noexcept { return IsDefaultCell(cell) ? nullptr : cell; }
  UInt32 FirstFreeColumn(UInt32 y) const;

  // Placement primitives.
  UInt32 PlaceCell(UInt32 y, UInt32 x, TableGridCell* cell, Int32 kind, double value);
  UInt32 PlaceHMergedCell(UInt32 y, UInt32 x, TableGridCell* cell, UInt32 b, Int32 kind, double value);
  UInt32 AppendHMergedEntry(UInt32 y, TableGridCell* cell, bool starts_new, Int32 kind, double value);
  struct MarkFlags {
    UInt32 first = 0, middle = 0, last = 0;
  };
  void MarkRange(TableGridCell* cell, UInt32 x0, UInt32 x1, UInt32 y0, UInt32 y1, MarkFlags h, MarkFlags v);
  void PlaceVMergedCell(UInt32 r, TableGridCell* cell, UInt32 b, UInt32 h, Int32 kind, double value);
  void RegisterCellWidth(TableGridCell* cell, bool merged, Int32 kind, double value);
  void GrowVMergedColumns();
  void FinalizeVMergedCell(TableGridCell* cell);
  // Runs of entries holding the cell: (first, end exclusive).
  std::pair<UInt32, UInt32> FindCellHorzRange(UInt32 row, const TableGridCell* cell, Int64 hint) const;
  std::pair<UInt32, UInt32> FindCellVertRange(UInt32 column, const TableGridCell* cell, Int64 hint) const;

  // Spans and ranges.
  GridSpan HorizontalCellSpan(UInt32 x, UInt32 y) const;
  GridSpan VerticalCellSpan(UInt32 x, UInt32 y) const;
  TableRange2D GetRange2D(const TableGridCell* cell) const;
  void DeleteCell(TableGridCell* cell);
  void ReplaceCellSpan(TableGridCell* cell, UInt32 x, UInt32 y);
  void MergeCellsSkipChecks(TableGridCell* cell, const TableRange2D& range, Int32 kind, double value);
  void SplitCellsSkipChecks(TableGridCell* cell, const TableRange2D& range);
  void SplitOrMergeCells(TableGridCell* cell, const TableRange2D& range);
  // The range clipped to the table, and whether its edges follow cells.
  std::pair<TableRange2D, bool> DoPreMergeChecks(const TableGridCell* source, const TableRange2D& range);
  bool CheckRangeEdges(const TableRange2D& range) const;
  // Merges the cell over the range when the checks allow it.
  bool MergeWithRange(TableGridCell* cell, const TableRange2D& range);

  // Sizes.
  void DistributeRows(UInt32 first_row_index, UInt32 num_rows, double total);
  void DistributeColumns(UInt32 first_column_index, UInt32 num_columns, double total);
  double RowHeight(UInt32 row_index) const;
  void SetRowHeightUnits(UInt32 row_index, Int32 units);
  const ColumnWidthRecord& ColumnWidth(UInt32 column_index) const;
  void SetColumnWidth(UInt32 column_index, const ColumnWidthRecord& width);
  void SetDefaultRowHeight(double points);
  double GetDefaultRowHeight() const noexcept;
  Int32 DefaultRowHeightUnits() const noexcept { return m_default_row_height; }
  const std::vector<Int32>& RowHeightsUnits() const noexcept { return m_sizes_y; }
  const std::vector<ColumnWidthRecord>& ColumnWidths() const noexcept { return m_sizes_x; }
  const ColumnWidthRecord* MergedWidth(const TableGridCell* cell) const;
  ColumnWidthRecord PreferredWidthOf(const TableGridCell* cell) const;

  // Template support: `count` empty row slots at `index` (null rows until
  // filled), a row taken out of the list that stays a child, a row put in
  // an empty slot.
  void InsertEmptyRows(UInt32 index, UInt32 count);
  TableGridRow* DetachRow(UInt32 index);
  // Removes the row slot, its grid row and its height (the row object is
  // not touched).
  void RemoveRowData(UInt32 index) { RemoveRowFromGrid(index); }
  void SetRowAt(UInt32 index, std::unique_ptr<TableGridRow> row);
  const std::vector<std::unique_ptr<TableGridRow>>& DetachedRows() const noexcept { return m_detached_rows; }

  // A copy of the table: sizes, rows and cells, with the grid re-pointed at
  // the copied cells; a shallow copy has the columns but no rows.
  std::unique_ptr<TableGrid> Clone(bool shallow) const;
  // Copies row `source` to a new row at `index`. Next to the source row, a
  // vertical merge through the source continues into the copy; further
  // away, the copy's merged positions become single cells.
  TableGridRow* CopyRow(UInt32 source, UInt32 index);

  // Every problem of the grid, one line each; empty when consistent.
  std::vector<std::string> CheckInvariants() const;

 private:
  friend class TableGridRow;
  struct MovedRow {
    std::vector<Entry> entries;
    std::vector<std::pair<TableGridCell*, ColumnWidthRecord>> widths;
    Int32 height = -1;
  };
  TableGridRow* AdoptMovedRow(std::unique_ptr<TableGridRow> row, UInt32 index, MovedRow moved);
  // Ends the cell's vertical merge above row y.
  void CutVMergeAt(TableGridCell* cell, UInt32 y);
  void GrowColumnsTo(UInt64 n);
  void EnsureEntries(UInt64 cols, UInt64 rows) const;
  void OpenRowGap(UInt32 i);
  void RemoveRowFromGrid(UInt32 i);
  void RenumberRows(UInt32 first);
  static bool IsOrigin(UInt32 status) noexcept;
  void FillDefault(UInt32 x, UInt32 y);

  // Declared first so that it outlives every cell border.
  std::shared_ptr<FrugalBoxBorderManager> m_border_manager;
  std::vector<Entry> m_entries;
  UInt32 m_cols = 0;
  UInt32 m_grid_rows = 0;
  std::vector<std::unique_ptr<TableGridRow>> m_rows;
  std::vector<std::unique_ptr<TableGridRow>> m_detached_rows;
  std::unique_ptr<TableGridRow> m_default_row;
  std::unique_ptr<TableGridCell> m_default_cell;
  std::vector<ColumnWidthRecord> m_sizes_x;
  std::vector<Int32> m_sizes_y;
  std::unordered_map<const TableGridCell*, ColumnWidthRecord> m_merged_widths;
  Int32 m_default_row_height = 0;
};

// The cell a row ends with, read from its right end: positions that only
// continue a vertical merge from above, and free positions past a short
// row's end, are passed over. Kind 2 with the cell, or kind 0 (no cell)
// for a grid without columns or a row that holds only such positions.
struct LastCellResult {
  Int32 kind = 0;
  TableGridCell* cell = nullptr;
};
LastCellResult LastCellInRow(const TableGrid& grid, UInt32 row, UInt32 column_count);

}  // namespace Layout
}  // namespace zel
