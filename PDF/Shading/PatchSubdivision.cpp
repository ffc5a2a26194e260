// Edge subdivision of patches: which u and v values the mesh grid uses.
#include <cmath>
#include <queue>

#include "Common/Rect.h"
#include "PDF/Shading/PatchMeshing.h"
#include "PDF/Shading/ShadingErrors.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

// Orders by width, so the priority queue hands out the widest interval first. When a limit stops
// the splitting early, the values found so far are spread over the edge instead of crowded at one
// end.
struct Interval {
  double t0, t1;
  bool operator<(const Interval& o) const { return std::fabs(t1 - t0) < std::fabs(o.t1 - o.t0); }
};

// (u, v) of the point at t of edge `edge`.
void EdgeParams(int edge, double t, double& u, double& v) {
  switch (edge) {
    case 0: u = t, v = 0; break;
    case 1: u = t, v = 1; break;
    case 2: u = 0, v = t; break;
    default: u = 1, v = t; break;
  }
}

void Device(const ShadingPatch& patch, const MeshVertex& vtx, double& x, double& y) {
  x = vtx.m_x;
  y = vtx.m_y;
  patch.m_device_mtx.Mult(x, y);
}

}  // namespace

// Samples the edge at nine inner points and keeps the largest squared distances, taking roots only
// at the end. For ends (0,0) and (10,0) and a middle sample at (7,3), the line distance is 3 and
// the chord deviation is sqrt(4 + 9), about 3.6. A straight edge run through at uneven speed has
// line distance 0 but still a chord deviation.
void evalEdgeDistortion(const ShadingPatch& patch, Int32 num_comps, double& line_dist, double& chord_dev,
                        const MeshVertex& start, const MeshVertex& end, double str_u, double str_v, double end_u,
                        double end_v) {
  const auto in01 = [](double t) { return t >= 0 && t <= 1; };
  ZEL_SHD_CHECK(in01(str_u) && in01(str_v) && in01(end_u) && in01(end_v),
                "str_u>=0 && str_u<=1 && str_v>=0 && str_v<=1 && end_u>=0 && end_u<=1 && end_v>=0 && end_v<=1",
                "Bad parameter values");
  static const double kFractions[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  double sx, sy, ex, ey;
  Device(patch, start, sx, sy);
  Device(patch, end, ex, ey);
  const double dx = ex - sx, dy = ey - sy;
  const double len2 = dx * dx + dy * dy;
  double max_line = 0, max_chord = 0;
  MeshVertex p;
  for (double f : kFractions) {
    patch.Evaluate(p, num_comps, false, true, str_u + f * (end_u - str_u), str_v + f * (end_v - str_v));
    double px, py;
    Device(patch, p, px, py);
    const double cx = sx + f * dx - px, cy = sy + f * dy - py;
    max_chord = std::max(max_chord, cx * cx + cy * cy);
    double line;
    // With both ends on one point there is no line to measure from and the division would be by
    // zero, so the distance to that point is used.
    if (len2 != 0) {
      const double cross = (sx - px) * dy - (sy - py) * dx;
      line = cross * cross / len2;
    } else {
      line = (px - sx) * (px - sx) + (py - sy) * (py - sy);
    }
    max_line = std::max(max_line, line);
  }
  line_dist = std::sqrt(max_line);
  chord_dev = std::sqrt(max_chord);
}

// Each edge halves its intervals until they are flat enough or a limit is met. Edges 0 and 1 share
// the u set, edges 2 and 3 the v set, so a grid line needed by one edge also crosses the opposite
// one.
void subdPatchEdges(const MeshRequest& req, ShadingPatch& patch, bool tiny) {
  patch.ResetMesh();
  if (tiny) {
    patch.m_u_set = {0.0, 1.0};
    patch.m_v_set = {0.0, 1.0};
    return;
  }
  const Int32 nc = req.m_num_comps;
  MeshVertex a, b;
  ColorPt rgb_a, rgb_b;
  for (int edge = 0; edge < 4; ++edge) {
    std::set<double>& S = edge < 2 ? patch.m_u_set : patch.m_v_set;
    std::priority_queue<Interval> work;
    if (edge == 0 || edge == 2) {
      S.insert(0.0);
      S.insert(1.0);
      work.push({0.0, 1.0});
    } else {
      // The second edge of a pair starts from the intervals its opposite edge left, so it can only
      // add values.
      for (auto it = S.begin(), next = std::next(S.begin()); next != S.end(); ++it, ++next)
        work.push({*it, *next});
    }
    double u, v, ax, ay, bx, by;
    EdgeParams(edge, 0, u, v);
    patch.Evaluate(a, nc, true, true, u, v);
    EdgeParams(edge, 1, u, v);
    patch.Evaluate(b, nc, true, true, u, v);
    Device(patch, a, ax, ay);
    Device(patch, b, bx, by);
    // When both ends fall on the same pixel, colour difference decides the splitting instead of
    // distortion.
    const bool same_pixel = std::trunc(ax) == std::trunc(bx) && std::trunc(ay) == std::trunc(by);
    double cap = 0;
    if (same_pixel) {
      Rect box;
      patch.ComputeBBox(box);
      const double extent = edge < 2 ? box.Width() : box.Height();
      if (!(extent > 0)) return;
      // Limits the splitting by size: an extent of 10 with step 1 gives a cap of 10, and the loop
      // ends once the set holds 12 values.
      cap = std::floor(extent / req.m_step);
    }
    while (!work.empty()) {
      // Bounds the grid whatever the step and the patch's size.
      if (S.size() >= kMaxPatchParams) break;
      const Interval iv = work.top();
      work.pop();
      double u0, v0, u1, v1;
      EdgeParams(edge, iv.t0, u0, v0);
      EdgeParams(edge, iv.t1, u1, v1);
      patch.Evaluate(a, nc, true, true, u0, v0);
      patch.Evaluate(b, nc, true, true, u1, v1);
      bool split = false;
      if (same_pixel) {
        if (static_cast<double>(S.size()) - 1 > cap) break;
        req.m_rgb_cs.Convert2RGB(a.m_color, rgb_a);
        req.m_rgb_cs.Convert2RGB(b.m_color, rgb_b);
        for (Int32 k = 0; k < 3; ++k) {
          const double ca = rgb_a[k], cb = rgb_b[k];
          ZEL_SHD_CHECK(ca >= 0 && ca <= 1 && cb >= 0 && cb <= 1, "c >= 0 && c <= 1", "Color value invalid");
          if (std::fabs(ca - cb) > patch.m_color_tolerance) {
            split = true;
            break;
          }
        }
      } else {
        double line, chord;
        evalEdgeDistortion(patch, nc, line, chord, a, b, u0, v0, u1, v1);
        split = chord >= req.m_step || line >= 0.5;
      }
      // An interval that needs no split is simply dropped. The equality test ends the halving
      // where the two ends can hardly be told apart.
      if (!split || Common::AlmostEqual(iv.t0, iv.t1)) continue;
      const double m = (iv.t0 + iv.t1) * 0.5;
      work.push({iv.t0, m});
      work.push({m, iv.t1});
      S.insert(m);
    }
  }
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
