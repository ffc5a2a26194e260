// The laid-out table: places the rows of a SimpleTable one after another in
// the area it is given, sizes the columns, steps its part down past floats
// (whole, or into a band found among them), repeats the header rows on
// every page it continues on, splits a row that does not fit at the top of
// a page, and carries cells merged over several rows across page breaks.
// Each placed cell part is written as a box of kind 1 inside the table's
// and row's structure labels; the placed rows are kept as records for
// drawing backgrounds and borders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/MutableTableRow.h"
#include "Layout/FlowDocument/impl/TableBands.h"
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

namespace zel {
namespace Layout {

class SimpleTable;
class SimpleTableCell;

class MutableTable final : public LaidOutElement {
 public:
  // Without `make_rows` the rows' cursor is made on first placement (a
  // clone takes a copy of its source's).
  MutableTable(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const SimpleTable* table,
               bool make_rows = true);

  TypeMaskBits TypeMask() const override { return TypeMask::kMutableTable; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override;

  const SimpleTable* Table() const noexcept { return m_table; }
  // The first row not yet placed whole.
  UInt32 CurrentRow() const noexcept { return m_row != nullptr ? m_row->CurrentRow() : 0; }
  const std::vector<Int32>& ColumnWidths() const noexcept { return m_shared->widths; }
  // The rows placed by the last placement (header copies first).
  const std::vector<PlacedRowRecord>& PlacedRows() const noexcept { return m_shared->placed; }
  UInt32 HeaderRecordCount() const noexcept { return m_shared->header_records; }
  // The laid-out rows (null before the first placement) and what the table
  // shares with them.
  const MutableTableRow* CurrentRowElement() const noexcept { return m_row; }
  const SharedTableContext& Shared() const noexcept { return *m_shared; }
  // The first body row of the last placement.
  UInt32 PartStartRow() const noexcept { return m_part_start_row; }
  // The drawing of the last placed part, recorded from the area's top left
  // corner: the cell backgrounds (drawn before the cells' content) and the
  // borders (drawn over it). Null before anything was placed.
  const std::shared_ptr<const BasicContentBuffer>& PartBackgrounds() const noexcept { return m_backgrounds; }
  const std::shared_ptr<const BasicContentBuffer>& PartBorders() const noexcept { return m_borders; }
  // Leading rows flagged as header rows (repeated on continued pages).
  UInt32 HeaderRowCount() const noexcept { return m_row != nullptr ? m_row->HeaderRowCount() : 0; }
  // Ends the next placement before row `row` (0: no limit), whatever
  // room is left below: a group choosing its own break keeps that many
  // rows of the table on the page.
  void SetRowLimit(UInt32 row) {
    if (MutableTableRow* rows = Rows()) rows->SetBreakRow(row);
  }

  // Nested auto-fit tables measure their cells inside the trials of the
  // tables around them, each level multiplying the trials by twice its
  // cells; past this many levels of trials a table takes the widths its
  // definitions give.
  static constexpr Int32 kMaxMeasuringNesting = 3;

 private:
  // Records the backgrounds and borders of the rows placed by the last
  // placement (the shared records, whose first body record shows
  // `start_row`).
  void RecordPartDrawing(UInt32 start_row);
  // The key of the width cache for a placement in `record`: the region's
  // width and the pass's state.
  struct WidthCacheKey {
    Int32 region_width = 0, measuring = 0, around = 0;
  };
  WidthCacheKey CacheKeyFor(const PlacementRecord& record);
  // True when the widths are known: fixed already, or kept by a measuring
  // pass of the same state (then copied into the shared context).
  bool LoadCachedColumnWidths(const PlacementRecord& record);
  // The widths, once per table: measured from the content when the table
  // fits itself to it, else from the column definitions.
  void FixColumnWidths(PlacementRecord& record);
  // Content measured for a column wants the table's width alone: a box as
  // wide as the table, no rows.
  void MeasuringPass(PlacementRecord& record);
  // The band search for the table from `top` down the record's area, for
  // a part at least `min_height` high.
  TableBandQuery BandQuery(const PlacementRecord& record, Int32 top, Int32 min_height);
  // The first band down the area from `top` whose gap takes the table at
  // its least height.
  TableBandFit FindStartBand(const PlacementRecord& record, Int32 top);
  // Where a part placed again without a band starts: known once a part
  // was moved down whole by an earlier attempt.
  struct StartBand {
    bool known = false;
    Int32 across = 0, width = 0, shift = 0;
    Int32 moves = 0;
  };
  // One attempt at placing the part from `y` (below the space before): in
  // the last band of `bands` when there is one, else at `start` or the
  // first band that takes it. Answers true when the part is to be placed
  // again (everything of the attempt undone); false when it reported.
  bool TryPlaceTableContent(PlacementRecord& record, Int32 y, Int32 spacing_units, TableBandStack& bands,
                            StartBand& start);
  // The rows' cursor, made on first use.
  MutableTableRow* Rows();

  const SimpleTable* m_table;
  std::shared_ptr<SharedTableContext> m_shared;
  MutableTableRow* m_row = nullptr;
  // The rows' cursor as an attempt among floats began, while it runs.
  MutableTableRow* m_row_clone = nullptr;
  bool m_started = false;
  UInt32 m_part_start_row = 0;
  std::shared_ptr<const BasicContentBuffer> m_backgrounds;
  std::shared_ptr<const BasicContentBuffer> m_borders;
};

}  // namespace Layout
}  // namespace zel
