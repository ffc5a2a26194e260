/*
 * Tracks where floats sit on a page, in a raster and in rectangle indexes with edge lists, and
 * carries that over page restarts. Saved rectangles and the kept raster take no part in hit tests
 * or pushes until RebuildIndexes folds them into the indexes and the current raster; a flag marks
 * that work as pending. A checkpoint takes a snapshot, restarts the page and rebuilds from the
 * snapshot, in that order.
 */
#include "Layout/Util/FloatPageState.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/TreeWalk.h"

namespace zel {
namespace Layout {

// ---------------------------------------------------------------------------
// FloatPageState

FloatPageState::FloatPageState(double scale) : m_scale(scale) {}

Int32 FloatPageState::ToPixels(Int64 units) const noexcept {
  // Halves round upward; the result stays within 32 bits.
  const double v = std::floor(static_cast<double>(units) * m_scale + 0.5);
  // NaN fails this comparison too and gives 0; other values caught here saturate at the minimum.
  // At scale 0.25, 10 units make 2.5 and become 3, while -10 become -2.
  if (!(v > -2147483648.0)) return v != v ? 0 : -0x7FFFFFFF - 1;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  return static_cast<Int32>(v);
}

void FloatPageState::Reset(Int32 page_width, Int32 page_height) {
  m_raster_width = ToPixels(page_width);
  m_raster_height = ToPixels(page_height);
  // Widened before multiplying, since a large 32-bit width times 256 would overflow. At scale 0.25
  // a page width of 24480 gives 6120 pixels and a right clip edge of 1566720.
  const Int64 w = Int64{m_raster_width} * 256;
  const Int64 h = Int64{m_raster_height} * 256;
  m_clip = ClipBox{std::min<Int64>(w, 0), std::min<Int64>(h, 0), std::max<Int64>(w, 0), std::max<Int64>(h, 0)};
  m_clipping = true;
}

void FloatPageState::ResetCounters() { m_counters = {-1, 0, 0}; }

void FloatPageState::ClearShapes() noexcept {
  m_shapes[0].Clear();
  m_shapes[1].Clear();
  m_current = 0;
}

void FloatPageState::BeginPage(Int32 page_width, Int32 page_height, bool keep) {
  m_page_width = page_width;
  m_page_height = page_height;
  ResetCounters();
  // This also drops a pending rebuild, so the keep branch has to raise that flag afterwards.
  m_flags = 0;
  ClearOwned(m_attempt_handlers);
  m_first_map.Clear();
  ClearShapes();
  if (m_raster_on) {
    Reset(page_width, page_height);
  } else {
    Reset(0, 0);
  }
  for (OccupancyQuadTree& index : m_index) index.Reset(page_width, page_height);
  m_edges[0].clear();
  m_edges[1].clear();
  m_stored.clear();
  // The ids of the floats placed in the attempt stay for their commit: a
  // rebuild of the layers starts the page state again mid-attempt.
  m_second_map.Clear();
  if (keep) {
    if (!m_saved[kOuter].empty()) m_flags |= kRebuildPending;
  } else {
    m_kept.Clear();
    for (auto& list : m_saved) list.clear();
    m_flags &= ~kRebuildPending;
  }
}

void FloatPageState::SortUniqueEdges(std::vector<Int32>& edges) {
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
}

// Adds to the indexes and edge lists without emptying them, so it relies on a BeginPage before it;
// a second run would insert the saved rectangles again.
void FloatPageState::RebuildIndexes() {
  // The current raster with the kept one, through the scratch raster.
  ScanlineStorage& scratch = ScratchShape();
  // Even a plain copy goes to scratch, because the swap below makes scratch current in both cases.
  if (m_kept.IsEmpty()) {
    scratch.CopyFrom(CurrentShape());
  } else {
    CombineStorages(kCombineUnion, CurrentShape(), m_kept, scratch.WorkA(), scratch.WorkB(), scratch.WorkResult(),
                    scratch);
  }
  SwapShapes();
  auto bottom = [](const IntRect& r) { return static_cast<Int32>(std::min<Int64>(r.Bottom(), 0x7FFFFFFF)); };
  // Edges are taken also from a rectangle the index ignores for lying
  // outside it.
  for (const IntRect& r : m_saved[kOuter]) {
    m_index[1].Insert(r);
    m_edges[0].push_back(r.y);
    m_edges[0].push_back(bottom(r));
  }
  for (const IntRect& r : m_saved[kInner]) {
    m_index[2].Insert(r);
    m_edges[1].push_back(r.y);
    m_edges[1].push_back(bottom(r));
  }
  for (const IntRect& r : m_saved[kFourth]) m_index[4].Insert(r);
  for (const IntRect& r : m_saved[kThird]) m_index[3].Insert(r);
  for (const IntRect& r : m_saved[kFifth]) m_index[5].Insert(r);
  SortUniqueEdges(m_edges[0]);
  SortUniqueEdges(m_edges[1]);
  if (!m_saved[kOuter].empty()) m_flags |= kHasOuterRects;
  if ((m_flags & kEdgesUnsorted) != 0) {
    SortUniqueEdges(m_edges[0]);
    SortUniqueEdges(m_edges[1]);
    m_flags &= ~kEdgesUnsorted;
  }
  m_flags &= ~kRebuildPending;
}

void FloatPageState::NoteFloatBoxes(const IntRect& outer, const IntRect& inner) {
  auto bottom = [](const IntRect& r) { return static_cast<Int32>(std::min<Int64>(r.Bottom(), 0x7FFFFFFF)); };
  m_edges[0].push_back(outer.y);
  m_edges[0].push_back(bottom(outer));
  m_edges[1].push_back(inner.y);
  m_edges[1].push_back(bottom(inner));
  m_flags |= kHasOuterRects | kEdgesUnsorted;
}

const std::vector<Int32>& FloatPageState::SortedEdges(UInt32 i) const {
  // One flag covers both lists, so both are sorted before it is cleared, whichever was asked for.
  if ((m_flags & kEdgesUnsorted) != 0) {
    SortUniqueEdges(m_edges[0]);
    SortUniqueEdges(m_edges[1]);
    m_flags &= ~kEdgesUnsorted;
  }
  return m_edges[i];
}

void FloatPageState::BeginReplacement(const std::vector<Int32>& ids) {
  BeginPage(true);
  ResetPlacedIds(ids);
  ClearOwned(m_page_handlers);
}

void FloatPageState::FillSnapshot(FloatStateSnapshot& snapshot) {
  // After a page begun with keep, the saved rectangles are not yet in the indexes; copying before
  // this rebuild would leave them out of the snapshot.
  if ((m_flags & kRebuildPending) != 0) RebuildIndexes();
  snapshot.raster.Clear();
  const ScanlineStorage& current = CurrentShape();
  if (!current.IsEmpty()) {
    snapshot.work.SetWidening(0, 0);
    snapshot.work.Reset(current.MinX(), current.MaxX());
    while (current.SweepScanline(snapshot.work)) snapshot.raster.Render(snapshot.work);
  }
  // Indexes 1, 3, 4, 2 and 5, each into its own list.
  for (UInt32 index : {1u, 3u, 4u, 2u, 5u}) {
    std::vector<IntRect>& list = snapshot.rects[index - 1];
    list.clear();
    m_index[index].CollectRects(list);
  }
  snapshot.taken = true;
}

void FloatPageState::RestoreSnapshot(const FloatStateSnapshot& snapshot) {
  BeginPage(false);
  // Raised without looking at the outer list, unlike in BeginPage with keep, so that a snapshot
  // holding only a raster is still folded into the current shape.
  m_flags |= kRebuildPending;
  for (UInt32 i = 0; i < 5; ++i) m_saved[i] = snapshot.rects[i];
  m_kept.Clear();
  if (!snapshot.raster.IsEmpty()) m_kept.CopyFrom(snapshot.raster);
  if ((m_flags & kRebuildPending) != 0) RebuildIndexes();
}

// Rectangles entered in an index, stored rectangles and placed ids are not looked at here.
bool FloatPageState::IsFresh() const noexcept {
  if (!CurrentShape().IsEmpty() || !m_kept.IsEmpty()) return false;
  for (const auto& list : m_saved)
    if (!list.empty()) return false;
  return true;
}

void FloatPageState::Checkpoint() {
  FloatStateSnapshot snapshot;
  FillSnapshot(snapshot);
  RestoreSnapshot(snapshot);
}

void FloatPageState::CheckpointKeepingIds() {
  const std::vector<Int32> ids = m_placed_ids.Keys();
  Checkpoint();
  ResetPlacedIds(ids);
}

UInt32 FloatPageState::CommittedState(UInt32 state) noexcept {
  // A pending add is tested first and wins over a pending removal: 0xA becomes 0x11. A removal
  // alone turns 0x9 into 0x40.
  if ((state & kPendingAdd) != 0) return (state & ~(kPendingRemove | kPendingAdd)) | kNewlyPlaced | kPlaced;
  if ((state & kPendingRemove) != 0) return (state & ~(kPendingRemove | kPlaced)) | kWithdrawn;
  return state;
}

void FloatPageState::EndAttempt() {
  m_second_map.Clear();
  ResetCounters();
  // Ids still on the stack are dropped here, so CommitPlacedIds has to run before
  // CommitFloatStates if they are to reach the placed set.
  m_attempt_ids.clear();
}

void FloatPageState::CommitIds(std::vector<Int32>& attempt, IntHashMap& set) {
  for (Int32 id : attempt) set.Insert(id, id);
  attempt.clear();
}

void FloatPageState::ResetIds(const std::vector<Int32>& ids, IntHashMap& set) {
  set.Clear();
  for (Int32 id : ids) set.Insert(id, id);
}

void FloatPageState::CommitPlacedIds() { CommitIds(m_attempt_ids, m_placed_ids); }

void FloatPageState::ResetPlacedIds(const std::vector<Int32>& ids) { ResetIds(ids, m_placed_ids); }

bool FloatPageState::AnyStoredRectHitsRaster(const std::function<bool(const IntRect&)>& hits) const {
  for (const IntRect& r : m_stored) {
    if (hits(r)) return true;
  }
  return false;
}

bool FloatPageState::AnyStoredRectHitsRaster() const {
  if (!m_raster_on) return false;
  return AnyStoredRectHitsRaster([this](const IntRect& r) {
    return CurrentShape().Hits(ToPixels(r.x), ToPixels(r.y), ToPixels(r.Right()), ToPixels(r.Bottom()));
  });
}

void FloatPageState::PushBelowObstacles(IntRect& rect, UInt32 float_flags) const {
  const UInt32 which = PushIndex(float_flags);
  const OccupancyQuadTree& index = m_index[which];
  const std::vector<Int32>& edges = SortedEdges(which == 3 ? 0 : 1);
  // A rectangle that meets nothing in the index keeps its position. A pending rebuild is not made
  // here, so saved rectangles count only once RebuildIndexes has run.
  if (!index.Intersects(rect)) return;
  for (Int32 edge : edges) {
    // The top only ever moves down: with edges 100, 300 and 500 and a top of 200, 100 is skipped,
    // 300 is tried, and 500 follows if 300 is still blocked.
    if (edge <= rect.y) continue;
    rect.y = edge;
    IntRect clipped;
    const bool valid = index.ClipToBounds(rect, clipped);
    if (valid && index.AnyFilled(clipped, index.RootQuadrant(), OccupancyQuadTree::kRoot)) continue;
    // A failed clip ends the push at this edge. When the edges run out instead, the rectangle
    // stays at the last one tried.
    if (!valid || !index.AllFilled(clipped, index.RootQuadrant(), OccupancyQuadTree::kRoot)) return;
  }
}

void FloatPageState::UpdateFloatTracking(bool section_has_floats) {
  if (section_has_floats) {
    // Only the change from off to on sizes the raster, as BeginPage gives it zero size while
    // tracking is off.
    if (!m_raster_on) {
      m_raster_on = true;
      Reset(m_page_width, m_page_height);
      m_flags |= kRasterSwitchedOn;
    }
  } else {
    m_raster_on = false;
  }
}

void FloatPageState::UpdateFloatTracking(UInt32 section_number, const iContentElement* section) {
  // The separate bool lets a first section numbered 0 through, which would otherwise match the
  // initial value and be skipped.
  if (m_has_section_number && section_number == m_section_number) return;
  UpdateFloatTracking(ChainHoldsFloatingBox(section));
  m_has_section_number = true;
  m_section_number = section_number;
}

}  // namespace Layout
}  // namespace zel
