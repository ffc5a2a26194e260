#include "Layout/FlowDocument/impl/MutableTableCellWithFloats.h"

#include <algorithm>

#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"

namespace zel {
namespace Layout {

namespace {

// Makes the cell's float manager current for as long as the cell places,
// the outer one again on the way out (also when placement throws).
class CurrentFloatsGuard {
 public:
  CurrentFloatsGuard(PaginationContext& context, FloatManager& floats)
      : m_context(context), m_outer(context.SwapFloats(&floats)) {}
  ~CurrentFloatsGuard() { m_context.SwapFloats(m_outer); }
  CurrentFloatsGuard(const CurrentFloatsGuard&) = delete;
  CurrentFloatsGuard& operator=(const CurrentFloatsGuard&) = delete;

 private:
  PaginationContext& m_context;
  FloatManager* m_outer;
};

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

bool NeedsAnotherFloatPass(FloatManager& floats) { return floats.ShouldRetryPage(); }

MutableTableCellWithFloats::MutableTableCellWithFloats(ObjectPool* pool, PaginationContext* context,
                                                       iMutableElement* previous, const SimpleTableCell* cell,
                                                       iMutableElement* content)
    : LaidOutElement(pool, context, previous, cell), m_cell(cell) {
  m_content.Reset(content);
}

MutableTableCellWithFloats::~MutableTableCellWithFloats() = default;

void MutableTableCellWithFloats::Place(PlacementRecord& record) {
  PaginationContext& context = Context();
  PinGuard pin(context, this);
  FloatManager& outer = context.Floats();
  // A fresh manager for each part of the cell, over the page's geometry
  // (positions are the page's): the floats of the document already placed
  // stay placed, the page's own floats are not the cell's.
  m_floats = std::make_unique<FloatManager>(&context);
  FloatManager& own = *m_floats;
  const FloatPageAreas areas = outer.PageAreas();
  own.ResetForPage(areas.page.w, areas.page.h);
  own.SetPageAreas(areas);
  own.CommittedIds() = outer.CommittedIds();
  FloatManager::State known;
  known.placed_ids = outer.Snapshot().placed_ids;
  const size_t outer_placed = known.placed_ids.size();
  // The floats that waited are placed from copies in every pass (the
  // originals stay pending, and alive, until the part is done).
  const std::vector<iMutableElement*> carried = m_pending;

  const PlacementRecord begin = record;
  PageContentBuffer placed_out;
  bool whole = true, missed = false;
  UInt32 flags = 0;
  Int32 used = 0;
  std::vector<FloatManager::Rect> pass_floats;
  {
    CurrentFloatsGuard current(context, own);
    m_passes = 0;
    for (;;) {
      ++m_passes;
      own.Restore(known);
      const size_t before = own.Snapshot().floats.size();
      // The pass snapshot: the content and the counters as they stand, to
      // place again from.
      m_pass_start.CloneFrom(m_content);
      const PaginationContext::Counters counters = context.SaveCounters();
      placed_out.Clear();
      PlacementRecord sub = begin;
      sub.out = &placed_out;
      ResultBox box;
      sub.result = &box;
      LateFloatWatch watch(own);
      // Waiting floats take the part's top even where they do not fit; while
      // one waits again, the content waits behind it.
      for (iMutableElement* f : carried) {
        iMutableElement* copy = CloneMutablePart(f);
        if (copy == nullptr) continue;
        PinGuard pin_copy(context, copy);
        PlacementRecord first = sub;
        first.used = 0;
        first.flags |= PlacementRecord::kMayForce;
        ResultBox placed;
        PlaceChild(copy, first, placed);
        sub.flags |= first.flags & PlacementRecord::kPaginationError;
      }
      if (!own.Snapshot().deferred.empty()) {
        whole = missed = false;
      } else {
        m_content.PlaceAll(sub, context, this, nullptr, nullptr, &watch);
        whole = box.PlacedWhole();
        missed = box.CannotPlace();
      }
      flags = sub.flags;
      used = sub.used;
      const FloatManager::State& after = own.Snapshot();
      // A float the pass met after content that did not know of it asks for
      // another pass, with the floats of this one known from the start.
      pass_floats.assign(after.floats.begin() + static_cast<std::ptrdiff_t>(before), after.floats.end());
      for (const FloatManager::Rect& r : pass_floats) {
        if (!watch.Late()) break;
        bool seen = false;
        for (size_t i = 0; i < before && !seen; ++i) seen = SameRect(after.floats[i], r);
        if (!seen) {
          own.RequestRetry();
          break;
        }
      }
      if (!NeedsAnotherFloatPass(own)) break;
      // Again from the copy: what this pass laid out is dropped.
      known.floats = pass_floats;
      context.RestoreCounters(counters);
      m_content = m_pass_start;
      m_pass_start = ChildCursor();
    }
    m_pass_start = ChildCursor();
  }
  // Floats deferred inside the cell stay the cell's: it goes on in the next
  // area to hold them (the page never sees them).
  m_pending = own.Snapshot().deferred;
  if (!m_pending.empty()) whole = false;
  // The floats the cell placed count as placed on the page.
  const std::vector<Int32>& ids = own.Snapshot().placed_ids;
  for (size_t i = outer_placed; i < ids.size(); ++i) outer.NoteDocumentFloatPlaced(ids[i]);
  outer.AddStateFlags(own.StateFlags() & (FloatManager::kTrailingMarginRange | FloatManager::kContentRange));
  // The cell grows to hold its floats that lie in it (their overhang below
  // its text).
  Int64 float_bottom = 0;
  const Int64 left = begin.x, right = Int64{begin.x} + std::max<Int32>(0, begin.width);
  const Int64 bottom = Int64{begin.y} + std::max<Int32>(0, begin.height);
  for (const FloatManager::Rect& r : pass_floats) {
    if (r.y > bottom || Int64{r.x} + r.w < left || r.x > right) continue;
    float_bottom = std::max<Int64>(float_bottom, Int64{r.y} + r.h - begin.y);
  }
  record.flags |= flags;
  record.used = std::max<Int32>(used, ClampUnits(float_bottom));
  if (record.out != nullptr) record.out->Append(placed_out);
  // The next part starts a manager of its own again.
  m_floats.reset();
  if (whole) ReportPlacedWhole(record);
  else if (missed) ReportNothingPlaced(record);
  else ReportContinues(record, this);
}

LaidOutElement* MutableTableCellWithFloats::Clone() {
  auto* copy = Context().Pools().Create<MutableTableCellWithFloats>(kPoolTableCellWithFloats, &Context(), nullptr,
                                                                    m_cell, nullptr);
  if (copy == nullptr) return nullptr;
  PinGuard pin(Context(), copy);
  copy->m_content.CloneFrom(m_content);
  for (iMutableElement* f : m_pending) copy->m_pending.push_back(CloneMutablePart(f));
  CopyLinksTo(copy);
  return copy;
}

void MutableTableCellWithFloats::KeepChildrenAlive() {
  m_content.Keep();
  m_pass_start.Keep();
  for (iMutableElement* f : m_pending) KeepChainAlive(f);
  // Floats deferred by the part being placed.
  if (m_floats)
    for (iMutableElement* f : m_floats->Snapshot().deferred) KeepChainAlive(f);
}

}  // namespace Layout
}  // namespace zel
