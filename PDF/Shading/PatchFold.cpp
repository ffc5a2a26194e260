// Detection of patches that fold over themselves, and their repair: the
// quads where folded layers overlap are refined and all quads are put in
// painting order (v, then u), so later layers are drawn over earlier ones.
#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>

#include "PDF/Shading/PatchMeshing.h"
#include "SDF/MeshCellGrid.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

struct Segment {
  double x0, y0, x1, y1;
  Int32 line;
};

bool SegmentsCross(const Segment& a, const Segment& b) {
  if (a.line == b.line) return false;
  const double d = (a.x1 - a.x0) * (b.y1 - b.y0) - (a.y1 - a.y0) * (b.x1 - b.x0);
  // d is the cross product of the two directions. Near zero they are parallel or very short, and
  // dividing by it would give no usable position; a NaN ends here too.
  if (!(std::fabs(d) > 0.001)) return false;
  const double s = ((b.x1 - b.x0) * (a.y0 - b.y0) - (b.y1 - b.y0) * (a.x0 - b.x0)) / d;
  const double t = ((a.y0 - b.y0) * (a.x1 - a.x0) - (a.x0 - b.x0) * (a.y1 - a.y0)) / d;
  // s and t are the positions of the meeting point along a and b. The margin of 0.01 leaves out
  // segments that merely touch at their ends. The diagonals (0,0)-(2,2) and (0,2)-(2,0) give d =
  // -8 and s = t = 0.5, a crossing.
  return s > 0.01 && s < 0.99 && t > 0.01 && t < 0.99;
}

// Sweeps the segments in x; true at the first crossing found.
bool SweepFindsCrossing(std::vector<Segment>& segs) {
  struct Event {
    double x, y;
    bool start;
    std::size_t seg;
    bool operator>(const Event& o) const {
      if (x != o.x) return x > o.x;
      if (y != o.y) return y > o.y;
      return start < o.start;  // starts before ends at one point
    }
  };
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    Segment& s = segs[i];
    if (s.x1 < s.x0 || (s.x1 == s.x0 && s.y1 < s.y0)) {
      std::swap(s.x0, s.x1);
      std::swap(s.y0, s.y1);
    }
    events.push({s.x0, s.y0, true, i});
    events.push({s.x1, s.y1, false, i});
  }
  // Ordered by the y of the first point; an equal key keeps the member.
  std::map<double, std::size_t> active;
  std::vector<std::map<double, std::size_t>::iterator> entry(segs.size(), active.end());
  const auto test = [&](std::size_t a, std::size_t b) { return SegmentsCross(segs[a], segs[b]); };
  while (!events.empty()) {
    const Event e = events.top();
    events.pop();
    if (e.start) {
      auto it = active.emplace(segs[e.seg].y0, e.seg).first;
      entry[e.seg] = it;
      if (it != active.begin() && test(std::prev(it)->second, e.seg)) return true;
      if (std::next(it) != active.end() && test(std::next(it)->second, e.seg)) return true;
    } else {
      auto it = entry[e.seg];
      if (it == active.end() || it == active.begin() || std::next(it) == active.end()) continue;
      if (test(std::prev(it)->second, std::next(it)->second)) return true;
    }
  }
  return false;
}

// Traces eight lines across the patch with eight samples each, at most 56 segments, and looks for
// crossings between different lines. Without swap_uv u runs along a line and v is fixed; with it
// the roles change.
bool SamplePass(const ShadingPatch& patch, bool swap_uv) {
  static const double kSamples[8] = {0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1};
  std::vector<Segment> segs;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool first = true;
  MeshVertex p;
  for (Int32 line = 0; line < 8; ++line) {
    double px = 0, py = 0;
    for (Int32 k = 0; k < 8; ++k) {
      const double a = kSamples[k], b = kSamples[line];
      patch.Evaluate(p, 0, false, true, swap_uv ? b : a, swap_uv ? a : b);
      if (first) {
        xmin = xmax = p.m_x, ymin = ymax = p.m_y;
        first = false;
      }
      xmin = std::min(xmin, p.m_x), xmax = std::max(xmax, p.m_x);
      ymin = std::min(ymin, p.m_y), ymax = std::max(ymax, p.m_y);
      // Samples that coincide, as on a side collapsed to a point, make no segment.
      if (k > 0 && std::hypot(p.m_x - px, p.m_y - py) > 1e-6) segs.push_back({px, py, p.m_x, p.m_y, line});
      px = p.m_x, py = p.m_y;
    }
  }
  // A patch taller than wide is turned by 90 degrees, so the sweep runs along its longer extent; a
  // turn doesn't change which segments cross.
  if (xmax - xmin < ymax - ymin)
    for (Segment& s : segs) {
      s = {s.y0, -s.x0, s.y1, -s.x1, s.line};
    }
  return SweepFindsCrossing(segs);
}

struct Pt {
  double x, y;
};

void Corners(const ShadingPatch& patch, const MeshQuad& q, bool device, Pt out[4]) {
  for (Int32 k = 0; k < 4; ++k) {
    const MeshVertex& v = patch.Mesh().m_vertices[static_cast<std::size_t>(q.m_q[k])];
    out[k] = {v.m_x, v.m_y};
    if (device) patch.m_device_mtx.Mult(out[k].x, out[k].y);
  }
}

// A quad is small when two or more sides are shorter than the limit, or when both corners off its
// longest side lie within the limit of that side. At a limit of 0.5 a 10 by 0.3 rectangle is small
// by its two short ends. Lengths are taken in device space.
bool IsSmall(const ShadingPatch& patch, const MeshQuad& q, double limit) {
  Pt c[4];
  Corners(patch, q, true, c);
  double len2[4];
  Int32 short_sides = 0;
  for (Int32 s = 0; s < 4; ++s) {
    const Pt& a = c[s];
    const Pt& b = c[(s + 1) % 4];
    len2[s] = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (len2[s] < limit * limit) ++short_sides;
  }
  if (short_sides > 1) return true;
  Int32 longest = 0;
  for (Int32 s = 1; s < 3; ++s)
    if (len2[s] > len2[longest]) longest = s;
  if (len2[3] > len2[longest]) longest = 3;
  const Pt& a = c[longest];
  const Pt& b = c[(longest + 1) % 4];
  for (Int32 k : {(longest + 2) % 4, (longest + 3) % 4}) {
    const Pt& p = c[k];
    double dist;
    if (len2[longest] == 0) {
      dist = std::hypot(p.x - a.x, p.y - a.y);
    } else {
      dist = std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::sqrt(len2[longest]);
    }
    if (!(dist < limit)) return false;
  }
  return true;
}

// True when b comes after a in painting order. The order is strict, so of a pair only one
// direction can hold, and a quad never comes after itself.
bool PaintsLater(const MeshQuad& a, const MeshQuad& b) { return b.m_v > a.m_v || (b.m_v == a.m_v && b.m_u > a.m_u); }

bool Overlap(const ShadingPatch& patch, const MeshQuad& a, const MeshQuad& b) {
  const std::vector<MeshVertex>& vs = patch.Mesh().m_vertices;
  const MeshVertex& a2 = vs[static_cast<std::size_t>(a.m_q[2])];
  const MeshVertex& b0 = vs[static_cast<std::size_t>(b.m_q[0])];
  // q[2] is the corner where u and v of a are largest. If b starts past it, every piece of a would
  // still be painted before b, and splitting would gain nothing.
  if (b0.m_v > a2.m_v || (b0.m_v == a2.m_v && b0.m_u > a2.m_u)) return false;
  Pt pa[4], pb[4];
  Corners(patch, a, false, pa);
  Corners(patch, b, false, pb);
  // Separating axis test: both quads are projected on the normal of each side in turn, and one
  // axis on which they stand apart is enough to rule out an overlap.
  for (const Pt* quad : {pa, pb}) {
    for (Int32 s = 0; s < 4; ++s) {
      const double dx = quad[(s + 1) % 4].x - quad[s].x, dy = quad[(s + 1) % 4].y - quad[s].y;
      const double len = std::hypot(dx, dy);
      const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 0;
      double mina = 0, maxa = 0, minb = 0, maxb = 0;
      for (Int32 k = 0; k < 4; ++k) {
        const double ra = pa[k].x * nx + pa[k].y * ny, rb = pb[k].x * nx + pb[k].y * ny;
        mina = k ? std::min(mina, ra) : ra, maxa = k ? std::max(maxa, ra) : ra;
        minb = k ? std::min(minb, rb) : rb, maxb = k ? std::max(maxb, rb) : rb;
      }
      // A margin of one fiftieth of the joint extent counts as apart, so quads that only share a
      // side aren't split. For ranges 0 to 5 and 4.9 to 10 it is 0.2, and 5 <= 5.1 reads as apart.
      const double tol = (std::max(maxa, maxb) - std::min(mina, minb)) / 50;
      // Without this a narrow a just inside the edge of b would fall within the margin and be
      // taken as apart.
      const bool inside = mina > minb && maxa < maxb;
      if ((maxa <= minb + tol || maxb <= mina + tol) && !inside) return false;
    }
  }
  return true;
}

// Splits quads where a later layer overlaps an earlier one, pass by pass,
// until the pieces are below `limit` in device space.
bool RefineOverlaps(ShadingPatch& patch, Int32 num_comps, Int32 resolution, double limit, bool& split_any) {
  std::vector<Int32> candidates;
  for (std::size_t i = 0; i < patch.m_quads.size(); ++i) {
    const MeshQuad& q = patch.m_quads[i];
    if (q.m_deleted) continue;
    Pt c[4];
    Corners(patch, q, true, c);
    Rect box(c[0].x, c[0].y, c[0].x, c[0].y);
    for (Int32 k = 1; k < 4; ++k) box.IncludePoint(c[k].x, c[k].y);
    Rect meet;
    if (meet.Intersect(box, patch.m_clip)) candidates.push_back(static_cast<Int32>(i));
  }
  bool first_pass = true;
  while (!candidates.empty() && patch.m_quads.size() < kMaxPatchQuads) {
    // The grid of cells over the candidates' box, in shading space.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (Int32 qi : candidates) {
      Pt c[4];
      Corners(patch, patch.m_quads[static_cast<std::size_t>(qi)], false, c);
      for (const Pt& p : c) {
        if (!any) x0 = x1 = p.x, y0 = y1 = p.y, any = true;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
    // Each quad is registered in the cells of its outline and interior;
    // quads that share a cell are tested against each other.
    SDF::MeshCellGrid grid(x0, y0, x1, y1, resolution, resolution);
    std::vector<Int32> active;
    for (Int32 qi : candidates) {
      const MeshQuad& q = patch.m_quads[static_cast<std::size_t>(qi)];
      // Only the first pass needs this test, since later candidates were already filtered when
      // they were made.
      if (first_pass && IsSmall(patch, q, limit)) continue;
      active.push_back(qi);
      Pt c[4];
      Corners(patch, q, false, c);
      SDF::MeshCellGrid::Point corners[4];
      SDF::MeshCellGrid::Point inner;
      for (Int32 k = 0; k < 4; ++k) {
        corners[k] = {c[k].x, c[k].y};
        inner.x += c[k].x / 4;
        inner.y += c[k].y / 4;
      }
      grid.AddQuad(corners, inner, static_cast<UInt32>(qi));
    }
    std::set<Int32> to_split;
    std::set<UInt32> near;
    for (Int32 qi : active) {
      grid.FindNeighbours(static_cast<UInt32>(qi), near);
      // The reference stays good because no quad is added until the split loop below.
      const MeshQuad& a = patch.m_quads[static_cast<std::size_t>(qi)];
      bool hit = false;
      for (UInt32 other : near) {
        const MeshQuad& b = patch.m_quads[other];
        // PaintsLater lets a pair through from one side only, so its overlap is tested once.
        if (PaintsLater(a, b) && Overlap(patch, a, b)) {
          to_split.insert(static_cast<Int32>(other));
          hit = true;
        }
      }
      if (hit) to_split.insert(qi);
    }
    std::vector<Int32> next;
    for (Int32 qi : to_split) {
      // A split adds four quads and keeps the parent's slot, so room for four is required first.
      if (patch.m_quads.size() + 4 > kMaxPatchQuads) break;
      Int32 children[4];
      SplitQuad(patch, num_comps, qi, children);
      // Set through the reference, so the caller knows of the splits even if a later step throws.
      split_any = true;
      for (Int32 c : children)
        if (!IsSmall(patch, patch.m_quads[static_cast<std::size_t>(c)], limit)) next.push_back(c);
    }
    candidates.swap(next);
    first_pass = false;
  }
  return split_any;
}

// Inserts midpoints of the longest intervals until `set` holds `target` values.
void GrowSet(std::set<double>& set, std::size_t target) {
  using Gap = std::pair<double, std::pair<double, double>>;
  // Ordered by length, so the widest gap is halved first: {0, 1} with a target of 4 becomes {0,
  // 0.5, 0.75, 1}. The set must hold at least one value; with exactly one there is no gap and it
  // doesn't grow.
  std::priority_queue<Gap> gaps;
  for (auto it = set.begin(), next = std::next(set.begin()); next != set.end(); ++it, ++next)
    gaps.push({*next - *it, {*it, *next}});
  while (set.size() < target && !gaps.empty()) {
    const Gap g = gaps.top();
    gaps.pop();
    const double m = (g.second.first + g.second.second) / 2;
    // The midpoint of two neighbouring doubles rounds to one of them; such a gap is dropped, which
    // lets the loop end.
    if (!set.insert(m).second) continue;
    gaps.push({m - g.second.first, {g.second.first, m}});
    gaps.push({g.second.second - m, {m, g.second.second}});
  }
}

}  // namespace

bool PatchFolds(const ShadingPatch& patch) { return SamplePass(patch, false) || SamplePass(patch, true); }

bool RepairPatchFold(ShadingPatch& patch, Int32 num_comps, Int32 resolution, double size_limit) {
  if (patch.m_fold_state == -1) {
    // A grid of a single quad leaves the state at -1, so the test is made on a later call if the
    // grid has grown by then.
    if (patch.m_u_set.size() <= 2 && patch.m_v_set.size() <= 2) return false;
    patch.m_fold_state = PatchFolds(patch) ? 1 : 0;
  }
  if (patch.m_fold_state != 1) return false;
  // The rebuild replaces all vertices and quads, so quads split by an earlier colour refinement
  // are lost; the two sets only gain values.
  if (patch.m_u_set.size() != patch.m_v_set.size()) {
    const std::size_t target = std::max(patch.m_u_set.size(), patch.m_v_set.size());
    GrowSet(patch.m_u_set, target);
    GrowSet(patch.m_v_set, target);
    BuildPatchGrid(patch, num_comps, false);
  }
  bool split = false;
  try {
    RefineOverlaps(patch, num_comps, resolution, size_limit, split);
  } catch (...) {
    // A failed refinement keeps what it split; the quads are still ordered.
  }
  if (split) {
    patch.m_spare_quads.clear();
    for (const MeshQuad& q : patch.m_quads)
      if (!q.m_deleted) patch.m_spare_quads.push_back(q);
    patch.m_quads.swap(patch.m_spare_quads);
  }
  // Split pieces were appended at the end, so they must be sorted into place. Quad indices taken
  // before this point are no longer valid.
  std::sort(patch.m_quads.begin(), patch.m_quads.end(),
            [](const MeshQuad& a, const MeshQuad& b) { return a.m_v < b.m_v || (a.m_v == b.m_v && a.m_u < b.m_u); });
  // Reports splits only: false may also come back after the grid was rebuilt and the quads were
  // sorted.
  return split;
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
