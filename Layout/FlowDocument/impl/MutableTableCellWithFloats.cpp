#include "Layout/FlowDocument/impl/MutableTableCellWithFloats.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"

namespace zel {
namespace Layout {

namespace {

bool SameRect(const FloatManager::Rect& a, const FloatManager::Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

Int32 ClampUnits(Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

// Notes whether a float came after content of the pass: a float that is
// itself the first thing placed moves nothing placed before it.
class LateFloatWatch final : public ChildCursor::Observer {
 public:
  explicit LateFloatWatch(const FloatManager& floats) : m_floats(floats) {}
  void Before(iMutableElement*, const PlacementRecord&) override { m_count = m_floats.Snapshot().floats.size(); }
  void After(iMutableElement* child, const ResultBox&, const PlacementRecord&) override {
    const bool is_float = dynamic_cast<const MutableFloatingBox*>(child) != nullptr;
    if (m_floats.Snapshot().floats.size() > m_count && (m_content_before || !is_float)) m_late = true;
    if (!is_float) m_content_before = true;
  }
  bool Late() const noexcept { return m_late; }

 private:
  const FloatManager& m_floats;
  size_t m_count = 0;
  bool m_content_before = false;
  bool m_late = false;
};

}  // namespace

bool CellHoldsFloats(const SimpleTableCell& cell) {
  // The walk keeps its path on the heap and visits every element once, so
  // a cell of any depth or size gets a true answer.
  return ContainsFloatingBox(const_cast<SimpleTableCell*>(&cell));
}

bool NeedsAnotherFloatPass(FloatManager& floats) { return floats.ShouldRetryPage(); }

MutableTableCellWithFloats::MutableTableCellWithFloats(ObjectPool* pool, PaginationContext* context,
                                                       iMutableElement* previous, const SimpleTableCell* cell,
                                                       iMutableElement* content)
    : LaidOutElement(pool, context, previous, cell), m_cell(cell) {
  m_content.Reset(content);
}

MutableTableCellWithFloats::~MutableTableCellWithFloats() = default;

// The steps of one part of the cell, as the placement step of a table cell
// with floats drives them: the part is set up (a float manager of its own
// made current), then passes place the waiting floats and the content
// until no further pass is needed, then the cell is finished (its height
// reaches its floats).
class MutableTableCellWithFloats::Part final : public iCellFloatPlacementHost {
 public:
  Part(MutableTableCellWithFloats& cell, PlacementRecord& record)
      : m_cell(cell), m_context(cell.Context()), m_record(record), m_begin(record), m_outer(m_context.Floats()) {}
  ~Part() override {
    if (m_swapped) m_context.SwapFloats(m_swapped_out);
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  bool CellNotPlaceable() const override { return false; }
  Int32 NestingLevel() const override { return m_record.depth; }
  // A fresh manager for each part of the cell, over the page's geometry
  // (positions are the page's): the floats of the document already placed
  // stay placed, the page's own floats are not the cell's.
  bool PlaceCell(UInt32) override {
    m_cell.m_floats = std::make_unique<FloatManager>(&m_context);
    FloatManager& own = *m_cell.m_floats;
    const FloatPageAreas areas = m_outer.PageAreas();
    own.ResetForPage(areas.page.w, areas.page.h);
    own.SetPageAreas(areas);
    own.SetClipsFloats(true);
    own.CommittedIds() = m_outer.CommittedIds();
    m_known.placed_ids = m_outer.Snapshot().placed_ids;
    m_outer_placed = m_known.placed_ids.size();
    // The floats that waited are placed from copies in every pass (the
    // originals stay pending, and alive, until the part is done).
    m_carried = m_cell.m_pending;
    m_cell.m_passes = 0;
    m_cell.m_replacements = 0;
    return true;
  }
  bool ResultFinalOrHasChild() const override { return false; }
  bool CellHasFloats() const override { return true; }
  void BeginFloatState(Int32, StringRef) override {
    m_swapped_out = m_context.SwapFloats(m_cell.m_floats.get());
    m_swapped = true;
  }
  bool FloatStep(bool& placed) override;
  bool StopRequested() const override { return false; }
  void FinishBesideFloats() override;
  // The cell-fit search over the page's floats.
  void FitBesidePageFloats();
  void MarkResult(UInt32) override { m_refused = true; }

  // Ends the part: the outer manager current again, what the cell placed
  // noted there, the outcome reported.
  void Report();

 private:
  MutableTableCellWithFloats& m_cell;
  PaginationContext& m_context;
  PlacementRecord& m_record;
  const PlacementRecord m_begin;
  FloatManager& m_outer;
  FloatManager* m_swapped_out = nullptr;
  bool m_swapped = false;
  FloatManager::State m_known;
  size_t m_outer_placed = 0;
  std::vector<iMutableElement*> m_carried;
  PageContentBuffer m_out;
  std::vector<FloatManager::Rect> m_pass_floats;
  bool m_whole = true, m_missed = false, m_refused = false;
  // The placed part found no room beside the page's floats: what it placed
  // (its floats too) is placed again in the next area.
  bool m_beside_refused = false;
  UInt32 m_flags = 0;
  Int32 m_used = 0;
  Int64 m_float_bottom = 0;
};

bool MutableTableCellWithFloats::Part::FloatStep(bool& placed) {
  FloatManager& own = *m_cell.m_floats;
  ++m_cell.m_passes;
  own.Restore(m_known);
  // A further pass replays the one before: the floats it placed are known
  // from the start and are met again by identifier.
  own.SetReplaying(m_cell.m_passes > 1);
  const size_t before = own.Snapshot().floats.size();
  // The pass snapshot: the content and the counters as they stand, to
  // place again from.
  m_cell.m_pass_start.Take(m_cell.m_content, m_context);
  m_out.Clear();
  PlacementRecord sub = m_begin;
  sub.out = &m_out;
  ResultBox box;
  sub.result = &box;
  LateFloatWatch watch(own);
  // Waiting floats take the part's top even where they do not fit; while
  // one waits again, the content waits behind it.
  for (iMutableElement* f : m_carried) {
    iMutableElement* copy = CloneMutablePart(f);
    if (copy == nullptr) continue;
    PinGuard pin_copy(m_context, copy);
    PlacementRecord first = sub;
    first.used = 0;
    first.flags |= PlacementRecord::kMayForce;
    ResultBox floated;
    PlaceChild(copy, first, floated);
    sub.flags |= first.flags & PlacementRecord::kPaginationError;
  }
  if (!own.Snapshot().deferred.empty()) {
    m_whole = m_missed = false;
  } else {
    m_cell.m_content.PlaceAll(sub, m_context, &m_cell, nullptr, nullptr, &watch);
    m_whole = box.PlacedWhole();
    m_missed = box.CannotPlace();
  }
  m_flags = sub.flags;
  m_used = sub.used;
  const FloatManager::State& after = own.Snapshot();
  placed = !m_missed || after.floats.size() > before;
  // A float the pass met after content that did not know of it asks for
  // another pass, with the floats of this one known from the start.
  m_pass_floats.assign(after.floats.begin() + static_cast<std::ptrdiff_t>(before), after.floats.end());
  for (const FloatManager::Rect& r : m_pass_floats) {
    if (!watch.Late()) break;
    bool seen = false;
    for (size_t i = 0; i < before && !seen; ++i) seen = SameRect(after.floats[i], r);
    if (!seen) {
      own.RequestRetry();
      break;
    }
  }
  // The snapshot stays until the part is fitted beside the page's floats,
  // which may send it on whole.
  if (!NeedsAnotherFloatPass(own)) return false;
  // Again from the snapshot: what this pass laid out is dropped.
  m_known.floats = m_pass_floats;
  RestoreSnapshot(m_cell.m_pass_start, m_cell.m_content, m_context);
  return true;
}

void MutableTableCellWithFloats::Part::FinishBesideFloats() {
  // The cell grows to hold its floats that lie in it (their overhang below
  // its text).
  const Int64 left = m_begin.x, right = Int64{m_begin.x} + std::max<Int32>(0, m_begin.width);
  const Int64 bottom = Int64{m_begin.y} + std::max<Int32>(0, m_begin.height);
  for (const FloatManager::Rect& r : m_pass_floats) {
    if (r.y > bottom || Int64{r.x} + r.w < left || r.x > right) continue;
    m_float_bottom = std::max<Int64>(m_float_bottom, Int64{r.y} + r.h - m_begin.y);
  }
  FitBesidePageFloats();
}

void MutableTableCellWithFloats::Part::FitBesidePageFloats() {
  // The part's content, from its top to its bottom and across the cell,
  // must lie beside the page's floats: where it does not, it goes down
  // edge by edge of those floats, or, with no room left below them, waits
  // for the next area. A table placed over the floats (it fits no band)
  // and measuring trials do not search.
  CellFitState& fit = m_cell.m_fit;
  fit = CellFitState{};
  const std::vector<FloatManager::Rect>& page_floats = m_outer.Snapshot().floats;
  if (m_missed || m_refused || page_floats.empty()) {
    m_cell.m_pass_start.Clear();
    return;
  }
  const Int32 top = ClampUnits(Int64{m_begin.y} + std::max<Int32>(0, m_begin.used));
  const std::vector<Int32> edges = m_outer.Boundaries();
  CellFitQuery q;
  q.placement_ok = m_cell.m_fit_beside_floats && !m_begin.MustTake() &&
                   (m_begin.flags & (PlacementRecord::kTrial | PlacementRecord::kMeasuring)) == 0;
  q.content_bottom = ClampUnits(std::max<Int64>(0, std::max<Int64>(m_used, m_float_bottom) - m_begin.used));
  q.spacing_points = std::isfinite(m_cell.m_spacing_points) ? std::clamp(m_cell.m_spacing_points, 0.0, 1e6) : 0.0;
  q.cell_width = std::max<Int32>(0, m_begin.width);
  q.content_width = q.cell_width;
  q.available_height = std::max<Int32>(0, ClampUnits(Int64{m_begin.height} - std::max<Int32>(0, m_begin.used)));
  q.origin_x = m_begin.x;
  q.origin_y = top;
  q.float_edges = &edges;
  if (FitCellBesideFloats(fit, q, m_outer) == 0) {
    // No room below the floats in this area: the content goes on in the
    // next one, whole.
    m_whole = false;
    m_missed = true;
    m_beside_refused = true;
    RestoreSnapshot(m_cell.m_pass_start, m_cell.m_content, m_context);
    return;
  }
  // The box spans the cell, so a span that takes it starts where it does:
  // only a move down is left to make.
  if (fit.vertical_shift > 0) {
    m_out.Move(0, fit.vertical_shift, 0);
    m_used = ClampUnits(Int64{m_used} + fit.vertical_shift);
    m_float_bottom += fit.vertical_shift;
  }
  m_cell.m_pass_start.Clear();
}

void MutableTableCellWithFloats::Part::Report() {
  if (m_swapped) m_context.SwapFloats(m_swapped_out);
  m_swapped = false;
  m_cell.m_pass_start.Clear();
  if (m_refused || !m_cell.m_floats) return ReportNothingPlaced(m_record);
  FloatManager& own = *m_cell.m_floats;
  m_cell.m_replacements = own.Replacements();
  // Floats deferred inside the cell stay the cell's: it goes on in the next
  // area to hold them (the page never sees them).
  if (m_beside_refused) {
    // Nothing of the part stays: the floats that waited still wait.
    m_record.flags |= m_flags & PlacementRecord::kPaginationError;
    m_cell.m_floats.reset();
    return ReportNothingPlaced(m_record);
  }
  m_cell.m_pending = own.Snapshot().deferred;
  if (!m_cell.m_pending.empty()) m_whole = false;
  // The floats the cell placed count as placed on the page.
  const std::vector<Int32>& ids = own.Snapshot().placed_ids;
  for (size_t i = m_outer_placed; i < ids.size(); ++i) m_outer.NoteDocumentFloatPlaced(ids[i]);
  m_outer.AddStateFlags(own.StateFlags() & (FloatManager::kTrailingMarginRange | FloatManager::kContentRange));
  m_record.flags |= m_flags;
  m_record.used = std::max<Int32>(m_used, ClampUnits(m_float_bottom));
  if (m_record.out != nullptr) m_record.out->Append(std::move(m_out));
  // The next part starts a manager of its own again.
  m_cell.m_floats.reset();
  if (m_whole) ReportPlacedWhole(m_record);
  else if (m_missed) ReportNothingPlaced(m_record);
  else ReportContinues(m_record, &m_cell);
}

void MutableTableCellWithFloats::Place(PlacementRecord& record) {
  PinGuard pin(Context(), this);
  Part part(*this, record);
  PlaceCellContentWithFloats(part, StringRef("cell"));
  part.Report();
}

LaidOutElement* MutableTableCellWithFloats::Clone() {
  auto* copy = Context().Pools().Create<MutableTableCellWithFloats>(kPoolTableCellWithFloats, &Context(), nullptr,
                                                                    m_cell, nullptr);
  if (copy == nullptr) return nullptr;
  PinGuard pin(Context(), copy);
  copy->m_content.CloneFrom(m_content);
  copy->m_fit_beside_floats = m_fit_beside_floats;
  copy->m_spacing_points = m_spacing_points;
  for (iMutableElement* f : m_pending) copy->m_pending.push_back(CloneMutablePart(f));
  CopyLinksTo(copy);
  return copy;
}

void MutableTableCellWithFloats::KeepChildrenAlive() {
  m_content.Keep();
  m_pass_start.content.Keep();
  for (iMutableElement* f : m_pending) KeepChainAlive(f);
  // Floats deferred by the part being placed.
  if (m_floats)
    for (iMutableElement* f : m_floats->Snapshot().deferred) KeepChainAlive(f);
}

}  // namespace Layout
}  // namespace zel
