#include "Layout/FlowDocument/impl/MutableTableRow.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowOutput/PlacementSupport.h"
#include "Layout/FlowDocument/impl/TableBands.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "Layout/FlowDocument/impl/ColumnWidths.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/PlacementAlgorithms.h"
#include "Layout/FlowDocument/impl/MutableTableCellWithFloats.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/RowCellOrder.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kUnboundedUnits = 0x3FFFFFFF;

Int32 ClampUnits(Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -kUnboundedUnits, kUnboundedUnits)); }

bool IsHeaderRow(const TableGridRow* row) {
  return row != nullptr && (row->HasRowFlag(SimpleTableRow::kHeaderFlag) || row->HasRowFlag(SimpleTableRow::kRepeatedHeaderFlag));
}

// A cell that takes part in a merge over rows without ending it there.
bool ContinuesMerge(UInt32 status) { return (status & eVMerged) != 0 && (status & eVEnd) == 0; }

// A grid position that holds a cell element of its own (not free, not the
// default cell, not a spacer).
bool HoldsCellElement(const TableGrid& grid, const TableGrid::Entry& e) {
  return e.m_status != 0 && e.m_cell != nullptr && !grid.IsDefaultCell(e.m_cell) && !e.m_cell->m_spacer &&
         e.m_cell->m_link != nullptr;
}

// The cell positions of grid row `row` for the row's cell preparation.
std::vector<RowCellSlot> RowSlots(const TableGrid& grid, UInt32 row) {
  std::vector<RowCellSlot> slots(grid.NumCols());
  for (UInt32 x = 0; x < grid.NumCols();) {
    const TableGrid::Entry& e = grid.At(x, row);
    UInt32 end = x + 1;
    while (end < grid.NumCols() && e.m_cell != nullptr && grid.At(end, row).m_cell == e.m_cell) ++end;
    const bool element = HoldsCellElement(grid, e);
    const auto* cell = element ? static_cast<const SimpleTableCell*>(e.m_cell->m_link) : nullptr;
    for (UInt32 c = x; c < end; ++c) {
      RowCellSlot& slot = slots[c];
      slot.first_column = x;
      slot.columns = end - x;
      slot.starts = element && c == x;
      slot.continues_merge = element && e.m_cell->GetY() >= 0 && static_cast<UInt32>(e.m_cell->GetY()) < row;
      slot.has_content = cell != nullptr && cell->ConstFirstChild() != nullptr;
      slot.may_overflow = cell != nullptr && !cell->GetClipping();
    }
    x = end;
  }
  return slots;
}

// After a row's loop over its cells or a table's loop over its rows: a
// loop the cancel byte stopped interrupts the placement, and a loop nested
// past the depth cap, which placed nothing, is a pagination error.
void EndChildLoop(Int32 depth, PlacementRecord& record, PaginationContext& context) {
  context.CheckCancelled(record);
  if (depth > static_cast<Int32>(kMaxPlacementDepth)) {
    record.flags |= PlacementRecord::kPaginationError;
    context.NotePaginationError();
  }
}

}  // namespace

MutableTableRow::MutableTableRow(ObjectPool* pool, PaginationContext* context, const SimpleTable* table,
                                 std::shared_ptr<SharedTableContext> shared, bool inside_row)
    : LaidOutElement(pool, context, nullptr, nullptr), m_table(table), m_shared(std::move(shared)) {
  if (m_table == nullptr) return;
  const TableGrid& grid = m_table->Grid();
  m_start_offsets.assign(grid.NumCols(), 0);
  m_fixed_extents.assign(grid.NumCols(), -1);
  if (!inside_row) {
    while (m_header_rows < grid.NumRows() && IsHeaderRow(grid.GetRow(m_header_rows))) ++m_header_rows;
    // A table of header rows only has nothing to repeat them over.
    if (m_header_rows == grid.NumRows()) m_header_rows = 0;
  }
}

MutableTableRow::MutableTableRow(ObjectPool* pool, PaginationContext* context, const MutableTableRow& source,
                                 std::shared_ptr<SharedTableContext> shared)
    : LaidOutElement(pool, context, nullptr, nullptr),
      m_table(source.m_table),
      m_shared(std::move(shared)),
      m_current_row(source.m_current_row),
      m_header_rows(source.m_header_rows),
      m_flow_offset(source.m_flow_offset),
      m_origin(source.m_origin),
      m_region_width(source.m_region_width),
      m_rows_on_page(source.m_rows_on_page),
      m_break_row(source.m_break_row),
      m_bottom_allowance(source.m_bottom_allowance),
      m_justification_overflow(source.m_justification_overflow),
      m_start_offsets(source.m_start_offsets),
      m_fixed_extents(source.m_fixed_extents),
      m_row_remaining(source.m_row_remaining),
      m_open(CloneOpenCells(source.m_open)) {
  // What waits in the source's output is the source's to move.
  for (OpenCell& open : m_open) open.placed_in = nullptr;
}

MutableTableRow* MutableTableRow::CloneWith(std::shared_ptr<SharedTableContext> shared) {
  auto* copy = Context().Pools().Create<MutableTableRow>(kPoolTableRow, &Context(), *this, std::move(shared));
  if (copy != nullptr) CopyLinksTo(copy);
  return copy;
}

LaidOutElement* MutableTableRow::Clone() { return CloneWith(m_shared); }

void MutableTableRow::KeepChildrenAlive() {
  auto keep = [](const OpenCell& open) { open.content.Keep(); };
  for (const OpenCell& open : m_open) keep(open);
  for (const ChildCursor& c : m_trial_saves) c.Keep();
  for (const OpenCell& open : m_group.open) keep(open);
  if (m_header_placer != nullptr) KeepChainAlive(m_header_placer);
}

Int32 MutableTableRow::ColumnOffset(UInt32 column) const { return SpanWidth(0, column); }

Int32 MutableTableRow::SpanWidth(UInt32 first, UInt32 count) const {
  Int64 w = 0;
  const UInt32 columns = m_table->NumColumns();
  for (UInt32 c = first; c < columns && c - first < count; ++c) w += ColumnWidthUnits(c, m_region_width);
  return ClampUnits(w);
}

bool MutableTableRow::NextRowAttached() const { return AttachedToNextRow(m_current_row); }

bool MutableTableRow::PreviousRowAttached() const {
  if (m_current_row == 0 || m_current_row >= m_table->NumRows()) return false;
  return RowHasFlag(m_current_row - 1, SimpleTableRow::kAttachedToNextFlag);
}

bool MutableTableRow::CurrentRowCantSplit() const {
  return m_current_row < m_table->NumRows() && CantSplitRow(m_current_row);
}

Int32 MutableTableRow::ColumnWidthUnits(UInt32 column, Int32 region_width) const {
  if (m_shared != nullptr && m_shared->widths_done)
    return column < m_shared->widths.size() ? m_shared->widths[column] : 0;
  if (column >= m_table->NumColumns()) return 0;
  const ColumnWidthRecord& def = m_table->ColumnWidth(column);
  if (!std::isfinite(def.value)) return 0;
  if (def.kind == 1)
    return ClampUnits(PointsToUnits(std::fabs(static_cast<double>(region_width)) * 0.025 * def.value / 100.0));
  if (def.kind == 2) return ClampUnits(PointsToUnits(def.value));
  return 0;
}

Int32 MutableTableRow::MaxEndingCellOffset() const {
  const TableGrid& grid = m_table->Grid();
  if (m_current_row >= grid.NumRows()) return 0;
  Int32 offset = 0;
  for (UInt32 c = 0; c < grid.NumCols() && c < m_start_offsets.size(); ++c)
    if (!ContinuesMerge(grid.At(c, m_current_row).m_status)) offset = std::max(offset, m_start_offsets[c]);
  return offset;
}

UInt32 MutableTableRow::SetCellStartOffsets(Int32 offset, UInt32 row) {
  const TableGrid& grid = m_table->Grid();
  UInt32 placed = 0;
  for (UInt32 c = 0; c < m_start_offsets.size(); ++c) {
    if (row < grid.NumRows() && c < grid.NumCols() && ContinuesMerge(grid.At(c, row).m_status)) continue;
    m_start_offsets[c] = offset;
    if (c < m_fixed_extents.size()) m_fixed_extents[c] = -1;
    ++placed;
  }
  return placed;
}

void MutableTableRow::ApplyMergeEndHeights() {
  if (Context().DocumentMode() == 2) return;
  const TableGrid& grid = m_table->Grid();
  if (m_current_row >= grid.NumRows()) return;
  const Int32 height = std::max<Int32>(0, ClampUnits(PointsToUnits(grid.RowHeight(m_current_row))));
  for (UInt32 c = 0; c < grid.NumCols() && c < m_fixed_extents.size(); ++c)
    if ((grid.At(c, m_current_row).m_status & eVEnd) != 0) m_fixed_extents[c] = height;
}

Int32 MutableTableRow::CellSpacingUnits() const {
  const double points = m_table->GetTableStyle().GetCellSpacing();
  return std::isfinite(points) ? ClampUnits(PointsToUnits(std::max(0.0, points))) : 0;
}

UInt8 MutableTableRow::TableJustification() const {
  UInt8 j = m_table->GetTableStyle().GetHorizontalJustification();
  if (!m_table->IsRightToLeft()) return j;
  if (j == kAlignmentBegin) return kAlignmentEnd;
  if (j == kAlignmentEnd) return kAlignmentBegin;
  if (j == kAlignmentInside) return kAlignmentOutside;
  if (j == kAlignmentOutside) return kAlignmentInside;
  return j;
}

void MutableTableRow::SaveChildBox(SavedCellBox& box, UInt32 index) {
  constexpr const char* kSource = "Layout/FlowDocument/impl/SimpleTableRow";
  ++m_saved_count;
  while (m_saved_elements.size() <= index) m_saved_elements.emplace_back();
  if (!(index < m_saved_elements.size()))
    throw LayoutAssertException("(index < m_saved_elements.size())", __LINE__, kSource, "SaveChildBox",
                                "index < m_saved_elements.size()");
  SavedCellBox& entry = m_saved_elements[index].box;
  if (entry.IsValid())
    throw LayoutAssertException("(!m_saved_elements[index].m_box.IsValid())", __LINE__, kSource, "SaveChildBox",
                                "!m_saved_elements[index].m_box.IsValid()");
  entry.valid = box.valid;
  entry.open_index = box.open_index;
  entry.content = std::move(box.content);
  box.valid = false;
  box.content.Clear();
  if (!entry.IsValid())
    throw LayoutAssertException("(m_saved_elements[index].m_box.IsValid())", __LINE__, kSource, "SaveChildBox",
                                "m_saved_elements[index].m_box.IsValid()");
}

const MutableTableRow::SavedCellBox& MutableTableRow::GetSavedChild(UInt32 index) const {
  constexpr const char* kSource = "Layout/FlowDocument/impl/SimpleTableRow";
  if (!(index <= m_saved_elements.size()))
    throw LayoutAssertException("(index <= m_saved_elements.size())", __LINE__, kSource, "GetSavedChild",
                                "index <= m_saved_elements.size()");
  if (index == m_saved_elements.size() || !m_saved_elements[index].box.IsValid())
    throw LayoutAssertException("(m_saved_elements[index].m_box.IsValid())", __LINE__, kSource, "GetSavedChild",
                                "m_saved_elements[index].m_box.IsValid()");
  return m_saved_elements[index].box;
}

void MutableTableRow::EndRowPlacement() {
  while (!m_saved_elements.empty()) m_saved_elements.pop_back();
  m_saved_count = 0;
}

bool MutableTableRow::PrepareHeaderPlacer() {
  if (m_header_rows == 0) return false;
  if (m_header_placer == nullptr) {
    m_header_placer = Context().Pools().Create<MutableTableRow>(kPoolTableRow, &Context(), *this, m_shared);
    if (m_header_placer == nullptr) return false;
  }
  MutableTableRow& placer = *m_header_placer;
  placer.m_open.clear();
  placer.m_row_remaining = -1;
  placer.m_current_row = 0;
  placer.m_rows_on_page = 0;
  placer.m_origin = m_origin;
  placer.m_region_width = m_region_width;
  placer.m_flow_offset = m_flow_offset;
  std::fill(placer.m_start_offsets.begin(), placer.m_start_offsets.end(), m_flow_offset);
  // The placer repeats no headers itself.
  placer.m_header_rows = 0;
  return true;
}

void MutableTableRow::Place(PlacementRecord& record) {
  if (m_table == nullptr || m_shared == nullptr) return ReportPlacedWhole(record);
  const TableGrid& grid = m_table->Grid();
  const bool force = record.MustTake();
  Int32 y = ClampUnits(static_cast<Int64>(record.y) + record.used);
  // A new page part: offsets run from the part's content origin.
  m_origin = y;
  m_region_width = record.width;
  m_flow_offset = 0;
  m_rows_on_page = 0;
  m_deferred = false;
  m_justification_overflow = 0;
  const bool repeat_headers = m_current_row >= m_header_rows && m_current_row > 0;

  PageContentBuffer header_out;
  // Content waiting in this placement's buffers is moved or forgotten
  // however the placement ends.
  struct ForgetWaits {
    MutableTableRow& row;
    ~ForgetWaits() {
      row.m_part_moves.clear();
      for (OpenCell& open : row.m_open) open.placed_in = nullptr;
    }
  } forget_waits{*this};
  if (repeat_headers && PrepareHeaderPlacer()) {
    m_header_placer->PlaceRows(0, m_header_rows, true, false, y, record, header_out);
    m_header_placer->ApplyPartMoves();
    m_rows_on_page += m_header_placer->m_rows_on_page;
    m_flow_offset = m_header_placer->m_flow_offset;
  }
  std::fill(m_start_offsets.begin(), m_start_offsets.end(), m_flow_offset);

  PageContentBuffer body_out;
  bool body_placed = false;
  const Int32 body_top = m_origin;
  for (int attempt = 0; attempt < 2 && !body_placed; ++attempt) {
    if (attempt == 1) {
      // Headers that leave a page top no room for the body are left out
      // there, so that every page takes at least part of a body row.
      if (!force || m_shared->header_records == 0) break;
      m_shared->placed.clear();
      m_shared->header_records = 0;
      header_out.Clear();
      m_part_moves.clear();
      y = body_top;
      m_flow_offset = 0;
      m_rows_on_page = 0;
      std::fill(m_start_offsets.begin(), m_start_offsets.end(), 0);
    }
    body_placed = PlaceRows(m_current_row, grid.NumRows(), false, force, y, record, body_out);
  }
  const bool done = m_current_row >= grid.NumRows();
  if (!body_placed && !done) return ReportNothingPlaced(record);
  // A page ending inside cells ends their parts here: what waits of their
  // content takes its place down the part.
  if (!done)
    for (OpenCell& open : m_open) NotePartEnd(open, y);
  ApplyPartMoves();
  if (record.out != nullptr) {
    record.out->Append(header_out);
    record.out->Append(body_out);
    // A page ending inside merged cells draws their parts on this page;
    // they continue at the top of the next.
    if (!done)
      for (OpenCell& open : m_open) CloseCellPart(open, y, m_shared->table_x, *record.out);
  }
  // Completing the last row leaves the bottom allowance below it, less the
  // table's bottom border (which the table allows for itself).
  Int64 end = y;
  if (!m_shared->placed.empty()) end += CellSpacingUnits();
  if (done) {
    const iBorder* bottom_border = m_table->GetTableStyle().GetBorder(kDown);
    const Int32 border = bottom_border != nullptr ? DrawnWidth(*bottom_border) : 0;
    end += std::max<Int32>(0, m_bottom_allowance - border);
  }
  record.used = ClampUnits(std::max<Int64>(record.used, end - record.y));
  if (done) ReportPlacedWhole(record);
  else ReportContinues(record, this);
}

void MutableTableRow::CloseCellPart(OpenCell& open, Int32 bottom, Int32 table_x, PageContentBuffer& out) const {
  if (open.page_top < 0) return;
  const Int32 width = SpanWidth(open.first_column, open.columns);
  Int32 x = table_x + ColumnOffset(open.first_column);
  if (m_table->IsRightToLeft()) x = table_x + SpanWidth(0, static_cast<UInt32>(m_shared->widths.size())) - ColumnOffset(open.first_column) - width;
  out.AddBox(x, open.page_top, width, std::max<Int32>(0, bottom - open.page_top), 1);
  open.page_top = -1;
}

std::string MutableTableRow::CellStructureLabel(const OpenCell& open, UInt32 row) const {
  // A part of a vertically merged cell begun in an earlier row continues
  // that cell's element.
  const bool continues = open.cell->GetY() >= 0 && static_cast<UInt32>(open.cell->GetY()) < row;
  return open.cell->GetDumpLabel(continues ? "&" : "");
}

std::string MutableTableRow::CellClipName(const OpenCell& open, UInt32 row) const {
  return "table" + std::to_string(m_table->Number()) + "_r" + std::to_string(row) + "_c" +
         std::to_string(open.first_column) + "_clip";
}

void MutableTableRow::AddCellClip(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y, Int32 w,
                               Int32 h) const {
  auto clip = std::make_shared<BasicContentBuffer>();
  const std::string name = CellClipName(open, row);
  UInt64 storage[3];
  clip->PushNamedClip(TextView(name.data(), static_cast<UInt32>(name.size())),
                      PackRectPath(0, 0, std::max<Int32>(0, w), std::max<Int32>(0, h), storage));
  out.AddRecording(x, y, std::move(clip));
}

void MutableTableRow::AddCellClipEnd(PageContentBuffer& out, const OpenCell& open, UInt32 row, Int32 x, Int32 y) const {
  auto pop = std::make_shared<BasicContentBuffer>();
  const std::string name = CellClipName(open, row);
  pop->PopClip(TextView(name.data(), static_cast<UInt32>(name.size())));
  out.AddRecording(x, y, std::move(pop));
}

// A row's cells through the shared child loop. The row's children are the
// grid positions where a cell of the row begins (spacers, free positions
// and the covered positions of a span are passed over); each cell's content
// is placed at the row's pen into a buffer of its own and saved, since the
// cell's box waits for the row's height. A cell whose content goes on
// continues in the next area while the row goes on with the next cell; a
// cell begun on this page by an earlier row (a merge) is skipped. The row
// has no answer for a cell it cannot place (a cell always takes its box)
// and keeps placing forced to the end.
struct MutableTableRow::RowCells {
  using Entry = const TableGrid::Entry;
  using Result = ChildPlacementResult<Entry>;

  // What a cell begun here was before, to undo it when the row moves on.
  struct Saved {
    size_t index;
    ChildCursor content;
    bool content_done;
    Int32 page_top, need_bottom;
  };

  MutableTableRow& table;
  const TableGrid& grid;
  PaginationContext& context;
  PlacementRecord& area;
  const RowCellPreparation& prep;
  UInt32 row;
  Int32 top, row_x, area_bottom;
  bool force;
  std::vector<Saved> saved;
  // The content of the cell just placed, saved by the row once the child
  // loop hands it over.
  SavedCellBox pending;
  std::vector<size_t> touched;
  std::vector<UInt32> spacers;
  // A cell whose content goes on placed nothing here.
  bool stalled = false;

  // The first grid position from column x on where a cell of the row
  // begins; spacer columns met on the way are noted in the row's label.
  Entry* From(UInt32 x) {
    for (; x < grid.NumCols(); ++x) {
      const TableGrid::Entry& e = grid.At(x, row);
      if (e.m_status == 0 || e.m_cell == nullptr || grid.IsDefaultCell(e.m_cell) || e.m_cell->m_spacer) {
        spacers.push_back(x);
        continue;
      }
      if (prep.At(x) == nullptr) continue;
      return &e;
    }
    return nullptr;
  }
  UInt32 ColumnOf(Entry* e) const { return static_cast<UInt32>(e - &grid.At(0, row)); }

  Entry* Make(Entry* current, Entry*) { return current; }
  void Place(Entry* entry, Result& r) { r = PlaceCell(entry); }
  Result PlaceCell(Entry* entry) {
    Result r;
    r.placed = entry;
    const UInt32 x = ColumnOf(entry);
    const SimpleTableCell* element = static_cast<const SimpleTableCell*>(entry->m_cell->m_link);
    size_t index = table.m_open.size();
    for (size_t i = 0; i < table.m_open.size(); ++i)
      if (table.m_open[i].cell == element) index = i;
    if (index == table.m_open.size()) {
      OpenCell made;
      made.cell = element;
      made.first_column = x;
      UInt32 columns = 1;
      while (x + columns < grid.NumCols() && grid.At(x + columns, row).m_cell == entry->m_cell) ++columns;
      made.columns = columns;
      const GridSpan down = grid.VerticalCellSpan(x, row);
      const UInt32 origin = static_cast<UInt32>(std::max(0, entry->m_cell->GetY()));
      made.last_row = down.count > 0 ? down.first + down.count - 1 : row;
      if (made.last_row < row || origin > row) made.last_row = row;
      // A cell holding floats places its content inside a float manager
      // of its own, in every document mode: the page's float manager would
      // place the float against the page, over the rows below, and the
      // row would not grow to hold it.
      iMutableElement* first = const_cast<SimpleTableCell*>(element)->MutableFirstChild(&context);
      if (first != nullptr && CellHoldsFloats(*element))
        if (iMutableElement* wrapper = context.Pools().Create<MutableTableCellWithFloats>(
                kPoolTableCellWithFloats, &context, nullptr, element, first))
          first = wrapper;
      made.content.Reset(first);
      table.m_open.push_back(std::move(made));
    }
    touched.push_back(index);
    OpenCell& open = table.m_open[index];
    if (open.page_top >= 0) {
      // Begun on this page by an earlier row it spans.
      r.flags = kPlacedSkipped;
      r.next = From(x + 1);
      return r;
    }
    Saved s{index, ChildCursor(), open.content_done, open.page_top, open.need_bottom};
    s.content.CloneFrom(open.content);
    // Kept alive through collections while the row is tried.
    table.m_trial_saves.push_back(s.content);
    saved.push_back(std::move(s));
    // The cell's box at the row's pen: across at its columns, down at the
    // row's top (the row has one line of cells, so the pen's y is 0).
    const Int32 width = table.SpanWidth(open.first_column, open.columns);
    const Int32 total = table.SpanWidth(0, static_cast<UInt32>(table.m_shared->widths.size()));
    const bool rtl = table.m_table->IsRightToLeft();
    const Int32 pen_x = rtl ? total - table.ColumnOffset(open.first_column) - width : table.ColumnOffset(open.first_column);
    // The content gets the cell's box less the cell spacing around it.
    const PreparedRowCell* prepared = prep.At(open.first_column);
    const Int32 box_width = prepared != nullptr ? prepared->width : width;
    const Int32 spacing_left = prepared == nullptr ? 0 : rtl ? prepared->spacing_end : prepared->spacing_start;
    // Content of a cell marked to overflow runs over the empty neighbours
    // beside it.
    const bool overflows = prepared != nullptr && (prepared->flags & PreparedRowCell::kOverflowsNeighbours) != 0;
    const Int32 overflow_left = !overflows ? 0 : rtl ? prepared->overflow_end : prepared->overflow_start;
    const Int32 overflow_right = !overflows ? 0 : rtl ? prepared->overflow_start : prepared->overflow_end;
    const Int32 cell_x = ClampUnits(Int64{row_x} + RowPenMoves(false, pen_x, AxisPlacement{}).offset);
    const Int32 cell_top = ClampUnits(Int64{top} + RowPenMoves(true, 0, AxisPlacement{}).offset);
    open.page_top = cell_top;
    const Int32 pad_left = PointsToUnits(element->GetInnerPadding(kLeft));
    const Int32 pad_up = PointsToUnits(element->GetInnerPadding(kUp));
    const Int32 pad_right = PointsToUnits(element->GetInnerPadding(kRight));
    const Int32 pad_down = PointsToUnits(element->GetInnerPadding(kDown));
    Int32 used = 0;
    if (!open.content_done) {
      PlacementRecord sub = area;
      sub.x = ClampUnits(Int64{cell_x} + spacing_left + pad_left - overflow_left);
      sub.y = cell_top + pad_up;
      sub.width = std::max<Int32>(
          0, ClampUnits(Int64{box_width} - pad_left - pad_right + overflow_left + overflow_right));
      sub.height = std::max<Int32>(0, area_bottom - cell_top - pad_up - pad_down);
      sub.used = 0;
      sub.flags = (area.flags & ~(PlacementRecord::kMayForce | PlacementRecord::kBreaks)) |
                  PlacementRecord::kTableCell | (force ? PlacementRecord::kMayForce : 0u);
      sub.breaks = nullptr;
      pending.valid = true;
      pending.open_index = index;
      pending.content.Clear();
      sub.out = &pending.content;
      sub.depth = area.depth + 1;
      ResultBox cell_placed;
      sub.result = &cell_placed;
      // A cell holding floats fits its part beside the page's floats while
      // the table steps its rows aside of them.
      if (auto* with_floats = dynamic_cast<MutableTableCellWithFloats*>(open.content.Current()))
        with_floats->SetFitBesideFloats(table.m_shared->float_check, table.m_table->GetTableStyle().GetCellSpacing());
      open.content.PlaceAll(sub, context, &table);
      area.flags |= sub.flags & PlacementRecord::kPaginationError;
      open.content_done = cell_placed.PlacedWhole();
      used = sub.used;
    }
    open.need_bottom = ClampUnits(static_cast<Int64>(cell_top) + pad_up + used + pad_down);
    if (!open.content_done) {
      if (used <= 0) stalled = true;
      r.flags = kPlacedContinues;
      r.continuation = entry;
    } else {
      r.next = From(x + 1);
    }
    return r;
  }
  bool BothAxesForced() const noexcept { return false; }
  [[noreturn]] Entry* NonPlacement(const Result&) {
    throw LayoutAssertException("(!\"This element does not handle non placement\")", __LINE__,
                                "Layout/FlowDocument/impl/PaginationAlgorithms", "HandleNonPlacement",
                                "!\"This element does not handle non placement\"");
  }
  // The rest of the cell goes on in the next area; the row goes on with
  // the cell after it.
  Entry* Split(const Result& r) { return From(ColumnOf(r.continuation) + 1); }
  void EndForcing() noexcept {}
  UInt32 CrossAxis() const noexcept { return 0; }
  // Cells are placed at the pen already; their boxes wait for the row.
  void Position(const Result&, UInt32) noexcept {}
  void Save(const Result&, UInt32 index) {
    if (pending.IsValid()) table.SaveChildBox(pending, index);
  }
  void Emit(const Result&) noexcept {}
  void BeginTag() noexcept {}
  void EndTag() noexcept {}
};

Int32 MutableTableRow::CellContentShift(const OpenCell& open, Int64 part_bottom) const {
  if (!open.content_done || open.page_top < 0 || open.cell == nullptr) return 0;
  const SimpleTableCell& cell = *open.cell;
  const Int64 pads = Int64{PointsToUnits(cell.GetInnerPadding(kUp))} + PointsToUnits(cell.GetInnerPadding(kDown));
  const Int64 size = part_bottom - open.page_top - pads;
  const Int64 content = Int64{open.need_bottom} - open.page_top - pads;
  if (size <= 0 || content < 0 || content >= size) return 0;
  const bool mirrored = Context().Options().GetMirrorMargins() && (Context().PageCounter() & 1) == 0;
  const UInt8 justification = cell.GetVerticalJustification();
  if (justification < kAlignmentBegin || justification > kAlignmentNone) return 0;
  const UInt8 alignment = ResolveContentAlignment(justification, true, mirrored, false, kAlignmentBegin);
  AxisPlacement p;
  p.available[kDown] = ClampUnits(size);
  p.hard[kDown] = ClampUnits(content);
  const PlacementMoves moves = BoxPositionForDirection(alignment, kDown, p, 0, kAlignmentBegin, Context().DocumentMode());
  return std::max<Int32>(0, moves.offset);
}

void MutableTableRow::AlignCellContent(SavedCellBox& placed, Int64 row_bottom, UInt32 row) {
  const OpenCell& open = m_open[placed.open_index];
  if (open.last_row != row) return;
  const Int32 dy = CellContentShift(open, row_bottom);
  if (dy > 0) placed.content.Move(0, dy, 0);
}

void MutableTableRow::NotePartEnd(OpenCell& open, Int64 part_bottom) {
  if (open.placed_in == nullptr) return;
  const Int32 dy = CellContentShift(open, part_bottom);
  if (dy > 0 && open.placed_first < open.placed_end)
    m_part_moves.push_back(PartMove{open.placed_in, open.placed_first, open.placed_end, dy});
  open.placed_in = nullptr;
}

void MutableTableRow::RebaseWaitingContent(const PageContentBuffer* from, PageContentBuffer* to, size_t offset) {
  for (OpenCell& open : m_open)
    if (open.placed_in == from) {
      open.placed_in = to;
      open.placed_first += offset;
      open.placed_end += offset;
    }
  for (PartMove& move : m_part_moves)
    if (move.buffer == from) {
      move.buffer = to;
      move.first += offset;
      move.end += offset;
    }
}

void MutableTableRow::ApplyPartMoves() {
  for (const PartMove& move : m_part_moves)
    if (move.buffer != nullptr) move.buffer->Move(0, move.dy, move.first, move.end);
  m_part_moves.clear();
  for (OpenCell& open : m_open) open.placed_in = nullptr;
}

Int32 MutableTableRow::BottomBorderReserve(UInt32 row, Int32 top, const PlacementRecord& area) const {
  const iBorder* table_border = m_table->GetTableStyle().GetBorder(kDown);
  Int32 w = table_border != nullptr ? std::max<Int32>(0, DrawnWidth(*table_border)) : 0;
  const TableGrid& grid = m_table->Grid();
  if (Context().DocumentMode() == 1 && !m_in_group && row < grid.NumRows()) {
    const TableBorders borders = m_table->Borders();
    for (UInt32 c = 0; c < grid.NumCols(); ++c)
      w = std::max<Int32>(w, DrawnWidth(borders.ResolvedEdgeBorder(c, row, kDown, false, true)));
  }
  const Int64 room = Int64{area.y} + area.height - top;
  return w < room ? w : 0;
}

MutableTableRow::RowOutcome MutableTableRow::PlaceRow(UInt32 row, Int32 top, bool force, bool header,
                                                PlacementRecord& area, PageContentBuffer& out) {
  PaginationContext& context = Context();
  const TableGrid& grid = m_table->Grid();
  // With cell spacing each row's cells begin that far below the row's top
  // (the rows are that far apart), and that much is left below the last
  // row of a part.
  const Int32 spacing = CellSpacingUnits();
  const Int32 area_bottom =
      ClampUnits(static_cast<Int64>(area.y) + area.height - BottomBorderReserve(row, top, area) - spacing);
  const Int32 total = SpanWidth(0, static_cast<UInt32>(m_shared->widths.size()));
  Int32 min_height = std::max<Int32>(0, PointsToUnits(grid.RowHeight(row)));
  if (!header && m_row_remaining >= 0) min_height = m_row_remaining;

  // The table places its rows in one column at its across position; it
  // steps the part as a whole past floats (see MutableTable).
  const Int32 row_x = m_shared->table_x;
  if (top >= area_bottom && !force) return RowOutcome{};
  // A row whose stored height no longer fits below the cells that begin or
  // end in it goes to the next page before any cell is tried; a break row
  // goes there regardless of room.
  if (!header) {
    const Int64 needed = static_cast<Int64>(m_origin) + MaxEndingCellOffset() + spacing + min_height;
    const bool at_break = m_break_row != 0 && m_break_row == row;
    if ((!force && needed > area_bottom) || at_break) {
      m_deferred = true;
      m_break_row = 0;
      return RowOutcome{};
    }
  }

  // The row's frame is tested before its cells: it has no extents of its
  // own, so only the cells decide whether the row fits.
  if (!CheckRowFrame(area.width, Int64{area_bottom} - top, 0, 0, 0x0101).fits) return RowOutcome{};
  const size_t open_before = m_open.size();
  // The row's cells prepared: their widths over their spans, which count as
  // filled, and the room each one's content gets.
  const RowCellPreparation prep = PrepareRowCells(RowSlots(grid, row), m_shared->widths, spacing,
                                                  m_table->IsRightToLeft(), context.DocumentMode() == 2);
  const Int32 cells_top = ClampUnits(Int64{top} + spacing);
  RowCells cells{*this, grid, context, area, prep, row, cells_top, row_x, area_bottom, force, {}, {}, {}, {}};
  // However the row ends, its saved cell boxes are let go with it.
  struct EndPlacement {
    MutableTableRow& row;
    ~EndPlacement() { row.EndRowPlacement(); }
  } end_placement{*this};
  NodePlacementState<const TableGrid::Entry> state;
  // Every cell's position down waits for the row's height: each placed
  // cell's box is saved.
  state.deferred[1] = true;
  state.current = cells.From(0);
  // The loop stops before a cell when the cancel byte is set, and places
  // nothing of a row nested past the depth cap.
  PlaceNodeChildren(cells, state, static_cast<UInt32>(std::max<Int32>(0, area.depth)), context.CancelFlag());
  EndChildLoop(area.depth, area, context);

  // The row grows to the full size of the cells that end in it; a cell
  // ending a merge that went on from the last page keeps the row's stored
  // height there.
  Int64 bottom = static_cast<Int64>(cells_top) + min_height;
  bool complete = true;
  for (size_t index : cells.touched) {
    const OpenCell& open = m_open[index];
    if (open.last_row != row) continue;
    bottom = std::max<Int64>(bottom, open.need_bottom);
    const Int32 fixed = FixedCellExtent(open.first_column);
    if (!header && fixed > 0 && open.page_top >= 0) bottom = std::max<Int64>(bottom, Int64{open.page_top} + fixed);
    if (!open.content_done) complete = false;
  }
  const bool fits = bottom <= area_bottom && complete;
  // A body row whose cells go on past the area is split at its end when
  // each cell that goes on placed something here; else it goes to the next
  // area whole (the open cells carry a merged cell either way).
  const bool splits_here = !header && !complete && bottom <= area_bottom && !cells.stalled;
  m_trial_saves.clear();
  const auto undo = [&]() {
    // The saved cells are let go, last first, and the cells begun here are
    // as they were.
    EndRowPlacement();
    for (auto s = cells.saved.rbegin(); s != cells.saved.rend(); ++s) {
      OpenCell& open = m_open[s->index];
      open.content = s->content;
      open.content_done = s->content_done;
      open.page_top = s->page_top;
      open.need_bottom = s->need_bottom;
    }
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(open_before), m_open.end());
  };
  if (!fits && !force && !splits_here) {
    // The row goes to the next area.
    undo();
    return RowOutcome{};
  }
  const bool split = !fits;
  if (split) bottom = std::max<Int64>(cells_top, std::min<Int64>(bottom, area_bottom));
  if (!header) m_row_remaining = split ? std::max<Int32>(0, min_height - static_cast<Int32>(bottom - cells_top)) : -1;

  // The saved cells are emitted now that the row's height is known; a
  // cell whose part ends with this row first takes its place down the row
  // by its vertical justification. The content of a part that goes on
  // below this row (a cell merged over rows, or a row split at the page
  // end) waits in the output for the part's bottom.
  if (!split)
    for (SavedElement& saved : m_saved_elements)
      if (saved.box.IsValid()) AlignCellContent(saved.box, bottom, row);
  std::string label;
  WriteRowMarker(label, row, cells.spacers);
  EmitPlacementMarker(out, label);
  // The cells' content in chain order: the empty cells first, then those
  // with content, each group from the row's first column on.
  std::vector<RowCellPair> pairs = prep.cells;
  std::vector<RowCellPair> with_content;
  std::vector<const SavedCellBox*> placed_boxes;
  for (UInt32 i = 0; i < SavedElementCount(); ++i)
    if (m_saved_elements[i].box.IsValid()) placed_boxes.push_back(&GetSavedChild(i));
  std::vector<Int32> placed_at(prep.content.size(), -1);
  for (size_t i = 0; i < placed_boxes.size(); ++i) {
    const UInt32 position = m_open[placed_boxes[i]->open_index].first_column;
    if (position >= placed_at.size()) continue;
    placed_at[position] = static_cast<Int32>(i);
    with_content.push_back(RowCellPair{position, prep.content[position]});
  }
  // A cell without content of its own places nothing here, so it needs no
  // placeholder in the page's content.
  std::vector<const SavedCellBox*> emitted;
  emitted.reserve(placed_boxes.size());
  for (UInt32 position : OrderRowCellPositions(pairs, with_content, nullptr))
    if (position < placed_at.size() && placed_at[position] >= 0) {
      emitted.push_back(placed_boxes[static_cast<size_t>(placed_at[position])]);
      placed_at[position] = -1;
    }
  for (size_t i = 0; i < placed_boxes.size(); ++i) {
    const UInt32 position = m_open[placed_boxes[i]->open_index].first_column;
    if (position >= placed_at.size() || placed_at[position] >= 0) emitted.push_back(placed_boxes[i]);
  }
  // Each cell part is a cell of the row's structure, in column order. The
  // chain's empty cells draw nothing but their clips, which keep the
  // chain's place; their elements go in at their columns between the cells
  // with content, which keep the chain's order.
  const auto append_content = [&](OpenCell& open, const SavedCellBox& placed) {
    const size_t first = out.Ops().size();
    out.Append(placed.content);
    if ((split || open.last_row != row) && open.content_done && first < out.Ops().size()) {
      open.placed_in = &out;
      open.placed_first = first;
      open.placed_end = out.Ops().size();
    }
  };
  const auto draw_cell = [&](const SavedCellBox& placed) {
    OpenCell& open = m_open[placed.open_index];
    if (!open.cell->GetClipping()) {
      append_content(open, placed);
      return;
    }
    // The cell's box on this page: to the row's bottom when the cell ends
    // here, else to the bottom of the area.
    const Int32 clip_bottom = open.last_row == row ? static_cast<Int32>(bottom) : std::max(area_bottom, open.page_top);
    const Int32 width = SpanWidth(open.first_column, open.columns);
    const Int32 x = m_table->IsRightToLeft() ? row_x + total - ColumnOffset(open.first_column) - width
                                             : row_x + ColumnOffset(open.first_column);
    AddCellClip(out, open, row, x, open.page_top, width, clip_bottom - open.page_top);
    append_content(open, placed);
    AddCellClipEnd(out, open, row, x, open.page_top);
  };
  std::vector<const SavedCellBox*> empty, drawn;
  for (const SavedCellBox* placed : emitted) {
    const UInt32 position = m_open[placed->open_index].first_column;
    const bool has_content = position < prep.content.size() && prep.content[position] != 0;
    if (has_content || !placed->content.Ops().empty()) {
      drawn.push_back(placed);
    } else {
      draw_cell(*placed);
      empty.push_back(placed);
    }
  }
  std::stable_sort(empty.begin(), empty.end(), [this](const SavedCellBox* a, const SavedCellBox* b) {
    return m_open[a->open_index].first_column < m_open[b->open_index].first_column;
  });
  const auto structure = [&](const SavedCellBox& placed, bool draw) {
    const std::string cell_label = CellStructureLabel(m_open[placed.open_index], row);
    EmitPlacementMarker(out, cell_label);
    if (draw) draw_cell(placed);
    out.EndStructure(cell_label);
  };
  size_t next_empty = 0;
  for (const SavedCellBox* placed : drawn) {
    const UInt32 position = m_open[placed->open_index].first_column;
    while (next_empty < empty.size() && m_open[empty[next_empty]->open_index].first_column < position)
      structure(*empty[next_empty++], false);
    structure(*placed, true);
  }
  while (next_empty < empty.size()) structure(*empty[next_empty++], false);
  out.AddText(row_x, top, "{{RowHeight:" + std::to_string(bottom - top) + "}}");
  out.EndStructure(label);
  if (!split) {
    // Cells whose last row this is are complete: their parts are drawn and
    // they leave the open list.
    for (OpenCell& open : m_open)
      if (open.last_row == row) {
        NotePartEnd(open, bottom);
        CloseCellPart(open, static_cast<Int32>(bottom), row_x, out);
      }
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [row](const OpenCell& o) { return o.last_row == row; }),
                 m_open.end());
  }
  m_shared->placed.push_back(PlacedRowRecord{top - area.y, static_cast<Int32>(bottom) - area.y, row_x - area.x});
  ++m_rows_on_page;
  m_flow_offset = ClampUnits(bottom - m_origin);
  if (!header) {
    if (split) ApplyMergeEndHeights();
    else SetCellStartOffsets(m_flow_offset, row);
  }
  // A centred or end-justified row wider than the area notes by how much.
  const UInt8 justification = TableJustification();
  if ((justification == kAlignmentMiddle || justification == kAlignmentEnd) && total > area.width)
    m_justification_overflow = std::max(m_justification_overflow, ClampUnits(Int64{total} - area.width));
  return RowOutcome{true, split, static_cast<Int32>(bottom)};
}

// The table's rows through the shared child loop, one after another down
// the area from the pen: a row that does not fit ends the loop and goes to
// the next area whole; a row split at the area's end opens the next one.
// The first row placed ends the forcing (later rows must fit).
struct MutableTableRow::RowLoop {
  using Slot = const UInt32;
  using Result = ChildPlacementResult<Slot>;

  MutableTableRow& table;
  PlacementRecord& record;
  PageContentBuffer& out;
  Int32& y;
  UInt32 end;
  bool header;
  bool force;
  bool placed_any = false;
  bool split = false;
  // The row numbers handed to the loop; a deque, so that they never move
  // and a page costs what it places, not what the table holds.
  std::deque<UInt32> slots{};

  Slot* SlotFor(UInt32 row) {
    if (row >= end) return nullptr;
    slots.push_back(row);
    return &slots.back();
  }
  Slot* Make(Slot* current, Slot*) { return current; }
  void Place(Slot* slot, Result& r) { r = PlaceSlot(slot); }
  Result PlaceSlot(Slot* slot) {
    // Cancellation stops the table before each row.
    table.Context().CheckCancelled(record);
    Result r;
    r.placed = slot;
    // A body row is forced in only where it gets some room: after header
    // rows that fill the page, the page goes without them instead.
    const bool room =
        table.m_shared->header_records == 0 || static_cast<Int64>(y) < static_cast<Int64>(record.y) + record.height;
    const bool forced = !header && force && !placed_any && room;
    if (!header && table.BreaksBefore(*slot) && (placed_any || !table.m_at_page_top)) {
      // The row begins a new page; on the page's first row it is placed.
      r.flags = kPlacedCannotPlace;
      return r;
    }
    // In the older geometry a table after a paragraph that keeps with the
    // next one does not hold its attached rows together.
    const bool keep_with_next = UsesLegacyTableGeometry(table.Context()) && table.m_shared->preceding_keep_with_next;
    if (!header && ((table.NextRowAttached() && !keep_with_next) || (table.CurrentRowCantSplit() && !forced))) {
      const Result group = PlaceGroup(slot, forced, keep_with_next);
      if (group.flags == kPlacedCannotPlace || !Stopped()) return group;
      r.flags = kPlacedCannotPlace;
      return r;
    }
    const RowOutcome o = table.PlaceRow(*slot, y, forced, header, record, out);
    if (!o.placed) {
      r.flags = kPlacedCannotPlace;
      return r;
    }
    y = o.bottom;
    if (Stopped()) {
      r.flags = kPlacedCannotPlace;
      return r;
    }
    if (o.split) {
      r.flags = kPlacedContinues;
      r.continuation = slot;
    } else {
      r.next = SlotFor(*slot + 1);
    }
    return r;
  }
  // The table asks after each body row whether the rows go on from where
  // it ended; when they do not, the part is placed again.
  bool Stopped() {
    const auto& check = table.m_shared->row_check;
    return !header && check && !check(y);
  }
  // Rows that must not be separated (each attached to the next, and a row
  // that must not split) are placed as one unit: when one of them does
  // not fit, or a row that must not split would split, all of them are
  // undone and go to the next page together. A group that starts a page
  // which must take something is placed as far as it goes, since no page
  // could take it whole.
  Result PlaceGroup(Slot* slot, bool forced, bool single) {
    Result r;
    r.placed = slot;
    table.SaveForGroup(y);
    struct GroupMark {
      bool& on;
      explicit GroupMark(bool& flag) : on(flag) { on = true; }
      ~GroupMark() { on = false; }
    } in_group{table.m_in_group};
    PageContentBuffer group_out;
    UInt32 row = *slot;
    UInt32 last = row;
    bool any = false;
    for (;;) {
      table.m_current_row = row;
      const RowOutcome o = table.PlaceRow(row, y, forced && !any, false, record, group_out);
      const bool undo = !o.placed || (o.split && table.CurrentRowCantSplit());
      if (undo && !forced) {
        table.RestoreGroup(y);
        r.flags = kPlacedCannotPlace;
        return r;
      }
      if (!o.placed) break;
      any = true;
      last = row;
      y = o.bottom;
      if (o.split) {
        table.DropGroupSave();
        table.RebaseWaitingContent(&group_out, &out, out.Ops().size());
        out.Append(group_out);
        // The rows before the split one are complete.
        table.m_current_row = row;
        r.placed = SlotFor(row);
        r.flags = kPlacedContinues;
        r.continuation = r.placed;
        return r;
      }
      if (single || row + 1 >= end) break;
      // The group goes on while the row just placed is attached to the next.
      table.m_current_row = row + 1;
      if (!table.PreviousRowAttached()) break;
      ++row;
    }
    table.DropGroupSave();
    table.RebaseWaitingContent(&group_out, &out, out.Ops().size());
    out.Append(group_out);
    // The group's rows but its last are counted here; the last is counted
    // when the loop takes the result.
    table.m_current_row = last;
    r.placed = SlotFor(last);
    r.next = SlotFor(last + 1);
    return r;
  }
  bool BothAxesForced() const noexcept { return false; }
  Slot* NonPlacement(const Result&) noexcept { return nullptr; }
  Slot* Split(const Result&) noexcept {
    split = true;
    return nullptr;
  }
  void EndForcing() noexcept { placed_any = true; }
  UInt32 CrossAxis() const noexcept { return 0; }
  // Rows are placed at the pen, which each placed row moves down.
  void Position(const Result&, UInt32) noexcept {}
  void Save(const Result& r, UInt32) { Emit(r); }
  void Emit(const Result&) {
    if (header) ++table.m_shared->header_records;
    else if (!split) ++table.m_current_row;
    // In document mode 2 the pools are collected after every placed row.
    if (table.Context().DocumentMode() == 2) table.Context().MaybeCollectMidPage();
  }
  void BeginTag() noexcept {}
  void EndTag() noexcept {}
};

bool MutableTableRow::PlaceRows(UInt32 first, UInt32 end, bool header, bool force, Int32& y,
                             PlacementRecord& record, PageContentBuffer& out) {
  RowLoop rows{*this, record, out, y, end, header, force};
  NodePlacementState<const UInt32> state;
  state.current = rows.SlotFor(first);
  PlaceNodeChildren(rows, state, static_cast<UInt32>(std::max<Int32>(0, record.depth)), Context().CancelFlag());
  EndChildLoop(record.depth, record, Context());
  return rows.placed_any;
}

bool MutableTableRow::RowHasFlag(UInt32 row, UInt32 flag) const {
  const TableGridRow* r = row < m_table->Grid().NumRows() ? m_table->Grid().GetRow(row) : nullptr;
  return r != nullptr && r->HasRowFlag(flag);
}

bool MutableTableRow::AttachedToNextRow(UInt32 row) const {
  return row + 1 < m_table->Grid().NumRows() && RowHasFlag(row, SimpleTableRow::kAttachedToNextFlag);
}

bool MutableTableRow::CantSplitRow(UInt32 row) const { return RowHasFlag(row, SimpleTableRow::kCantSplitFlag); }

bool MutableTableRow::BreaksBefore(UInt32 row) const { return RowHasFlag(row, SimpleTableRow::kBreakBeforeFlag); }

std::vector<MutableTableRow::OpenCell> MutableTableRow::CloneOpenCells(const std::vector<OpenCell>& cells) {
  std::vector<OpenCell> copies;
  copies.reserve(cells.size());
  for (const OpenCell& open : cells) {
    OpenCell copy = open;
    copy.content = ChildCursor();
    copy.content.CloneFrom(open.content);
    copies.push_back(std::move(copy));
  }
  return copies;
}

void MutableTableRow::SaveForGroup(Int32 y) {
  m_group = GroupSave{};
  m_group.active = true;
  m_group.open = CloneOpenCells(m_open);
  m_group.placed = m_shared->placed.size();
  m_group.part_moves = m_part_moves.size();
  m_group.current_row = m_current_row;
  m_group.row_remaining = m_row_remaining;
  m_group.y = y;
  m_group.rows_on_page = m_rows_on_page;
  m_group.flow_offset = m_flow_offset;
  m_group.start_offsets = m_start_offsets;
  m_group.fixed_extents = m_fixed_extents;
  m_group.floats = Context().Floats().Snapshot();
}

void MutableTableRow::RestoreGroup(Int32& y) {
  m_open = std::move(m_group.open);
  m_shared->placed.resize(std::min(m_shared->placed.size(), m_group.placed));
  m_part_moves.resize(std::min(m_part_moves.size(), m_group.part_moves));
  m_current_row = m_group.current_row;
  m_row_remaining = m_group.row_remaining;
  y = m_group.y;
  m_rows_on_page = m_group.rows_on_page;
  m_flow_offset = m_group.flow_offset;
  m_start_offsets = std::move(m_group.start_offsets);
  m_fixed_extents = std::move(m_group.fixed_extents);
  Context().Floats().Restore(m_group.floats);
  DropGroupSave();
}

void MutableTableRow::DropGroupSave() { m_group = GroupSave{}; }


}  // namespace Layout
}  // namespace zel
