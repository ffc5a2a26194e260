// The laid-out rows of a table: a cursor over the rows of one SimpleTable
// that places them down the area it is given, one after another from the
// row it stands on. It repeats the header rows at the top of every page it
// continues on (through a copy of itself, the header placer), keeps rows
// that must stay together on one page (undoing them together), starts a
// new page before a row that asks for it, defers a row whose stored height
// no longer fits, splits a row at the end of a page when nothing else can
// be done, and carries cells merged over several rows across page breaks.
// What the rows share with their table (widths, placed-row records) lives
// in a SharedTableContext held by both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableCell;

// The state a laid-out table shares with its rows.
struct SharedTableContext {
  // One width per column in units, fixed once per table.
  std::vector<Int32> widths;
  bool widths_done = false;
  Int32 total_width = 0;
  // The table's indent less the legacy left pad.
  Int32 side_inset = 0;
  // The table's across position in the area of the current placement.
  Int32 table_x = 0;
  // One record per row placed by the current placement, header copies
  // first, relative to the area's top left corner.
  std::vector<PlacedRowRecord> placed;
  UInt32 header_records = 0;
  // The paragraph laid out just before the table keeps with the next one.
  bool preceding_keep_with_next = false;
  // Cells holding floats fit their parts beside the page's floats; off for
  // a part laid over them at the top of a page where no band takes the
  // table.
  bool float_check = true;
  // Asked after each body row (or group kept together) is placed, with
  // the bottom it reached: false stops the rows there, the table then
  // placing its part again (it went into a float).
  std::function<bool(Int32 bottom)> row_check;
};

class MutableTableRow final : public LaidOutElement {
 public:
  // A cursor at the table's first row. A table laid out inside a table
  // cell repeats no header rows.
  MutableTableRow(ObjectPool* pool, PaginationContext* context, const SimpleTable* table,
                  std::shared_ptr<SharedTableContext> shared, bool inside_row);
  // A copy of `source` (clones and the header placer); its cells in
  // progress are cloned, its saved group and header placer are not taken.
  MutableTableRow(ObjectPool* pool, PaginationContext* context, const MutableTableRow& source,
                  std::shared_ptr<SharedTableContext> shared);

  TypeMaskBits TypeMask() const override { return TypeMask::kMutableTableRow; }
  // Places rows from the current one down the record's area from its used
  // height on, at the shared context's across position. Reports placed
  // whole once the last row is placed, continues while rows remain, and
  // nothing placed when no body row could be placed here.
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  // A clone sharing `shared` (a table's clone gives its own context).
  MutableTableRow* CloneWith(std::shared_ptr<SharedTableContext> shared);
  void KeepChildrenAlive() override;

  const SimpleTable* Table() const noexcept { return m_table; }
  UInt32 CurrentRow() const noexcept { return m_current_row; }
  void SetCurrentRow(UInt32 row) noexcept { m_current_row = row; }
  UInt32 HeaderRowCount() const noexcept { return m_header_rows; }
  // Distance from the table's content origin on this page to the top of
  // the next row.
  Int32 FlowOffset() const noexcept { return m_flow_offset; }
  // Rows (header copies included) placed on the current page.
  Int32 RowsOnPage() const noexcept { return m_rows_on_page; }
  // The last placement pushed a row to the next page.
  bool Deferred() const noexcept { return m_deferred; }
  // A row at which the rows are pushed to the next page regardless of
  // room (0: none); cleared when it takes effect.
  void SetBreakRow(UInt32 row) noexcept { m_break_row = row; }
  UInt32 BreakRow() const noexcept { return m_break_row; }
  // How far the widest row of the last placement of a centred or
  // end-justified table passed the area's width (0: none).
  Int32 JustificationOverflow() const noexcept { return m_justification_overflow; }
  // Room added below the table after its last row.
  Int32 BottomAllowance() const noexcept { return m_bottom_allowance; }
  void SetBottomAllowance(Int32 units) noexcept { m_bottom_allowance = units; }
  const MutableTableRow* HeaderPlacer() const noexcept { return m_header_placer; }
  // The table starts at the top of its area in this placement (a row that
  // begins a new page is placed there).
  void SetAtPageTop(bool top) noexcept { m_at_page_top = top; }

  // Keep-together queries of the current row: the next row is attached to
  // it, it is attached to the previous row, it must not split.
  bool NextRowAttached() const;
  bool PreviousRowAttached() const;
  bool CurrentRowCantSplit() const;
  // The width of a column: the shared width once fixed, else from the
  // column's definition (automatic 0, percent of `region_width`, points).
  Int32 ColumnWidthUnits(UInt32 column, Int32 region_width) const;
  // The largest start offset of the cells of the current row that begin or
  // end there (cells continuing a merge are passed over).
  Int32 MaxEndingCellOffset() const;
  // The cells of grid row `row` that do not continue a merge start at
  // `offset`; answers how many columns took it.
  UInt32 SetCellStartOffsets(Int32 offset, UInt32 row);
  Int32 CellStartOffset(UInt32 column) const noexcept {
    return column < m_start_offsets.size() ? m_start_offsets[column] : 0;
  }
  // Where the current row continues on the next page, the cells that end a
  // merge in it take the row's stored height as their part's height there.
  void ApplyMergeEndHeights();
  Int32 FixedCellExtent(UInt32 column) const noexcept {
    return column < m_fixed_extents.size() ? m_fixed_extents[column] : -1;
  }
  // The table style's cell spacing in units (0 when not a number).
  Int32 CellSpacingUnits() const;
  // The table's horizontal justification, mirrored for a right-to-left
  // table.
  UInt8 TableJustification() const;
  // Readies the header placer (made on first use) to place the header rows
  // from row 0 at this row's flow offset; false without header rows.
  bool PrepareHeaderPlacer();

  // A cell's content placed in the current row, kept until the row's height
  // is known: the open cell it belongs to and what it drew.
  struct SavedCellBox {
    bool valid = false;
    size_t open_index = 0;
    PageContentBuffer content;
    bool IsValid() const noexcept { return valid; }
  };
  struct SavedElement {
    UInt64 value = 0;
    SavedCellBox box;
  };
  // Keeps `box` at `index` of the saved list (growing it with empty
  // entries); `box` is left empty. An index already saved is refused.
  void SaveChildBox(SavedCellBox& box, UInt32 index);
  // The box saved at `index`; an index without a saved box is refused.
  const SavedCellBox& GetSavedChild(UInt32 index) const;
  UInt32 SavedElementCount() const noexcept { return static_cast<UInt32>(m_saved_elements.size()); }
  // Saves since the last end of a row placement.
  Int32 SavedCount() const noexcept { return m_saved_count; }
  // Ends a row's placement: the saved boxes are let go, last first.
  void EndRowPlacement();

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
    // Where content completed by an earlier row of the part, or by a row
    // split at the page end, lies in the part's output, until the part's
    // bottom is known (no buffer: none waits). Only valid within one
    // placement.
    PageContentBuffer* placed_in = nullptr;
    size_t placed_first = 0, placed_end = 0;
  };
  // A cell's content moved down its part by its vertical justification
  // once the part's bottom is known; applied when the page part's output
  // is complete, since a keep-together group may still undo the rows.
  struct PartMove {
    PageContentBuffer* buffer = nullptr;
    size_t first = 0, end = 0;
    Int32 dy = 0;
  };
  struct RowOutcome {
    bool placed = false;
    bool split = false;
    Int32 bottom = 0;
  };
  struct RowCells;
  struct RowLoop;

  RowOutcome PlaceRow(UInt32 row, Int32 top, bool force, bool header, PlacementRecord& area, PageContentBuffer& out);
  // Moves the content of a cell that begins and ends in row `row` down the
  // row (which ends at `row_bottom`) by the cell's vertical justification:
  // centred or to the end of the room its padding leaves.
  void AlignCellContent(SavedCellBox& placed, Int64 row_bottom, UInt32 row);
  // How far the content of `open`'s part goes down by the cell's vertical
  // justification when the part ends at `part_bottom` (0: it stays).
  Int32 CellContentShift(const OpenCell& open, Int64 part_bottom) const;
  // The part of `open` ends at `part_bottom`: content of it that waits in
  // the output is noted to move down by the cell's justification.
  void NotePartEnd(OpenCell& open, Int64 part_bottom);
  // Output of `from` was appended to `to` at `offset`: what waits in it
  // now lies there.
  void RebaseWaitingContent(const PageContentBuffer* from, PageContentBuffer* to, size_t offset);
  // Moves the noted content and forgets every wait (the buffers are the
  // placement's own).
  void ApplyPartMoves();
  // What a row placed from `top` leaves free above the area's end for the
  // table's bottom border, which closes the table's part on the page below
  // its last row; in document mode 1 a row outside a keep-together group
  // also leaves room for its cells' own bottom borders. Nothing is held
  // back where the border is as wide as the room below `top`.
  Int32 BottomBorderReserve(UInt32 row, Int32 top, const PlacementRecord& area) const;
  // Places rows [first, end) one after another from `y` on; answers
  // whether any was placed (`y` ends at the last placed row's bottom).
  bool PlaceRows(UInt32 first, UInt32 end, bool header, bool force, Int32& y, PlacementRecord& record,
                 PageContentBuffer& out);
  void CloseCellPart(OpenCell& open, Int32 bottom, Int32 table_x, PageContentBuffer& out) const;
  // The structure label of a cell's part placed in grid row `row`.
  std::string CellStructureLabel(const OpenCell& open, UInt32 row) const;
  std::string CellClipName(const OpenCell& open, UInt32 row) const;
  void AddCellClip(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y, Int32 w,
                   Int32 h) const;
  void AddCellClipEnd(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y) const;
  Int32 ColumnOffset(UInt32 column) const;
  Int32 SpanWidth(UInt32 first, UInt32 count) const;
  bool RowHasFlag(UInt32 row, UInt32 flag) const;
  bool AttachedToNextRow(UInt32 row) const;
  bool CantSplitRow(UInt32 row) const;
  bool BreaksBefore(UInt32 row) const;
  static std::vector<OpenCell> CloneOpenCells(const std::vector<OpenCell>& cells);
  void SaveForGroup(Int32 y);
  void RestoreGroup(Int32& y);
  void DropGroupSave();

  const SimpleTable* m_table;
  std::shared_ptr<SharedTableContext> m_shared;
  UInt32 m_current_row = 0;
  UInt32 m_header_rows = 0;
  Int32 m_flow_offset = 0;
  // The content origin of the current page's part (page coordinates), and
  // the width of the area it is placed in.
  Int32 m_origin = 0;
  Int32 m_region_width = 0;
  Int32 m_rows_on_page = 0;
  bool m_at_page_top = false;
  // Rows are being placed as one keep-together group.
  bool m_in_group = false;
  bool m_deferred = false;
  UInt32 m_break_row = 0;
  Int32 m_bottom_allowance = 0;
  Int32 m_justification_overflow = 0;
  // Per column: the flow offset at which the cell's vertical extent began,
  // and the fixed height of a merge-ending cell's continued part (-1 none).
  std::vector<Int32> m_start_offsets;
  std::vector<Int32> m_fixed_extents;
  // What is left of a split row's minimum height.
  Int32 m_row_remaining = -1;
  std::vector<OpenCell> m_open;
  std::vector<PartMove> m_part_moves;
  // The cursors saved while a row is tried.
  std::vector<ChildCursor> m_trial_saves;
  struct GroupSave {
    bool active = false;
    std::vector<OpenCell> open;
    size_t placed = 0;
    size_t part_moves = 0;
    UInt32 current_row = 0;
    Int32 row_remaining = -1;
    Int32 rows_on_page = 0;
    Int32 flow_offset = 0;
    Int32 y = 0;
    std::vector<Int32> start_offsets, fixed_extents;
    FloatManager::State floats;
  };
  GroupSave m_group;
  MutableTableRow* m_header_placer = nullptr;
  std::vector<SavedElement> m_saved_elements;
  Int32 m_saved_count = 0;
};

}  // namespace Layout
}  // namespace zel
