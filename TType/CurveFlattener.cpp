/*
 * Turns a stored path into straight segments on demand: Vertex first hands out points queued in
 * m_pending and only then reads the next command from the source. A complete curve is split
 * recursively at its midpoint, the end points of its flat pieces queue up in path order, and
 * m_current keeps the point from which the next curve starts. The source is held by reference, so
 * it has to outlive the flattener.
 */
#include "TType/CurveFlattener.h"

#include <algorithm>
#include <cmath>

namespace zel {
namespace CFF {

namespace {
using Common::Point;

constexpr UInt32 kMaxDepth = 32;
constexpr double kDegenerateChordSq = 1e-30;

Point Mid(Point a, Point b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }
double DistSq(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
// Distance of p from the line through a and b, times the chord length.
double CrossDist(Point p, Point a, Point b) {
  return std::fabs((p.x - b.x) * (b.y - a.y) - (p.y - b.y) * (b.x - a.x));
}
}  // namespace

// A scale of 2 gives a tolerance of 0.25, stored squared as 0.0625 so that the flatness tests need
// no square root. A zero, negative or NaN scale counts as 1.
CurveFlattener::CurveFlattener(const PathStorage& source, double approximation_scale)
    : m_source(source) {
  const double tolerance = 0.5 / (approximation_scale > 0.0 ? approximation_scale : 1.0);
  m_tolerance_sq = tolerance * tolerance;
}

void CurveFlattener::Rewind() noexcept {
  m_index = 0;
  m_current = {};
  m_pending.clear();
}

void CurveFlattener::FlattenCubic(Point p0, Point p1, Point p2, Point p3, UInt32 depth) {
  const double chord_sq = DistSq(p0, p3);
  bool flat;
  if (chord_sq > kDegenerateChordSq) {
    // CrossDist carries a factor of the chord length, hence chord_sq on the right. With a chord of
    // 10 and both control points 0.2 away, d is 4, and 16 <= 0.25 * 100 makes the piece flat at
    // scale 1.
    const double d = CrossDist(p1, p0, p3) + CrossDist(p2, p0, p3);
    flat = d * d <= m_tolerance_sq * chord_sq;
  } else {
    // Start and end nearly coincide and give no usable line, so the control points' distance from
    // the start decides.
    flat = std::max(DistSq(p1, p0), DistSq(p2, p0)) <= m_tolerance_sq;
  }
  if (flat || depth >= kMaxDepth) {
    m_pending.push_back(p3);
    return;
  }
  const Point p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
  const Point p012 = Mid(p01, p12), p123 = Mid(p12, p23);
  const Point m = Mid(p012, p123);
  FlattenCubic(p0, p01, p012, m, depth + 1);
  FlattenCubic(m, p123, p23, p3, depth + 1);
}

void CurveFlattener::FlattenQuadratic(Point p0, Point p1, Point p2, UInt32 depth) {
  const double chord_sq = DistSq(p0, p2);
  bool flat;
  if (chord_sq > kDegenerateChordSq) {
    // Halved because a quadratic's midpoint lies half as far from the chord as its control point.
    const double d = CrossDist(p1, p0, p2) / 2.0;
    flat = d * d <= m_tolerance_sq * chord_sq;
  } else {
    flat = DistSq(p1, p0) <= m_tolerance_sq;
  }
  if (flat || depth >= kMaxDepth) {
    m_pending.push_back(p2);
    return;
  }
  const Point p01 = Mid(p0, p1), p12 = Mid(p1, p2);
  const Point m = Mid(p01, p12);
  FlattenQuadratic(p0, p01, m, depth + 1);
  FlattenQuadratic(m, p12, p2, depth + 1);
}

UInt32 CurveFlattener::Vertex(double& x, double& y) {
  if (!m_pending.empty()) {
    m_current = m_pending.front();
    m_pending.pop_front();
    x = m_current.x;
    y = m_current.y;
    return kPathLineTo;
  }
  const UInt32 total = m_source.TotalVertices();
  if (m_index >= total) return kPathStop;
  double vx, vy;
  const UInt32 cmd = m_source.Vertex(m_index++, vx, vy);
  const UInt32 kind = cmd & kPathCommandMask;
  if (kind == kPathCurve4 || kind == kPathCurve3) {
    // Gather the curve's remaining points; a curve cut short by the end of
    // the storage or by another command gives its points as lines.
    const UInt32 needed = kind == kPathCurve4 ? 2 : 1;
    Point pts[3] = {{vx, vy}, {}, {}};
    UInt32 have = 1;
    while (have <= needed && m_index < total &&
           (m_source.Command(m_index) & kPathCommandMask) == kind) {
      m_source.Vertex(m_index++, pts[have].x, pts[have].y);
      ++have;
    }
    if (have == needed + 1) {
      if (kind == kPathCurve4)
        FlattenCubic(m_current, pts[0], pts[1], pts[2], 0);
      else
        FlattenQuadratic(m_current, pts[0], pts[1], 0);
    } else {
      for (UInt32 i = 0; i < have; ++i) m_pending.push_back(pts[i]);
    }
    // The queue now holds at least one point, so this recursion goes one level deep.
    return Vertex(x, y);
  }
  x = vx;
  y = vy;
  if (IsVertexCommand(cmd)) m_current = {vx, vy};
  return cmd;
}

}  // namespace CFF
}  // namespace zel
