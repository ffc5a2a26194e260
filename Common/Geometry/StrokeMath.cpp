/*
 * Computes the outline points that one cap or one join adds to a stroke. CalcCap and CalcJoin
 * empty the output first, then turn segment directions into offsets of half-width length and
 * append points around the vertex. CalcJoin decides between the inner and the outer side of the
 * turn and hands sharp corners to CalcMiter and round ones to CalcArc; CalcMiter may itself fall
 * back to CalcArc. The width fields that SetWidth derives together are shared by all of them, and
 * its sign selects the side and the direction of arcs.
 */
#include "Common/Geometry/StrokeMath.h"

#include <cmath>
#include <numbers>

namespace zel {
namespace AGG {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kIntersectionEpsilon = 1e-30;

// Where the line a-b meets the line c-d; false when they are parallel.
bool CalcIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                      double dy, double& x, double& y) noexcept {
  // r is the position along a-b, 0 at a and 1 at b, and is not limited to that range, so the lines
  // meet even where the segments do not. On a false return x and y stay untouched.
  const double num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
  const double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
  if (std::fabs(den) < kIntersectionEpsilon) return false;
  const double r = num / den;
  x = ax + r * (bx - ax);
  y = ay + r * (by - ay);
  return true;
}

// Which side of the line u-v the point w lies on.
double CrossProduct(double ux, double uy, double vx, double vy, double wx, double wy) noexcept {
  // Only the sign matters to the caller: for u (0,0), v (1,0) and w (1,1) the result is -1, and w
  // (1,-1) gives 1.
  return (wx - vx) * (vy - uy) - (wy - vy) * (vx - ux);
}

double Distance(double x1, double y1, double x2, double y2) noexcept {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

void Add(PointStorage& out, double x, double y) { out.Add(PointD{x, y}); }
}  // namespace

UInt32 ArcPointCount(double sweep, double step) noexcept {
  if (!(step != 0.0) || !std::isfinite(step)) return kMaxArcPoints;
  const double q = sweep / step;
  // The negated test also catches a quotient that is not a number. Both range checks must precede
  // the cast, because converting an out-of-range double to UInt32 is undefined.
  if (!(q >= 0.0)) return 0;
  if (q >= kMaxArcPoints) return kMaxArcPoints;
  return static_cast<UInt32>(q);
}

void StrokeMath::SetWidth(double w) noexcept {
  m_width = w * 0.5;
  if (m_width < 0) {
    m_width_abs = -m_width;
    m_width_sign = -1;
  } else {
    m_width_abs = m_width;
    m_width_sign = 1;
  }
  m_width_eps = m_width / 1024.0;
}

double StrokeMath::ArcStepAngle() const noexcept {
  // The angle at which a chord strays from the arc by about 1/8 of a device unit. Half width 0.5
  // at scale 1 gives 2 * acos(0.8), about 1.287 radians; a huge width rounds the ratio to 1 and
  // the step to 0, which ArcPointCount handles.
  return 2.0 * std::acos(m_width_abs / (m_width_abs + 0.125 / m_approx_scale));
}

void StrokeMath::CalcArc(PointStorage& out, double x, double y, double dx1, double dy1, double dx2,
                         double dy2) const {
  // Multiplying by the sign turns the angles half round for a negative width; the later product
  // with the negative m_width turns the points back.
  double a1 = std::atan2(dy1 * m_width_sign, dx1 * m_width_sign);
  double a2 = std::atan2(dy2 * m_width_sign, dx2 * m_width_sign);
  double da = ArcStepAngle();
  Add(out, x + dx1, y + dy1);
  if (m_width_sign > 0) {
    // Keeps the sweep non-negative, so that the arc runs with increasing angles from the first
    // offset to the second.
    if (a1 > a2) a2 += 2 * kPi;
    const UInt32 n = ArcPointCount(a2 - a1, da);
    // n inner points make n + 1 equal steps. The two end points are added from the offsets
    // themselves and so carry no rounding from the angles.
    da = (a2 - a1) / (n + 1);
    a1 += da;
    for (UInt32 i = 0; i < n; ++i) {
      Add(out, x + std::cos(a1) * m_width, y + std::sin(a1) * m_width);
      a1 += da;
    }
  } else {
    if (a1 < a2) a2 -= 2 * kPi;
    const UInt32 n = ArcPointCount(a1 - a2, da);
    da = (a1 - a2) / (n + 1);
    a1 -= da;
    for (UInt32 i = 0; i < n; ++i) {
      Add(out, x + std::cos(a1) * m_width, y + std::sin(a1) * m_width);
      a1 -= da;
    }
  }
  Add(out, x + dx2, y + dy2);
}

void StrokeMath::CalcMiter(PointStorage& out, const VertexDist& v0, const VertexDist& v1,
                           const VertexDist& v2, double dx1, double dy1, double dx2, double dy2,
                           UInt32 join, double mlimit, double dbevel) const {
  double xi = v1.x, yi = v1.y;
  double di = 1;
  const double lim = m_width_abs * mlimit;
  bool intersection_failed = true;
  if (CalcIntersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2,
                       v2.x + dx2, v2.y - dy2, xi, yi)) {
    di = Distance(v1.x, v1.y, xi, yi);
    if (di <= lim) {
      Add(out, xi, yi);
      return;
    }
    intersection_failed = false;
  } else {
    // Parallel offset lines: when the path goes straight on, one point.
    const double x2 = v1.x + dx1, y2 = v1.y - dy1;
    // The offset point lies on the same side of both segments when the path goes straight on, and
    // on opposite sides when it doubles back; only the latter continues to the limit handling.
    if ((CrossProduct(v0.x, v0.y, v1.x, v1.y, x2, y2) < 0.0) ==
        (CrossProduct(v1.x, v1.y, v2.x, v2.y, x2, y2) < 0.0)) {
      Add(out, v1.x + dx1, v1.y - dy1);
      return;
    }
  }
  // Beyond the limit.
  switch (join) {
    case kMiterJoinRevert:
      Add(out, v1.x + dx1, v1.y - dy1);
      Add(out, v1.x + dx2, v1.y - dy2);
      break;
    case kMiterJoinRound: CalcArc(out, v1.x, v1.y, dx1, -dy1, dx2, -dy2); break;
    default:
      if (intersection_failed) {
        // The path doubles back, so there is no tip to cut. Each offset point is pushed beyond v1
        // by mlimit half widths, which gives a squared end.
        const double m = mlimit * m_width_sign;
        Add(out, v1.x + dx1 + dy1 * m, v1.y - dy1 + dx1 * m);
        Add(out, v1.x + dx2 - dy2 * m, v1.y - dy2 - dx2 * m);
      } else {
        const double x1 = v1.x + dx1, y1 = v1.y - dy1;
        const double x2 = v1.x + dx2, y2 = v1.y - dy2;
        // Moves both bevel corners the same fraction of the way to the tip, so the cut lies at
        // distance lim from v1. For a right angle with half width 1, di is 1.414 and dbevel 0.707;
        // a limit of 1.2 gives f = 0.697.
        const double f = (lim - dbevel) / (di - dbevel);
        Add(out, x1 + (xi - x1) * f, y1 + (yi - y1) * f);
        Add(out, x2 + (xi - x2) * f, y2 + (yi - y2) * f);
      }
      break;
  }
}

void StrokeMath::CalcCap(PointStorage& out, const VertexDist& v0, const VertexDist& v1, double len) const {
  out.RemoveAll();
  // len divides here and must not be 0. The distances stored by VertexDist::Measure meet this,
  // since coincident points read 1e8.
  double dx1 = (v1.y - v0.y) / len;
  double dy1 = (v1.x - v0.x) / len;
  dx1 *= m_width;
  dy1 *= m_width;
  if (m_line_cap == kRoundCap) {
    // A half turn: with half width 0.5 and scale 1 the quotient is 2.44, giving 2 inner points at
    // steps of kPi / 3.
    const UInt32 n = ArcPointCount(kPi, ArcStepAngle());
    const double da = kPi / (n + 1);
    Add(out, v0.x - dx1, v0.y + dy1);
    if (m_width_sign > 0) {
      double a1 = std::atan2(dy1, -dx1) + da;
      for (UInt32 i = 0; i < n; ++i) {
        Add(out, v0.x + std::cos(a1) * m_width, v0.y + std::sin(a1) * m_width);
        a1 += da;
      }
    } else {
      double a1 = std::atan2(-dy1, dx1) - da;
      for (UInt32 i = 0; i < n; ++i) {
        Add(out, v0.x + std::cos(a1) * m_width, v0.y + std::sin(a1) * m_width);
        a1 -= da;
      }
    }
    Add(out, v0.x + dx1, v0.y - dy1);
    return;
  }
  double dx2 = 0, dy2 = 0;
  if (m_line_cap == kSquareCap) {
    // Shifts both corners away from v1 by half the width; for a butt cap the shift stays 0.
    dx2 = dy1 * m_width_sign;
    dy2 = dx1 * m_width_sign;
  }
  Add(out, v0.x - dx1 - dx2, v0.y + dy1 - dy2);
  if (m_line_cap == kTriangleCap) Add(out, v0.x - m_width_sign * dy1, v0.y - m_width_sign * dx1);
  Add(out, v0.x + dx1 - dx2, v0.y - dy1 - dy2);
}

void StrokeMath::CalcJoin(PointStorage& out, const VertexDist& v0, const VertexDist& v1,
                          const VertexDist& v2, double len1, double len2) const {
  // The offset point of a segment is the vertex plus (dx, -dy). For a segment along +x this is the
  // side of smaller y when the width is positive.
  const double dx1 = m_width * (v1.y - v0.y) / len1;
  const double dy1 = m_width * (v1.x - v0.x) / len1;
  const double dx2 = m_width * (v2.y - v1.y) / len2;
  const double dy2 = m_width * (v2.x - v1.x) / len2;
  out.RemoveAll();

  const double cp = (v2.x - v1.x) * (v1.y - v0.y) - (v2.y - v1.y) * (v1.x - v0.x);
  // For (0,0), (10,0), (10,-10) cp is 100, so a positive width has its offset on the inside of the
  // turn. cp == 0, straight on or doubling back, goes to the outer branch.
  if (cp != 0 && (cp > 0) == (m_width > 0)) {
    // Inner join.
    double limit = (len1 < len2 ? len1 : len2) / m_width_abs;
    if (limit < m_inner_miter_limit) limit = m_inner_miter_limit;
    switch (m_inner_join) {
      case kInnerMiter:
        CalcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, kMiterJoinRevert, limit, 0);
        break;
      case kInnerJag:
      case kInnerRound: {
        // Squared gap between the two offset points. Unless it is shorter than both segments, the
        // outline is led through v1 itself.
        const double e = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
        if (e < len1 * len1 && e < len2 * len2) {
          CalcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, kMiterJoinRevert, limit, 0);
        } else if (m_inner_join == kInnerJag) {
          Add(out, v1.x + dx1, v1.y - dy1);
          Add(out, v1.x, v1.y);
          Add(out, v1.x + dx2, v1.y - dy2);
        } else {
          Add(out, v1.x + dx1, v1.y - dy1);
          Add(out, v1.x, v1.y);
          CalcArc(out, v1.x, v1.y, dx2, -dy2, dx1, -dy1);
          Add(out, v1.x, v1.y);
          Add(out, v1.x + dx2, v1.y - dy2);
        }
        break;
      }
      default:
        Add(out, v1.x + dx1, v1.y - dy1);
        Add(out, v1.x + dx2, v1.y - dy2);
        break;
    }
    return;
  }

  // Outer join.
  const double dx = (dx1 + dx2) / 2;
  const double dy = (dy1 + dy2) / 2;
  // Distance from v1 to the middle of the bevel. It equals the half width on a straight path and
  // shrinks as the turn sharpens.
  const double dbevel = std::sqrt(dx * dx + dy * dy);
  if ((m_line_join == kRoundJoin || m_line_join == kBevelJoin) &&
      m_approx_scale * (m_width_abs - dbevel) < m_width_eps) {
    // The bevel would not be visible: one point where the offset lines
    // meet, unless that lies beyond the miter limit.
    double xi, yi;
    if (!CalcIntersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2,
                          v2.x + dx2, v2.y - dy2, xi, yi)) {
      Add(out, v1.x + dx1, v1.y - dy1);
    } else if (Distance(v1.x, v1.y, xi, yi) <= m_width_abs * m_miter_limit) {
      Add(out, xi, yi);
    } else {
      Add(out, v1.x + dx1, v1.y - dy1);
    }
    return;
  }
  switch (m_line_join) {
    case kMiterJoin:
    case kMiterJoinRevert:
    case kMiterJoinRound:
      CalcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, m_line_join, m_miter_limit, dbevel);
      break;
    case kRoundJoin: CalcArc(out, v1.x, v1.y, dx1, -dy1, dx2, -dy2); break;
    default:
      Add(out, v1.x + dx1, v1.y - dy1);
      Add(out, v1.x + dx2, v1.y - dy2);
      break;
  }
}

}  // namespace AGG
}  // namespace zel
