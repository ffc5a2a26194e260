#include "Layout/Util/FloatPageState.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/TreeWalk.h"

namespace zel {
namespace Layout {

// ---------------------------------------------------------------------------
// ScanlineShape

void ScanlineShape::MergeRuns(const std::vector<Run>& a, const std::vector<Run>& b, std::vector<Run>& out) {
  out.clear();
  std::size_t i = 0, j = 0;
  auto push = [&](const Run& r) {
    if (!out.empty() && Int64{out.back().x} + out.back().length >= r.x) {
      const Int64 end = std::max<Int64>(Int64{out.back().x} + out.back().length, Int64{r.x} + r.length);
      out.back().length = static_cast<Int32>(end - out.back().x);
    } else {
      out.push_back(r);
    }
  };
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].x <= b[j].x)) {
      push(a[i++]);
    } else {
      push(b[j++]);
    }
  }
}

void ScanlineShape::AddRect(Int32 x, Int32 y, Int32 width, Int32 height) {
  if (width <= 0 || height <= 0) return;
  ScanlineShape rect;
  rect.m_rows.reserve(static_cast<std::size_t>(height));
  for (Int64 row = y; row < Int64{y} + height; ++row) {
    rect.m_rows.push_back(Row{static_cast<Int32>(row), {Run{x, width}}});
  }
  *this = Union(*this, rect);
}

ScanlineShape ScanlineShape::Union(const ScanlineShape& a, const ScanlineShape& b) {
  ScanlineShape out;
  std::size_t i = 0, j = 0;
  while (i < a.m_rows.size() || j < b.m_rows.size()) {
    if (j == b.m_rows.size() || (i < a.m_rows.size() && a.m_rows[i].y < b.m_rows[j].y)) {
      out.m_rows.push_back(a.m_rows[i++]);
    } else if (i == a.m_rows.size() || b.m_rows[j].y < a.m_rows[i].y) {
      out.m_rows.push_back(b.m_rows[j++]);
    } else {
      Row row{a.m_rows[i].y, {}};
      MergeRuns(a.m_rows[i].runs, b.m_rows[j].runs, row.runs);
      out.m_rows.push_back(std::move(row));
      ++i;
      ++j;
    }
  }
  return out;
}

bool ScanlineShape::Hits(Int32 x, Int32 y, Int32 width, Int32 height) const noexcept {
  if (width <= 0 || height <= 0) return false;
  const Int64 right = Int64{x} + width;
  auto first = std::lower_bound(m_rows.begin(), m_rows.end(), y,
                                [](const Row& r, Int32 value) { return r.y < value; });
  for (auto it = first; it != m_rows.end() && it->y < Int64{y} + height; ++it) {
    for (const Run& run : it->runs) {
      if (run.x < right && x < Int64{run.x} + run.length) return true;
    }
  }
  return false;
}

bool ScanlineShape::operator==(const ScanlineShape& o) const noexcept {
  if (m_rows.size() != o.m_rows.size()) return false;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].y != o.m_rows[i].y || m_rows[i].runs.size() != o.m_rows[i].runs.size()) return false;
    for (std::size_t k = 0; k < m_rows[i].runs.size(); ++k) {
      if (m_rows[i].runs[k].x != o.m_rows[i].runs[k].x ||
          m_rows[i].runs[k].length != o.m_rows[i].runs[k].length) {
        return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// FloatPageState

FloatPageState::FloatPageState(double scale) : m_scale(scale) {}

Int32 FloatPageState::ToPixels(Int64 units) const noexcept {
  // Halves round upward; the result stays within 32 bits.
  const double v = std::floor(static_cast<double>(units) * m_scale + 0.5);
  if (!(v > -2147483648.0)) return v != v ? 0 : -0x7FFFFFFF - 1;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  return static_cast<Int32>(v);
}

void FloatPageState::Reset(Int32 page_width, Int32 page_height) {
  m_raster_width = ToPixels(page_width);
  m_raster_height = ToPixels(page_height);
  const Int64 w = Int64{m_raster_width} * 256;
  const Int64 h = Int64{m_raster_height} * 256;
  m_clip = ClipBox{std::min<Int64>(w, 0), std::min<Int64>(h, 0), std::max<Int64>(w, 0), std::max<Int64>(h, 0)};
  m_clipping = true;
}

void FloatPageState::ResetCounters() { m_counters = {-1, 0, 0}; }

void FloatPageState::BeginPage(Int32 page_width, Int32 page_height, bool keep) {
  m_page_width = page_width;
  m_page_height = page_height;
  ResetCounters();
  m_flags = 0;
  ClearOwned(m_attempt_handlers);
  m_first_map.Clear();
  m_records.clear();
  m_shapes[0].Clear();
  m_shapes[1].Clear();
  m_current = 0;
  if (m_raster_on) {
    Reset(page_width, page_height);
  } else {
    Reset(0, 0);
  }
  for (OccupancyQuadTree& index : m_index) index.Reset(page_width, page_height);
  m_edges[0].clear();
  m_edges[1].clear();
  m_stored.clear();
  m_attempt_ids.clear();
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

void FloatPageState::RebuildIndexes() {
  m_shapes[1 - m_current] = ScanlineShape::Union(m_shapes[m_current], m_kept);
  m_current = 1 - m_current;
  for (const IntRect& r : m_saved[kOuter]) {
    m_index[1].Insert(r);
    m_edges[0].push_back(r.y);
    m_edges[0].push_back(static_cast<Int32>(std::min<Int64>(r.Bottom(), 0x7FFFFFFF)));
  }
  for (const IntRect& r : m_saved[kInner]) {
    m_index[2].Insert(r);
    m_edges[1].push_back(r.y);
    m_edges[1].push_back(static_cast<Int32>(std::min<Int64>(r.Bottom(), 0x7FFFFFFF)));
  }
  for (const IntRect& r : m_saved[kThird]) m_index[3].Insert(r);
  for (const IntRect& r : m_saved[kFourth]) m_index[4].Insert(r);
  for (const IntRect& r : m_saved[kFifth]) m_index[5].Insert(r);
  SortUniqueEdges(m_edges[0]);
  SortUniqueEdges(m_edges[1]);
  if (!m_saved[kOuter].empty()) m_flags |= kHasOuterRects;
  m_flags &= ~kEdgesUnsorted;
  m_flags &= ~kRebuildPending;
}

void FloatPageState::BeginReplacement(const std::vector<Int32>& ids) {
  BeginPage(true);
  ResetPlacedIds(ids);
  ClearOwned(m_page_handlers);
}

void FloatPageState::Checkpoint() {
  if ((m_flags & kRebuildPending) != 0) RebuildIndexes();
  // The snapshot: the current shape and what indexes 1 to 5 hold.
  const ScanlineShape shape = m_shapes[m_current];
  std::array<std::vector<IntRect>, 5> lists;
  for (UInt32 i = 0; i < 5; ++i) m_index[i + 1].CollectRects(lists[i]);
  BeginPage(false);
  m_flags |= kRebuildPending;
  for (UInt32 i = 0; i < 5; ++i) m_saved[i] = std::move(lists[i]);
  m_kept = shape;
  RebuildIndexes();
}

void FloatPageState::CheckpointKeepingIds() {
  const std::vector<Int32> ids = m_placed_ids.Keys();
  Checkpoint();
  ResetPlacedIds(ids);
}

void FloatPageState::CommitFloatStates() {
  for (FloatRecord& r : m_records) {
    if ((r.state & kPendingAdd) != 0) {
      r.state &= ~(kPendingRemove | kPendingAdd);
      r.state |= kNewlyPlaced | kPlaced;
    } else if ((r.state & kPendingRemove) != 0) {
      r.state &= ~(kPendingRemove | kPlaced);
      r.state |= kWithdrawn;
    }
  }
  m_second_map.Clear();
  ResetCounters();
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
    const Int32 x0 = ToPixels(r.x), y0 = ToPixels(r.y);
    const Int32 x1 = ToPixels(r.Right()), y1 = ToPixels(r.Bottom());
    return CurrentShape().Hits(x0, y0, static_cast<Int32>(std::min<Int64>(Int64{x1} - x0, 0x7FFFFFFF)),
                               static_cast<Int32>(std::min<Int64>(Int64{y1} - y0, 0x7FFFFFFF)));
  });
}

void FloatPageState::FillRaster(const IntRect& rect) {
  if (!m_raster_on || rect.IsEmpty()) return;
  const Int64 x0 = std::max<Int64>(ToPixels(rect.x), 0);
  const Int64 y0 = std::max<Int64>(ToPixels(rect.y), 0);
  const Int64 x1 = std::min<Int64>(ToPixels(rect.Right()), m_raster_width);
  const Int64 y1 = std::min<Int64>(ToPixels(rect.Bottom()), m_raster_height);
  if (x1 <= x0 || y1 <= y0) return;
  CurrentShape().AddRect(static_cast<Int32>(x0), static_cast<Int32>(y0), static_cast<Int32>(x1 - x0),
                         static_cast<Int32>(y1 - y0));
}

void FloatPageState::PushBelowObstacles(IntRect& rect, UInt32 float_flags) const {
  const bool outer = (float_flags & kFloatUsesOuterEdges) != 0;
  const OccupancyQuadTree& index = m_index[outer ? 3 : 2];
  const std::vector<Int32>& edges = m_edges[outer ? 0 : 1];
  if (!index.Intersects(rect)) return;
  for (Int32 edge : edges) {
    if (edge <= rect.y) continue;
    rect.y = edge;
    IntRect clipped;
    const bool valid = index.ClipToBounds(rect, clipped);
    if (valid && index.AnyFilled(clipped, index.RootQuadrant(), OccupancyQuadTree::kRoot)) continue;
    if (!valid || !index.AllFilled(clipped, index.RootQuadrant(), OccupancyQuadTree::kRoot)) return;
  }
}

void FloatPageState::UpdateFloatTracking(bool section_has_floats) {
  if (section_has_floats) {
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
  if (m_has_section_number && section_number == m_section_number) return;
  UpdateFloatTracking(ChainHoldsFloatingBox(section));
  m_has_section_number = true;
  m_section_number = section_number;
}

}  // namespace Layout
}  // namespace zel
