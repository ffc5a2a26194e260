#include "Layout/FlowDocument/impl/MutableTable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/impl/ColumnMeasurement.h"
#include "Layout/FlowDocument/impl/ColumnWidths.h"
#include "Layout/FlowDocument/impl/PlacementAlgorithms.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableBorderStrokes.h"
#include "Layout/FlowDocument/impl/TableBands.h"
#include "Layout/FlowDocument/impl/TableBorders.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kUnboundedUnits = 0x3FFFFFFF;

Int32 ClampUnits(Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -kUnboundedUnits, kUnboundedUnits)); }

}  // namespace

MutableTable::MutableTable(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                           const SimpleTable* table, bool make_rows)
    : LaidOutElement(pool, context, previous, table), m_table(table), m_shared(std::make_shared<SharedTableContext>()) {
  // The paragraph just before the table keeps with the next one.
  if (auto* laid_out = dynamic_cast<LaidOutElement*>(previous))
    if (auto* paragraph = dynamic_cast<const SimpleParagraph*>(laid_out->Source()))
      if (const iParagraphStyle* style = paragraph->ParagraphStyle())
        m_shared->preceding_keep_with_next = style->GetKeepWithNext();
  if (make_rows && m_table != nullptr) Rows();
}

MutableTableRow* MutableTable::Rows() {
  // A table made while another table places its rows lies in one of that
  // table's cells; it repeats no header rows on the pages it continues on.
  if (m_row == nullptr && m_table != nullptr)
    m_row = Context().Pools().Create<MutableTableRow>(kPoolTableRow, &Context(), m_table, m_shared,
                                                      Context().TableNesting() > 0);
  return m_row;
}

// A measuring trial keeps the widths it computes, under the table's number,
// the width it was given and the trial's state (measuring, the tables and
// trials around it); a placement that is no trial computes afresh and
// forgets what the trials kept of the table.
MutableTable::WidthCacheKey MutableTable::CacheKeyFor(const PlacementRecord& record) {
  PaginationContext& context = Context();
  WidthCacheKey key;
  key.region_width = record.width;
  key.measuring = (record.flags & (PlacementRecord::kTrial | PlacementRecord::kMeasuring)) != 0
                      ? Int32{ColumnWidthCache::kMeasuringPass}
                      : 0;
  key.around = static_cast<Int32>((static_cast<UInt32>(context.TableNesting()) << 8) |
                                  static_cast<UInt32>(context.MeasuringTrials() & 0xFF));
  return key;
}

bool MutableTable::LoadCachedColumnWidths(const PlacementRecord& record) {
  if (m_shared->widths_done) return true;
  // Only measuring passes store widths, so a placement that is no trial
  // finds none under its own state.
  const WidthCacheKey key = CacheKeyFor(record);
  if (!Context().WidthCache().Load(m_table->Number(), key.region_width, key.measuring, key.around, m_shared->widths))
    return false;
  m_shared->widths_done = true;
  return true;
}

void MutableTable::FixColumnWidths(PlacementRecord& record) {
  if (LoadCachedColumnWidths(record)) return;
  PaginationContext& context = Context();
  const double indent_points = m_table->GetTableStyle().GetIndent();
  const Int32 indent = std::isfinite(indent_points) ? std::max<Int32>(0, ClampUnits(PointsToUnits(indent_points))) : 0;
  // Percentages are of the whole available width; the indent only narrows
  // what the table's columns are shrunk or shared into.
  const Int32 available = std::max<Int32>(
      0, AvailableTableWidth(*m_table, context, record.width, (record.flags & PlacementRecord::kTableCell) != 0));
  const WidthCacheKey key = CacheKeyFor(record);
  ColumnWidthCache& cache = context.WidthCache();
  if (m_table->GetAutoFit() && context.MeasuringTrials() < kMaxMeasuringNesting) {
    ++context.MeasuringTrials();
    try {
      m_shared->widths = MeasureTableColumns(*m_table, available, indent, context, record);
    } catch (...) {
      --context.MeasuringTrials();
      throw;
    }
    --context.MeasuringTrials();
  } else {
    m_shared->widths = ComputeColumnWidths(*m_table, available, false, indent);
  }
  cache.AfterComputation(m_table->Number(), key.region_width, key.measuring, key.around, m_shared->widths);
  m_shared->widths_done = true;
}

void MutableTable::MeasuringPass(PlacementRecord& record) {
  // The table is as wide as its columns and half its outer side borders.
  Int64 width = m_shared->total_width;
  const TableGrid& grid = m_table->Grid();
  if (grid.NumRows() > 0 && grid.NumColumns() > 0) {
    const TableBorders borders = m_table->Borders();
    width += DrawnWidth(borders.ResolvedEdgeBorder(0, 0, kLeft, false, true)) / 2 +
             DrawnWidth(borders.ResolvedEdgeBorder(grid.NumColumns() - 1, 0, kRight, false, true)) / 2;
  }
  // From the area's start and its indent: a measuring area may be far
  // wider than the table, so the justification would only push it away.
  const Int32 x = ClampUnits(Int64{record.x} + std::max<Int32>(0, m_shared->side_inset));
  const Int32 y = ClampUnits(Int64{record.y} + record.used);
  const std::string marker = m_table->GetMarkerText();
  record.out->BeginStructure(marker);
  record.out->AddBox(x, y, ClampUnits(std::max<Int64>(0, width)), 0, 0);
  record.out->EndStructure(marker);
}

TableBandQuery MutableTable::BandQuery(const PlacementRecord& record, Int32 top, Int32 min_height) {
  PaginationContext& context = Context();
  TableBandQuery query;
  query.x = record.x;
  query.width = record.width;
  query.top = top;
  query.flow_room = std::max<Int32>(0, ClampUnits(Int64{record.y} + record.height - top));
  query.min_height = min_height;
  const double indent = m_table->GetTableStyle().GetIndent();
  const Int64 indent_units = std::isfinite(indent) ? ClampUnits(PointsToUnits(indent)) : 0;
  query.left_pad = LegacyLeftCellPad(*m_table, context);
  query.required_width =
      ClampUnits(indent_units + m_shared->total_width - LegacyRightCellPad(*m_table, context) - query.left_pad);
  return query;
}

TableBandFit MutableTable::FindStartBand(const PlacementRecord& record, Int32 top) {
  const TableGrid& grid = m_table->Grid();
  // The least height: the outer borders above the first row and below the
  // last, as thick as they are stored.
  Int32 min_height = 0;
  if (grid.NumRows() > 0 && grid.NumColumns() > 0) {
    const TableBorders borders = m_table->Borders();
    const Int64 edges = Int64{borders.ResolvedEdgeBorder(0, grid.NumRows() - 1, kDown, true, false).GetThickness()} +
                        borders.ResolvedEdgeBorder(0, 0, kUp, true, false).GetThickness();
    min_height = std::max<Int32>(1, ClampUnits(edges));
  }
  // The bands passed on the way hold nothing of a table starting here.
  TableBandStack passed;
  return FindTableBand(Context().Floats().Snapshot().floats, BandQuery(record, top, min_height), passed);
}

void MutableTable::RecordPartDrawing(UInt32 start_row) {
  m_part_start_row = start_row;
  auto backgrounds = std::make_shared<BasicContentBuffer>();
  auto borders = std::make_shared<BasicContentBuffer>();
  if (!m_shared->placed.empty()) {
    const SimpleTable* table = m_table;
    const double spacing = table->GetTableStyle().GetCellSpacing();
    const Int32 spacing_units = std::isfinite(spacing) && spacing > 0 ? std::max<Int32>(0, PointsToUnits(spacing)) : 0;
    TablePartGeometry part;
    part.grid = &table->Grid();
    part.column_widths = m_shared->widths;
    part.right_to_left = table->IsRightToLeft();
    part.spacing_units = spacing_units;
    part.background = [table](UInt32 c, UInt32 r) { return table->BackgroundBoxBorder(c, r); };
    const TableBorders resolved = table->Borders();
    TableStrokeSettings settings;
    settings.grid = &table->Grid();
    settings.borders = &resolved;
    settings.row_style = [table](UInt32 r) -> const SimpleTableStyle* {
      const SimpleTableRow* row = table->GetRow(r);
      const SimpleTableStyle* style = row != nullptr ? row->GetRowStyle() : nullptr;
      return style != nullptr ? style : &table->DefaultRowStyle();
    };
    settings.column_widths = m_shared->widths;
    settings.right_to_left = part.right_to_left;
    settings.spacing_units = spacing_units;
    settings.layout_mode = Context().DocumentMode();
    // The plain fills go below the cells' content, the borders over it;
    // the frames of gradient and picture fills follow the plain ones.
    DrawTablePart(part, settings, m_shared->placed, m_shared->header_records, start_row, *backgrounds, *borders);
    PaintCellFrames(part, m_shared->placed, m_shared->header_records, start_row, *backgrounds);
  }
  m_backgrounds = std::move(backgrounds);
  m_borders = std::move(borders);
}


void MutableTable::Place(PlacementRecord& record) {
  if (m_table == nullptr || record.out == nullptr) return ReportPlacedWhole(record);
  MutableTableRow* rows = Rows();
  if (rows == nullptr) return ReportNothingPlaced(record);
  const SimpleTableStyle& style = m_table->GetTableStyle();
  PaginationContext& context = Context();
  // The tables around this one, for the legacy pads (only a table that is
  // not nested has them).
  ++context.TableNesting();
  struct NestingGuard {
    Int32& depth;
    ~NestingGuard() { --depth; }
  } nesting{context.TableNesting()};
  FixColumnWidths(record);
  SharedTableContext& shared = *m_shared;
  shared.side_inset = TableSideInset(*m_table, context);
  Int64 total = 0;
  for (Int32 w : shared.widths) total += w;
  shared.total_width = ClampUnits(total);
  if ((record.flags & PlacementRecord::kMeasuring) != 0) {
    MeasuringPass(record);
    return ReportPlacedWhole(record);
  }
  // The empty frame must fit in what is left of the area.
  const double spacing = style.GetCellSpacing();
  const Int32 spacing_units = std::isfinite(spacing) && spacing > 0 ? ClampUnits(PointsToUnits(spacing)) : 0;
  const bool forced = record.MustTake();
  const TableFrameCheck frame =
      CheckTableFrame(spacing_units, shared.side_inset, record.width, record.Remaining(), forced, forced, true, true);
  if (!frame.fits) {
    ReportShortfall(record, frame.shortfall[0], frame.shortfall[1]);
    return;
  }
  if (frame.placed_oversize) ReportToleratedOverflow(record);
  const bool first_placement = !m_started;
  const Int32 y = ClampUnits(static_cast<Int64>(record.y) + record.used +
                             (first_placement ? std::max<Int32>(0, PointsToUnits(m_table->GetSpaceBefore())) : 0));
  // Among floats the part is placed again while it asks for it: lower down
  // when it went into a float (moved whole, or into a band found for it),
  // or in the next band up when its band took nothing. Each attempt passes
  // a float edge or drops a band, so the attempts end.
  TableBandStack bands;
  StartBand start;
  while (TryPlaceTableContent(record, y, spacing_units, bands, start)) {
  }
}

bool MutableTable::TryPlaceTableContent(PlacementRecord& record, Int32 y, Int32 spacing_units, TableBandStack& bands,
                                        StartBand& start) {
  MutableTableRow* rows = Rows();
  const TableGrid& grid = m_table->Grid();
  const SimpleTableStyle& style = m_table->GetTableStyle();
  PaginationContext& context = Context();
  SharedTableContext& shared = *m_shared;
  shared.placed.clear();
  shared.header_records = 0;
  const bool among_floats = !context.Floats().Snapshot().floats.empty();
  const Int64 area_end = Int64{record.y} + record.height;
  // Where the part goes: the gap's offset across and width, and how far
  // below `y` it starts. A band found for it earlier holds it; else the
  // first band down the area with a gap that takes it at its least
  // height; at the top of a page without such a band it goes over the
  // floats, no longer stepping aside.
  const bool band_mode = !bands.Empty();
  Int32 band_x = 0, band_width = record.width, shift = 0;
  Int64 band_end = area_end;
  bool float_check = among_floats;
  shared.float_check = true;
  if (band_mode) {
    const TableBand& band = bands.Last();
    band_x = band.across;
    band_width = band.width;
    shift = band.flow_offset;
    band_end = std::min<Int64>(area_end, Int64{y} + band.flow_offset + std::max<Int32>(0, band.height));
    float_check = false;
  } else if (start.known) {
    band_x = start.across;
    band_width = start.width;
    shift = start.shift;
  } else if (among_floats) {
    const TableBandFit fit = FindStartBand(record, y);
    if (fit.shift >= std::max<Int32>(0, ClampUnits(area_end - y)) && record.used == 0) {
      shared.float_check = false;
      float_check = false;
    } else {
      band_x = fit.across;
      band_width = fit.width;
      shift = fit.shift;
    }
  }
  const Int32 top = ClampUnits(Int64{y} + shift);
  // Across the band by the table's justification, mirrored for a
  // right-to-left table (whose indent is then taken from the end); the
  // older geometry and layout mode 2 place every table at its indent.
  const UInt8 justification = UsesLegacyTableGeometry(context) || context.DocumentMode() == 2
                                  ? static_cast<UInt8>(m_table->IsRightToLeft() ? kAlignmentEnd : kAlignmentBegin)
                                  : rows->TableJustification();
  const Int64 band_left = Int64{record.x} + band_x;
  Int32 table_x = ClampUnits(band_left + shared.side_inset);
  if (justification == kAlignmentMiddle)
    table_x = ClampUnits(band_left + (static_cast<Int64>(band_width) - shared.total_width) / 2);
  else if (justification == kAlignmentEnd)
    table_x = ClampUnits(band_left + band_width - shared.total_width -
                         (m_table->IsRightToLeft() ? shared.side_inset : 0));
  shared.table_x = table_x;

  PageContentBuffer out;
  const std::string marker = m_table->GetMarkerText();
  out.BeginStructure(marker);
  std::string widths = "{{CellWidths:";
  for (Int32 w : shared.widths) widths += std::to_string(w) + ",";
  out.AddText(table_x, top, widths + "}}");
  out.AddText(table_x, top, "{{RowCount" + std::to_string(grid.NumRows()) + "}}");

  // Among floats the rows' cursor and what the rows change of the page are
  // kept, to place the part again from its first row.
  struct Saved {
    MutableTable& table;
    bool kept = false;
    PaginationContext::Counters counters;
    FloatManager::State floats;
    ~Saved() { table.m_row_clone = nullptr; }
  } saved{*this, false, {}, {}};
  if (among_floats) {
    m_row_clone = rows->CloneWith(m_shared);
    saved.kept = m_row_clone != nullptr;
    if (saved.kept) {
      saved.counters = context.SaveCounters();
      saved.floats = context.Floats().SaveState();
    }
  }

  // The rows are placed from the part's top down the area (or its band).
  const UInt32 start_row = rows->CurrentRow();
  PageContentBuffer rows_out;
  PlacementRecord rows_record = record;
  rows_record.used = ClampUnits(static_cast<Int64>(top) - record.y);
  rows_record.height = ClampUnits(std::max<Int64>(rows_record.used, band_end - record.y));
  rows_record.out = &rows_out;
  // Below the first of several bands the part is not at the page's top:
  // nothing is forced into it.
  const bool lower_band = bands.Size() > 1;
  if (lower_band) rows_record.flags &= ~PlacementRecord::kMayForce;
  ResultBox rows_placed;
  rows_record.result = &rows_placed;
  rows->SetAtPageTop(record.used == 0 && !lower_band);
  // After each row the part so far must still keep off the floats: where
  // it runs into one, it moves down whole to the first band that holds it,
  // and when the area below has no such band, or too little room for it
  // there, it is placed again in the band found.
  bool again = false;
  if (float_check && saved.kept) {
    shared.row_check = [&](Int32 bottom) {
      if (again) return false;
      const Int32 height = std::max<Int32>(1, ClampUnits(Int64{bottom} - top + spacing_units));
      const TableBandQuery query = BandQuery(record, top, height);
      TableBandStack passed;
      const TableBandFit fit = FindTableBand(context.Floats().Snapshot().floats, query, passed);
      const Int32 s = fit.found ? fit.shift : query.flow_room;
      if (s <= 0) return true;
      const Int64 room = area_end - top;
      again = true;
      // A part moved down whole passes a float edge each time; past as
      // many moves as the floats have edges it takes a band instead.
      const bool may_move = start.moves <= 2 * static_cast<Int32>(context.Floats().Snapshot().floats.size());
      start.known = true;
      start.across = band_x;
      start.width = band_width;
      if (!fit.found || room < Int64{height} + s || !may_move) {
        // The bands passed on the way, from the table's top, and the band
        // from the one found to the area's end.
        for (const TableBand& band : passed.Bands())
          bands.Push(TableBand{band.across, band.width, ClampUnits(Int64{shift} + band.flow_offset), band.height});
        bands.Push(TableBand{band_x, band_width, ClampUnits(Int64{shift} + s), ClampUnits(room - s)});
      } else {
        start.shift = ClampUnits(Int64{shift} + s);
        ++start.moves;
      }
      return false;
    };
  }
  struct DropCheck {
    SharedTableContext& shared;
    ~DropCheck() { shared.row_check = nullptr; }
  } drop_check{shared};
  try {
    rows->Place(rows_record);
  } catch (...) {
    record.flags |= rows_record.flags;
    throw;
  }
  // An attempt that took nothing in a band below another one gives that
  // band up for the one before it.
  if (!again && band_mode && lower_band && rows_placed.CannotPlace() && saved.kept) {
    bands.Pop();
    again = true;
  }
  if (again) {
    // Everything of this attempt is undone: the rows' cursor is the one
    // kept, the page's floats and counters are as they were.
    m_row = m_row_clone;
    context.RestoreCounters(saved.counters);
    context.Floats().Restore(saved.floats);
    record.flags |= rows_record.flags & PlacementRecord::kPaginationError;
    return true;
  }
  bands.Clear();
  // What the rows noted (errors, oversize, cancellation) is the table's.
  record.flags |= rows_record.flags;
  if (rows_placed.CannotPlace()) {
    // Nothing of the body fits here: the table starts on the next page.
    shared.placed.clear();
    shared.header_records = 0;
    ReportNothingPlaced(record);
    return false;
  }
  const bool done = rows_placed.PlacedWhole();
  // The table's padding moves what it draws (rows, backgrounds, borders)
  // from its place in the flow by the leading insets (the pre-move of the
  // part's block); the room the table takes stays as its rows give it.
  const size_t part_first = out.Ops().size();
  // The part's backgrounds go below its cells' content, its borders over it.
  const bool draws = (record.flags & PlacementRecord::kTrial) == 0;
  if (draws) {
    RecordPartDrawing(start_row);
    if (m_backgrounds->DrawnCount() > 0) out.AddRecording(record.x, record.y, m_backgrounds);
  }
  out.Append(rows_out);
  if (draws && m_borders->DrawnCount() > 0) out.AddRecording(record.x, record.y, m_borders);
  // The table's bottom border, where wider than the cell spacing below the
  // last row, takes room of its own under the part.
  const iBorder* bottom_border = shared.placed.empty() ? nullptr : style.GetBorder(kDown);
  const Int32 bottom_allowance =
      bottom_border != nullptr ? std::max<Int32>(0, DrawnWidth(*bottom_border) - spacing_units) : 0;
  // The part is handed over as one block; the padding is its pre-move. It
  // spans the columns and the rows placed (with the room of the bottom
  // border); in layout mode 1 a part with rows also takes half the outer
  // side borders on either side. Its region names it as a paragraph, the
  // reference of what is anchored to the text around it.
  Int64 half_left = 0, half_right = 0;
  if (context.DocumentMode() == 1 && !shared.placed.empty() && grid.NumRows() > 0 && grid.NumColumns() > 0) {
    const TableBorders borders = m_table->Borders();
    half_left = DrawnWidth(borders.ResolvedEdgeBorder(0, 0, kLeft, false, true)) / 2;
    half_right = DrawnWidth(borders.ResolvedEdgeBorder(grid.NumColumns() - 1, 0, kRight, false, true)) / 2;
  }
  const Int64 part_height = std::max<Int64>(0, Int64{rows_record.used} - (Int64{top} - record.y)) +
                            (shared.placed.empty() ? 0 : bottom_allowance);
  const PaddingX4 part_extent(ClampUnits(half_left - table_x), ClampUnits(-Int64{top}),
                              ClampUnits(Int64{table_x} + shared.total_width + half_right),
                              ClampUnits(Int64{top} + part_height));
  const PaddingX4& padding = m_table->GetPadding();
  out.SealBlock(part_first, ContentBlock::kParagraphRegion, part_extent);
  if (padding.left != 0 || padding.up != 0) out.Move(ClampUnits(padding.left), ClampUnits(padding.up), part_first);
  out.EndStructure(marker);
  m_started = true;
  record.out->Append(out);
  const Int64 end = static_cast<Int64>(rows_record.used) + bottom_allowance +
                    (done ? std::max<Int32>(0, PointsToUnits(m_table->GetSpaceAfter())) : 0);
  record.used = ClampUnits(std::max<Int64>(record.used, end));
  if (done) ReportPlacedWhole(record);
  else ReportContinues(record, this);
  return false;
}

LaidOutElement* MutableTable::Clone() {
  auto* copy = Context().Pools().Create<MutableTable>(kPoolTable, &Context(), nullptr, m_table, false);
  if (copy == nullptr) return nullptr;
  PinGuard pin(Context(), copy);
  // The copy owns its own shared state, and rows over it.
  *copy->m_shared = *m_shared;
  copy->m_started = m_started;
  copy->m_part_start_row = m_part_start_row;
  if (m_row != nullptr) copy->m_row = m_row->CloneWith(copy->m_shared);
  CopyLinksTo(copy);
  return copy;
}

void MutableTable::KeepChildrenAlive() {
  if (m_row != nullptr) KeepChainAlive(m_row);
  if (m_row_clone != nullptr) KeepChainAlive(m_row_clone);
}

}  // namespace Layout
}  // namespace zel
