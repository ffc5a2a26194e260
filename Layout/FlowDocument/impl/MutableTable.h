// The laid-out table: places the rows of a SimpleTable one after another in
// the area it is given, sizes the columns, steps rows down past floats,
// repeats the header rows on every page it continues on, splits a row that
// does not fit at the top of a page, and carries cells merged over several
// rows across page breaks. Each placed cell part is written as a box of
// kind 1 inside the table's and row's structure labels; the placed rows are
// kept as records for drawing backgrounds and borders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableCell;

class MutableTable final : public LaidOutElement {
 public:
  MutableTable(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const SimpleTable* table);

  TypeMaskBits TypeMask() const override { return TypeMask::kMutableTable; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override;

  const SimpleTable* Table() const noexcept { return m_table; }
  // The first row not yet placed whole.
  UInt32 CurrentRow() const noexcept { return m_current_row; }
  const std::vector<Int32>& ColumnWidths() const noexcept { return m_widths; }
  // The rows placed by the last placement (header copies first).
  const std::vector<PlacedRowRecord>& PlacedRows() const noexcept { return m_placed; }
  UInt32 HeaderRecordCount() const noexcept { return m_header_records; }
  // The first body row of the last placement.
  UInt32 PartStartRow() const noexcept { return m_part_start_row; }
  // The drawing of the last placed part, recorded from the area's top left
  // corner: the cell backgrounds (drawn before the cells' content) and the
  // borders (drawn over it). Null before anything was placed.
  const std::shared_ptr<const BasicContentBuffer>& PartBackgrounds() const noexcept { return m_backgrounds; }
  const std::shared_ptr<const BasicContentBuffer>& PartBorders() const noexcept { return m_borders; }
  // Leading rows flagged as header rows (repeated on continued pages).
  UInt32 HeaderRowCount() const noexcept { return m_header_rows; }

  // Nested auto-fit tables measure their cells inside the trials of the
  // tables around them, each level multiplying the trials by twice its
  // cells; past this many levels of trials a table takes the widths its
  // definitions give.
  static constexpr Int32 kMaxMeasuringNesting = 3;

 private:
  // A cell in progress: placed on an earlier page or row but not finished
  // (its content did not fit, or it spans rows not placed yet).
  struct OpenCell {
    const SimpleTableCell* cell = nullptr;
    UInt32 first_column = 0, columns = 1;
    UInt32 last_row = 0;
    ChildCursor content;
    bool content_done = false;
    // Top of the cell's part on this page (-1: not begun on this page) and
    // the bottom its content reaches.
    Int32 page_top = -1;
    Int32 need_bottom = 0;
  };
  struct RowOutcome {
    bool placed = false;
    bool split = false;
    Int32 bottom = 0;
  };

  // The row's cells and the table's rows go through the shared child loop
  // as its row and table instances.
  struct RowCells;
  struct TableRows;

  RowOutcome PlaceRow(UInt32 row, Int32 top, Int32 table_x, bool force, bool header, PlacementRecord& area,
                      PageContentBuffer& out);
  // Places rows [first, end) one after another from `y` on; answers
  // whether any was placed (`y` ends at the last placed row's bottom).
  bool PlaceRows(UInt32 first, UInt32 end, bool header, bool force, Int32& y, Int32 table_x, PlacementRecord& record,
                 PageContentBuffer& out);
  void CloseCellPart(OpenCell& open, Int32 bottom, Int32 table_x, PageContentBuffer& out) const;
  // The clip of a cell part's content: pushed under a name made from the
  // table's number and the cell's row and column, so that every run names
  // it alike, and popped after the content.
  std::string CellClipName(const OpenCell& open, UInt32 row) const;
  void AddCellClip(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y, Int32 w,
                   Int32 h) const;
  void AddCellClipEnd(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y) const;
  // Records the backgrounds and borders of the rows placed by the last
  // placement (m_placed, whose first body record shows `start_row`).
  void RecordPartDrawing(UInt32 start_row);
  Int32 ColumnOffset(UInt32 column) const;
  Int32 SpanWidth(UInt32 first, UInt32 count) const;
  void CopyStateFrom(const MutableTable& other);
  // Row flags of the model: attached to the next row (the two stay on one
  // page), must not split, begins a new page.
  bool RowHasFlag(UInt32 row, UInt32 flag) const;
  bool AttachedToNextRow(UInt32 row) const;
  bool CantSplitRow(UInt32 row) const;
  bool BreaksBefore(UInt32 row) const;
  // The state a keep-together group starts from, to undo the group.
  static std::vector<OpenCell> CloneOpenCells(const std::vector<OpenCell>& cells);
  void SaveForGroup(Int32 y);
  void RestoreGroup(Int32& y);
  void DropGroupSave();
  // The widths, once per table: measured from the content when the table
  // fits itself to it, else from the column definitions.
  void FixColumnWidths(PlacementRecord& record);

  const SimpleTable* m_table;
  std::vector<Int32> m_widths;
  bool m_widths_done = false;
  UInt32 m_current_row = 0;
  UInt32 m_header_rows = 0;
  bool m_started = false;
  // What is left of a split row's minimum height.
  Int32 m_row_remaining = -1;
  std::vector<OpenCell> m_open;
  // The body's open cells while header rows are placed, and the cursors
  // saved while a row is tried.
  std::vector<OpenCell> m_parked;
  std::vector<ChildCursor> m_trial_saves;
  std::vector<PlacedRowRecord> m_placed;
  // The save point of the keep-together group being placed.
  struct GroupSave {
    bool active = false;
    std::vector<OpenCell> open;
    size_t placed = 0;
    UInt32 current_row = 0;
    Int32 row_remaining = -1;
    Int32 y = 0;
    FloatManager::State floats;
  };
  GroupSave m_group;
  UInt32 m_header_records = 0;
  UInt32 m_part_start_row = 0;
  std::shared_ptr<const BasicContentBuffer> m_backgrounds;
  std::shared_ptr<const BasicContentBuffer> m_borders;
};

}  // namespace Layout
}  // namespace zel
