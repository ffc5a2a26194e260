#include "Layout/FlowDocument/impl/TableBands.h"

#include <algorithm>
#include <utility>

#include "Common/AlignedBufferStorage.h"

namespace zel {
namespace Layout {

namespace {

Int32 ClampUnits(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -0x3FFFFFFF, 0x3FFFFFFF)); }

bool ReachesAcross(const FloatManager::Rect& r, Int64 x, Int64 w) noexcept {
  return r.w > 0 && r.h > 0 && r.x < x + w && Int64{r.x} + r.w > x;
}

}  // namespace

void TableBandStack::Push(const TableBand& band) {
  if (m_bands.size() >= kMaxBands)
    throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                   "Layout/FlowDocument/impl/SimpleTable", "FindTableBand",
                                   "required buffer exceeds maximum size", Common::Exception::Code(0));
  m_bands.push_back(band);
}

namespace {

// A float clipped to the area across: [left, right) x [top, bottom).
struct Span {
  Int64 top, bottom, left, right;
};

// The floats of the area, met in order down it: those whose top is above a
// probe's bottom are taken in, those ending above its top are let go, so
// each scan looks only at the floats beside the probe.
class FloatSweep {
 public:
  FloatSweep(const std::vector<FloatManager::Rect>& floats, Int64 x, Int64 w, Int64 top, Int64 bottom) {
    for (const FloatManager::Rect& r : floats) {
      if (!ReachesAcross(r, x, w) || Int64{r.y} + r.h <= top || r.y >= bottom) continue;
      m_all.push_back(Span{r.y, Int64{r.y} + r.h, std::max<Int64>(x, r.x), std::min<Int64>(x + w, Int64{r.x} + r.w)});
      if (r.y > top) m_edges.push_back(r.y);
      m_edges.push_back(Int64{r.y} + r.h);
    }
    std::sort(m_all.begin(), m_all.end(), [](const Span& a, const Span& b) { return a.top < b.top; });
    std::sort(m_edges.begin(), m_edges.end());
    m_edges.erase(std::unique(m_edges.begin(), m_edges.end()), m_edges.end());
  }
  std::size_t EdgeCount() const noexcept { return m_edges.size(); }
  // The first edge below `y` (probes only move down).
  bool NextEdge(Int64 y, Int64& edge) {
    while (m_edge < m_edges.size() && m_edges[m_edge] <= y) ++m_edge;
    if (m_edge == m_edges.size()) return false;
    edge = m_edges[m_edge];
    return true;
  }
  // The gaps of [x, x + w) over [top, bottom), bottom > top.
  FloatGapScan Scan(Int64 x, Int64 w, Int64 top, Int64 bottom) {
    while (m_next < m_all.size() && m_all[m_next].top < bottom) m_active.push_back(m_all[m_next++]);
    m_active.erase(std::remove_if(m_active.begin(), m_active.end(), [top](const Span& s) { return s.bottom <= top; }),
                   m_active.end());
    m_blocked.clear();
    for (const Span& s : m_active)
      if (s.top < bottom) m_blocked.emplace_back(s.left, s.right);
    return GapsBetween(x, x + w);
  }

 private:
  FloatGapScan GapsBetween(Int64 left, Int64 right) {
    FloatGapScan scan;
    if (m_blocked.empty()) return scan;
    scan.touched = true;
    std::sort(m_blocked.begin(), m_blocked.end());
    Int64 cursor = left;
    for (const auto& b : m_blocked) {
      if (b.first > cursor) scan.gaps.push_back(FloatGap{ClampUnits(cursor), ClampUnits(b.first - cursor)});
      cursor = std::max(cursor, b.second);
    }
    if (right > cursor) scan.gaps.push_back(FloatGap{ClampUnits(cursor), ClampUnits(right - cursor)});
    return scan;
  }

  std::vector<Span> m_all, m_active;
  std::vector<Int64> m_edges;
  std::vector<std::pair<Int64, Int64>> m_blocked;
  std::size_t m_next = 0, m_edge = 0;
};

}  // namespace

FloatGapScan FloatGapsAcross(const std::vector<FloatManager::Rect>& floats, Int32 x, Int32 w, Int32 y, Int32 h) {
  const Int64 bottom = Int64{y} + std::max<Int32>(1, h);
  FloatSweep sweep(floats, x, std::max<Int32>(0, w), y, bottom);
  return sweep.Scan(x, std::max<Int32>(0, w), y, bottom);
}

TableBandFit FindTableBand(const std::vector<FloatManager::Rect>& floats, const TableBandQuery& query,
                           TableBandStack& bands) {
  const Int32 flow_room = std::max<Int32>(0, query.flow_room);
  const Int32 across = std::max<Int32>(0, query.width);
  const Int32 height = std::max<Int32>(1, query.min_height);
  TableBandFit fit;
  fit.width = across;
  // The first gap of a scan that takes the table, as an offset from the
  // area's left edge.
  auto take = [&](const FloatGapScan& scan, Int32& at, Int32& width) {
    for (const FloatGap& g : scan.gaps)
      if (g.width >= query.required_width) {
        at = ClampUnits(Int64{g.x} - query.x);
        width = g.width;
        return true;
      }
    return false;
  };
  // Only floats between the top and the room's end (with the table's
  // height below it) can matter.
  FloatSweep sweep(floats, query.x, across, query.top, Int64{query.top} + flow_room + height);
  Int64 probe = query.top;
  FloatGapScan scan = sweep.Scan(query.x, across, probe, probe + height);
  // Every step passes an edge, so the search ends after as many steps.
  for (std::size_t step = 0; step <= sweep.EdgeCount(); ++step) {
    const Int32 shift = ClampUnits(probe - query.top);
    Int32 at = 0, width = across;
    if (!scan.touched || take(scan, at, width)) {
      fit.found = true;
      fit.across = scan.touched ? ClampUnits(Int64{at} - query.left_pad) : 0;
      fit.width = width;
      fit.shift = std::min(shift, flow_room);
      return fit;
    }
    Int64 edge = 0;
    if (!sweep.NextEdge(probe, edge) || edge - query.top >= flow_room) break;
    // The band down to the edge is too short for the table, but content
    // that needs less may still use it.
    const Int32 band_height = ClampUnits(edge - probe);
    const FloatGapScan band = sweep.Scan(query.x, across, probe, edge);
    if (!band.touched) {
      bands.Push(TableBand{0, across, shift, band_height});
    } else if (take(band, at, width)) {
      bands.Push(TableBand{at, width, shift, band_height});
    }
    probe = edge;
    scan = sweep.Scan(query.x, across, probe, probe + height);
  }
  fit.found = false;
  fit.across = 0;
  fit.width = across;
  fit.shift = flow_room;
  return fit;
}

}  // namespace Layout
}  // namespace zel
