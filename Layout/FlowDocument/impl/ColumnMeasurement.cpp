#include "Layout/FlowDocument/impl/ColumnMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/MutableTableCellWithFloats.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"

namespace zel {
namespace Layout {

namespace {

constexpr double kLimit = 0x3FFFFFFF;

Int32 Nearest(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= kLimit) return static_cast<Int32>(kLimit);
  if (v <= -kLimit) return static_cast<Int32>(-kLimit);
  return static_cast<Int32>(std::nearbyint(v));
}

Int32 Clamp(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -static_cast<Int64>(kLimit), static_cast<Int64>(kLimit)));
}

}  // namespace

Int32 SpecWidthUnits(const ColumnWidthRecord& spec, Int32 table_width) {
  switch (spec.kind) {
    case kColumnPercent: return Nearest(table_width * 0.025 * spec.value / 100.0 * 40.0);
    case kColumnFixed: return Nearest(spec.value * 40.0);
    default: return 0;
  }
}

std::vector<Int32> ColumnWidthsFromSpecs(Int32 table_width, const std::vector<ColumnWidthRecord>& specs,
                                       const std::vector<double>& default_widths, std::vector<SpanWidthEntry> spans,
                                       bool keep, bool scale) {
  const size_t n = specs.size();
  std::vector<Int32> widths(n, 0);
  for (size_t c = 0; c < n; ++c) {
    if (specs[c].kind != kColumnAuto) {
      widths[c] = SpecWidthUnits(specs[c], table_width);
    } else {
      widths[c] = Nearest((c < default_widths.size() ? default_widths[c] : 0.0) * 40.0);
    }
  }
  std::stable_sort(spans.begin(), spans.end(), CompareSpanEntries);
  for (const SpanWidthEntry& e : spans) {
    if (e.span == 0 || e.first >= n) continue;
    const size_t end = std::min<size_t>(n, static_cast<size_t>(e.first) + e.span);
    Int64 b = SpecWidthUnits(e.width, table_width);
    bool ignored = false;
    for (size_t c = e.first; c < end; ++c) {
      b -= widths[c];
      if (keep && e.span > 1 && widths[c] == 0 && specs[c].kind == kColumnAuto) ignored = true;
    }
    if (ignored) b = 0;
    if (b > 0) widths[end - 1] = Clamp(Int64{widths[end - 1]} + b);
  }
  if (keep || !scale || n == 0) return widths;
  Int64 sum = 0;
  for (Int32 w : widths) sum += w;
  if (sum != 0) {
    const double factor = static_cast<double>(table_width) / static_cast<double>(sum);
    double carry = 0;
    for (Int32& w : widths) {
      const double running = factor * w + carry;
      w = Nearest(running);
      carry = running - w;
    }
  } else {
    for (size_t j = 0; j < n; ++j) {
      const double before = static_cast<double>(j) * table_width / static_cast<double>(n);
      const double after = static_cast<double>(j + 1) * table_width / static_cast<double>(n);
      widths[j] = Nearest(after) - Nearest(before);
    }
  }
  return widths;
}

void MeasureSingleColumnCells(const std::vector<ColumnWidthRecord>& specs, bool table_has_width,
                              const std::vector<MeasuredCell>& cells, std::vector<Int32>& minimum,
                              std::vector<Int32>& maximum) {
  minimum.resize(specs.size(), 0);
  maximum.resize(specs.size(), 0);
  for (const MeasuredCell& cell : cells) {
    if (cell.span != 1 || cell.column >= specs.size()) continue;
    const ColumnWidthRecord& spec = specs[cell.column];
    Int32& lo = minimum[cell.column];
    Int32& hi = maximum[cell.column];
    if (spec.kind == kColumnAuto || (spec.kind == kColumnPercent && !table_has_width))
      hi = std::max(hi, cell.max_width);
    Int32 u;
    if (spec.kind != kColumnFixed) {
      u = cell.no_wrap ? cell.max_width : cell.min_width;
    } else {
      u = cell.min_width;
      if (cell.no_wrap) u = std::max(u, Nearest(spec.value * 40.0));
    }
    lo = std::max(lo, u);
    hi = std::max(hi, u);
  }
}

Int32 MeasuredCellWidth(Int32 content_width, Int32 widest_float, bool first, bool last, double cell_spacing,
                        double border_left, double border_right, double start, double& allowance) {
  const Int64 e = std::max(content_width, widest_float);
  allowance = start + border_left + border_right;
  const double factor = first && last ? 2.0 : (first || last) ? 1.5 : 1.0;
  const Int64 spacing = Nearest(cell_spacing * factor * 40.0);
  const Int64 borders = Nearest(allowance * 40.0);
  return Clamp(spacing + e + borders);
}


namespace {

// A width value of the table's model made safe: not a number counts as
// 0, negatives as 0, and nothing passes kMaxColumnPoints (percentages are
// held to 100 times that, which no table width reaches).
ColumnWidthRecord Sanitized(const ColumnWidthRecord& r) {
  ColumnWidthRecord s = r;
  const double limit = r.kind == kColumnPercent ? 100.0 * kMaxColumnPoints : kMaxColumnPoints;
  s.value = std::isfinite(r.value) ? std::clamp(r.value, 0.0, limit) : (r.value > 0 ? limit : 0.0);
  return s;
}

std::vector<ColumnWidthRecord> SanitizedSpecs(const SimpleTable& table) {
  std::vector<ColumnWidthRecord> specs(table.NumColumns());
  for (UInt32 c = 0; c < specs.size(); ++c) specs[c] = Sanitized(table.ColumnWidth(c));
  return specs;
}

// What `available` units leave beside an indent of `indent` units.
Int32 RoomBesideIndent(Int32 available, Int32 indent) {
  return Clamp(std::max<Int64>(0, Int64{available} - std::max<Int32>(0, indent)));
}

// The table width its preferred width asks for in `available` units, or
// the room beside its indent when it asks for none.
Int32 TableWidthFor(const SimpleTable& table, Int32 available, Int32 indent, bool& has_width) {
  const Int32 preferred = PreferredTableWidth(available, Sanitized(table.GetPreferredWidth()), 0);
  has_width = preferred > 0;
  return has_width ? preferred : RoomBesideIndent(available, indent);
}

// The cells that begin at (x, y): their origin position, not the default
// cell, not a spacer.
const TableGridCell* OriginCellAt(const TableGrid& grid, UInt32 x, UInt32 y) {
  const TableGrid::Entry& e = grid.At(x, y);
  const TableGridCell* cell = e.m_cell;
  if (e.m_status == 0 || cell == nullptr || grid.IsDefaultCell(cell) || cell->m_spacer) return nullptr;
  if (cell->GetX() != static_cast<Int32>(x) || cell->GetY() != static_cast<Int32>(y)) return nullptr;
  return cell;
}

// Spanning cells with a preferred width of their own.
std::vector<SpanWidthEntry> SpanEntries(const SimpleTable& table) {
  std::vector<SpanWidthEntry> spans;
  const TableGrid& grid = table.Grid();
  for (UInt32 y = 0; y < grid.NumRows(); ++y)
    for (UInt32 x = 0; x < grid.NumCols(); ++x) {
      const TableGridCell* cell = OriginCellAt(grid, x, y);
      if (cell == nullptr) continue;
      const ColumnWidthRecord* width = grid.MergedWidth(cell);
      const GridSpan span = grid.HorizontalCellSpan(x, y);
      if (width == nullptr || span.count < 2) continue;
      spans.push_back(SpanWidthEntry{y, x, span.count, Sanitized(*width)});
    }
  return spans;
}

// How far a trial's content reaches across when the floats that the trial's
// width pushed away from the rest stand at its start. The trial that does
// not wrap is as wide as a page may be, so a float aligned to the end or
// the middle of its range lands far past the content it belongs to; such a
// float (one that begins past everything else) counts as if it were
// aligned to the start, with its width from the content's start. The
// answer is never more than `extent`, what the output reaches with the
// floats where they landed.
Int32 ExtentWithPushedFloatsAtStart(const PageContentBuffer& scratch, Int32 extent, Int32 left) {
  struct Span {
    Int64 l, r;
  };
  std::vector<Span> floats;
  Int64 others = 0;
  std::vector<bool> open;  // per open structure: whether it is layered (a float)
  Int32 layered = 0;
  scratch.VisitDrawn([&](const PageContentBuffer::Op& op, Int64 dx, Int64) {
    if (op.kind == PageContentBuffer::kBeginStructure) {
      const bool is_layer = op.value != 0;
      open.push_back(is_layer);
      if (is_layer && layered++ == 0) floats.push_back(Span{std::numeric_limits<Int64>::max(), std::numeric_limits<Int64>::min()});
      return;
    }
    if (op.kind == PageContentBuffer::kEndStructure) {
      if (!open.empty()) {
        if (open.back()) --layered;
        open.pop_back();
      }
      return;
    }
    const Int64 l = Int64{op.x} + dx;
    Int64 r = l;
    if (op.kind == PageContentBuffer::kBox) r = l + std::max<Int32>(0, op.w);
    else if (op.kind == PageContentBuffer::kImage && op.image) r = l + op.image->width;
    else if (op.kind == PageContentBuffer::kGlyphs && op.glyphs)
      for (const GlyphEntry& g : *op.glyphs) r = std::max<Int64>(r, l + g.x + g.advance);
    else return;
    if (layered > 0) {
      floats.back().l = std::min(floats.back().l, l);
      floats.back().r = std::max(floats.back().r, r);
    } else {
      others = std::max(others, r);
    }
  });
  Int64 reach = others;
  bool pushed = false;
  for (const Span& f : floats) {
    if (f.l > f.r) continue;
    if (f.l >= others && f.l > 0) {
      pushed = true;
      reach = std::max(reach, f.r - f.l);
    } else {
      reach = std::max(reach, f.r);
    }
  }
  if (!pushed) return extent;
  reach -= std::min<Int32>(0, left);
  return Clamp(std::clamp<Int64>(reach, 0, extent));
}

// What one trial of a cell's content gives: the width its output reaches,
// and the widest box of the cell's own content (not inside a table nested
// in it).
struct TrialWidths {
  Int32 extent = 0;
  Int32 widest_box = 0;
  Int32 widest_float = 0;
};

// Lays the content of a cell out on a scratch page from x 0, in an area
// one unit wide (every break chance breaks) or as wide as a page may be
// without wrapping; the output and the floats of the trial are dropped.
TrialWidths TrialContentWidth(const SimpleTableCell& cell, bool wrap, PaginationContext& context,
                              const PlacementRecord& area) {
  constexpr Int32 kWrapWidth = 1;
  constexpr Int32 kNoWrapWidth = static_cast<Int32>(kMaxColumnPoints * 40.0);
  TrialWidths result;
  ChildCursor content;
  iMutableElement* first = const_cast<SimpleTableCell&>(cell).MutableFirstChild(&context);
  // A cell holding floats is measured as its row places it: inside a float
  // manager of its own (in every document mode, as the row does).
  if (first != nullptr && CellHoldsFloats(cell))
    if (iMutableElement* wrapper = context.Pools().Create<MutableTableCellWithFloats>(
            kPoolTableCellWithFloats, &context, nullptr, &cell, first))
      first = wrapper;
  content.Reset(first);
  if (content.Current() == nullptr) return result;
  PinGuard pin(context, content.Current());
  // The trial stands at no place of the page, so the page's floats do not
  // stand beside it: it gets a float manager of its own, over the page's
  // areas, which the cell's floats are positioned in.
  FloatManager trial_floats(&context);
  {
    const FloatPageAreas areas = context.Floats().PageAreas();
    trial_floats.ResetForPage(areas.page.w, areas.page.h);
    trial_floats.SetPageAreas(areas);
    trial_floats.CommittedIds() = context.Floats().CommittedIds();
  }
  struct FloatsSwap {
    PaginationContext& context;
    FloatManager* was;
    ~FloatsSwap() { context.SwapFloats(was); }
  } swap{context, context.SwapFloats(&trial_floats)};
  const FloatManager::State floats = context.Floats().SaveState();
  const PaginationContext::NoteNumbering numbering = context.SaveNoteNumbering();
  // The placement state as the trial found it: the trial counts the
  // widest of its floats from 0 and leaves nothing of its own behind.
  const PlacementState placement = context.SavePlacement();
  context.ClearWidestFloat();
  PageContentBuffer scratch;
  PlacementRecord trial;
  trial.width = wrap ? kWrapWidth : kNoWrapWidth;
  trial.height = kNoWrapWidth;
  trial.depth = area.depth + 1;
  trial.flags = (area.flags & ~(PlacementRecord::kBreaks | PlacementRecord::kTrial)) | PlacementRecord::kMayForce |
                PlacementRecord::kMeasuring | PlacementRecord::kTableCell | (wrap ? 0u : PlacementRecord::kNoWrap);
  trial.out = &scratch;
  content.PlaceAll(trial, context, nullptr);
  result.widest_float = std::max<Int32>(0, context.WidestFloat());
  context.RestorePlacement(placement);
  context.Floats().Restore(floats);
  context.RestoreNoteNumbering(numbering);
  Int32 left = 0, right = 0;
  if (scratch.HorizontalExtent(0, left, right)) {
    result.extent = Clamp(std::max<Int64>(0, Int64{right} - std::min<Int32>(0, left)));
    if (!wrap && scratch.MayHoldLayers()) result.extent = ExtentWithPushedFloatsAtStart(scratch, result.extent, left);
  }
  Int32 nested = 0;
  scratch.VisitDrawn([&](const PageContentBuffer::Op& op, Int64, Int64) {
    const bool table_label = op.text.rfind("<<Table::", 0) == 0;
    if (op.kind == PageContentBuffer::kBeginStructure && table_label) ++nested;
    else if (op.kind == PageContentBuffer::kEndStructure && table_label) --nested;
    else if (op.kind == PageContentBuffer::kBox && op.value == 1 && nested == 0)
      result.widest_box = std::max(result.widest_box, op.w);
  });
  return result;
}

// The room a border takes across its line, in points; a border that draws
// nothing takes none.
double BorderPoints(const iBorder& border) { return std::max<Int32>(0, DrawnWidth(border)) * 0.025; }

}  // namespace

// Boxes take at most the area's width, so the narrow trial cannot show a
// box's own width: the widest box of the wide trial is the least the cell
// takes as well.
CellMeasures MeasureCellWidths(const SimpleTableCell& cell, bool first, bool last, double cell_spacing,
                         PaginationContext& context, const PlacementRecord& area) {
  const TrialWidths wide = TrialContentWidth(cell, false, context, area);
  const TrialWidths narrow = TrialContentWidth(cell, true, context, area);
  // The cell's content is placed inside its padding, so the padding is
  // what the column needs beside the content.
  const double padding = cell.GetInnerPadding(kLeft) + cell.GetInnerPadding(kRight);
  const double start = std::isfinite(padding) ? std::max(0.0, padding) : 0.0;
  const double spacing = std::isfinite(cell_spacing) ? cell_spacing : 0.0;
  // The cell's own left and right borders take room beside its content.
  double border_left = 0, border_right = 0;
  if (const iBoxBorder* border = cell.ConstBorder()) {
    border_left = BorderPoints(border->GetSide(kLeft));
    border_right = BorderPoints(border->GetSide(kRight));
  }
  double allowance = 0;
  CellMeasures m;
  m.max = MeasuredCellWidth(wide.extent, wide.widest_float, first, last, spacing, border_left, border_right, start,
                            allowance);
  m.min = MeasuredCellWidth(std::min(wide.extent, std::max(narrow.extent, wide.widest_box)), narrow.widest_float,
                            first, last, spacing, border_left, border_right, start, allowance);
  return m;
}

namespace {

// Every width inside [0, kMaxColumnPoints].
std::vector<Int32> Bounded(std::vector<Int32> widths) {
  const Int32 limit = static_cast<Int32>(kMaxColumnPoints * 40.0);
  for (Int32& w : widths) w = std::clamp<Int32>(w, 0, limit);
  return widths;
}

const SimpleTableCell* CellElement(const TableGridCell* cell) {
  return cell != nullptr ? dynamic_cast<const SimpleTableCell*>(cell->m_link) : nullptr;
}

}  // namespace

std::vector<Int32> ComputeColumnWidths(const SimpleTable& table, Int32 available, bool keep, Int32 indent) {
  const std::vector<ColumnWidthRecord> specs = SanitizedSpecs(table);
  bool has_width = false;
  const Int32 table_width =
      std::max<Int32>(0, TableWidthFor(table, std::max<Int32>(0, available), indent, has_width));
  std::vector<double> defaults(specs.size(), 0.0);
  const double default_width = table.GetDefaultColumnWidth();
  if (std::isfinite(default_width) && default_width > 0) {
    std::fill(defaults.begin(), defaults.end(), std::min(default_width, kMaxColumnPoints));
  } else if (!keep) {
    // Without a default width the automatic columns share what the others
    // leave in equal parts, each running end rounded so the parts add up.
    Int64 taken = 0;
    std::vector<size_t> automatic;
    for (size_t c = 0; c < specs.size(); ++c) {
      if (specs[c].kind == kColumnAuto) automatic.push_back(c);
      else taken += SpecWidthUnits(specs[c], table_width);
    }
    const Int32 rest = Clamp(std::max<Int64>(0, table_width - taken));
    const std::vector<Int32> shares = ColumnWidthsFromSpecs(
        rest, std::vector<ColumnWidthRecord>(automatic.size(), ColumnWidthRecord{}), {}, {}, false, true);
    for (size_t k = 0; k < automatic.size(); ++k) defaults[automatic[k]] = shares[k] * 0.025;
  }
  return Bounded(ColumnWidthsFromSpecs(table_width, specs, defaults, SpanEntries(table), keep, false));
}

std::vector<Int32> MeasureTableColumns(const SimpleTable& table, Int32 available, Int32 indent,
                                       PaginationContext& context, const PlacementRecord& area) {
  available = std::max<Int32>(0, available);
  std::vector<Int32> widths = ComputeColumnWidths(table, available, true, indent);
  const std::vector<ColumnWidthRecord> specs = SanitizedSpecs(table);
  const size_t n = specs.size();
  if (n == 0) return widths;
  bool has_width = false;
  const Int32 set_width = TableWidthFor(table, available, indent, has_width);
  const double spacing = table.GetTableStyle().GetCellSpacing();
  const TableGrid& grid = table.Grid();

  // Single-column cells raise their column's minimum and maximum.
  std::vector<MeasuredCell> cells;
  struct Spanning {
    const SimpleTableCell* cell;
    UInt32 row, first, span;
    bool last;
  };
  std::vector<Spanning> spanning;
  for (UInt32 y = 0; y < grid.NumRows(); ++y)
    for (UInt32 x = 0; x < grid.NumCols(); ++x) {
      const TableGridCell* origin = OriginCellAt(grid, x, y);
      const SimpleTableCell* cell = CellElement(origin);
      if (cell == nullptr) continue;
      const UInt32 span = std::max<UInt32>(1, grid.HorizontalCellSpan(x, y).count);
      const bool first = x == 0, last = x + span >= n;
      if (span > 1) {
        spanning.push_back(Spanning{cell, y, x, span, last});
        continue;
      }
      MeasuredCell m;
      m.row = y;
      m.column = x;
      m.no_wrap = cell->GetNoWrap();
      const CellMeasures measures = MeasureCellWidths(*cell, first, last, spacing, context, area);
      m.max_width = measures.max;
      m.min_width = m.no_wrap ? measures.max : measures.min;
      cells.push_back(m);
    }
  std::vector<Int32> minimum, maximum;
  MeasureSingleColumnCells(specs, has_width, cells, minimum, maximum);

  // Spanning cells: the run they span is widened to their need.
  std::vector<SpanMinimum> span_minimums;
  for (const Spanning& s : spanning) {
    const CellMeasures measures = MeasureCellWidths(*s.cell, s.first == 0, s.last, spacing, context, area);
    const Int32 own_min = measures.min;
    span_minimums.push_back(SpanMinimum{s.first, s.span, own_min});
    const ColumnWidthRecord* preferred = grid.MergedWidth(s.cell->Grid());
    Int32 target = 0;
    if (preferred != nullptr && (preferred->kind == kColumnFixed || (preferred->kind == kColumnPercent && has_width)))
      target = std::max(own_min, SpecWidthUnits(Sanitized(*preferred), set_width));
    else
      target = measures.max;
    GrowColumnsToWidth(s.first, s.span, target, ColumnLocks(), maximum);
  }

  // Columns take what their cells need: automatic and percentage columns
  // their widest content, fixed columns at least their narrowest.
  std::vector<Int32> kinds(n);
  for (size_t c = 0; c < n; ++c) {
    kinds[c] = specs[c].kind;
    widths[c] = std::max(widths[c], specs[c].kind == kColumnFixed ? minimum[c] : maximum[c]);
  }
  if (has_width) GrowColumnsToWidth(0, static_cast<UInt32>(n), set_width, kinds, widths);
  // Whatever its preferred width, the table ends up within the room beside
  // its indent where its content allows.
  const Int32 room = RoomBesideIndent(available, indent);
  ShrinkColumnsToWidth(has_width ? set_width : 0, room, minimum, kinds, span_minimums, widths);
  return Bounded(std::move(widths));
}

}  // namespace Layout
}  // namespace zel
