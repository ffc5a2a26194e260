/*
 * Turns an arc into a start point followed by cubic pieces in a fixed coordinate array that the
 * caller reads back as vertices. EllipticalArc::Init works out centre, start angle and sweep from
 * the two end points, then has BezierArc::Init build the arc unrotated around the origin. That
 * method cuts the sweep into pieces and lets ArcToBezier write the four points of each. The stored
 * points are finally rotated and moved in place, so the centre form must be complete before the
 * transform runs.
 */
#include "Common/Geometry/BezierArc.h"

#include <cmath>
#include <numbers>

#include "Common/Geometry/TransAffine.h"

namespace zel {
namespace AGG {

namespace {
constexpr double kPi = std::numbers::pi;
// A sweep below this is drawn as a line.
constexpr double kSweepEpsilon = 1e-10;
// The last piece keeps more than this; a piece may grow to pi/2 + this.
constexpr double kPieceSlack = 0.01;
}  // namespace

// Builds the piece symmetric about the x axis, from -sweep/2 to +sweep/2, then turns it by the
// middle angle and applies the radii. The sweep must not be 0, because the sine of its half is a
// divisor.
void ArcToBezier(double cx, double cy, double rx, double ry, double start_angle, double sweep_angle,
                 double* out) noexcept {
  const double x0 = std::cos(sweep_angle / 2.0);
  const double y0 = std::sin(sweep_angle / 2.0);
  // For a quarter turn x0 = y0 = 0.7071, so tx = 0.3905 and ty = 0.3166. The inner control points
  // then lie at (1.0976, -0.3166) and (1.0976, 0.3166), on the tangents at the two ends.
  const double tx = (1.0 - x0) * 4.0 / 3.0;
  const double ty = y0 - tx * x0 / y0;
  const double px[4] = {x0, x0 + tx, x0 + tx, x0};
  const double py[4] = {-y0, -ty, ty, y0};
  const double sn = std::sin(start_angle + sweep_angle / 2.0);
  const double cs = std::cos(start_angle + sweep_angle / 2.0);
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = cx + rx * (px[i] * cs - py[i] * sn);
    out[2 * i + 1] = cy + ry * (px[i] * sn + py[i] * cs);
  }
}

void BezierArc::Init(double x, double y, double rx, double ry, double start_angle,
                     double sweep_angle) noexcept {
  m_vertex = 0;
  start_angle = std::fmod(start_angle, 2.0 * kPi);
  // More than a full turn in either direction becomes one full turn, which four pieces cover: 2 +
  // 4 * 6 = 26 coordinates, the size of the array.
  if (sweep_angle >= 2.0 * kPi) sweep_angle = 2.0 * kPi;
  if (sweep_angle <= -2.0 * kPi) sweep_angle = -2.0 * kPi;

  if (std::fabs(sweep_angle) < kSweepEpsilon) {
    m_num_vertices = 4;
    m_cmd = kPathCmdLineTo;
    m_vertices[0] = x + rx * std::cos(start_angle);
    m_vertices[1] = y + ry * std::sin(start_angle);
    m_vertices[2] = x + rx * std::cos(start_angle + sweep_angle);
    m_vertices[3] = y + ry * std::sin(start_angle + sweep_angle);
    return;
  }

  double total_sweep = 0.0;
  double local_sweep = 0.0;
  // Counts the start point that the first piece will write, so that the write offset below begins
  // at 0.
  m_num_vertices = 2;
  m_cmd = kPathCmdCurve4;
  bool done = false;
  do {
    const double prev_sweep = total_sweep;
    if (sweep_angle < 0.0) {
      local_sweep = -kPi * 0.5;
      total_sweep -= kPi * 0.5;
      if (total_sweep <= sweep_angle + kPieceSlack) {
        local_sweep = sweep_angle - prev_sweep;
        done = true;
      }
    } else {
      local_sweep = kPi * 0.5;
      total_sweep += kPi * 0.5;
      // The slack keeps a sliver from becoming a piece of its own: a sweep of 1.575 is one piece,
      // not a quarter turn plus 0.004. The last piece takes what is left, so the pieces add up to
      // the sweep.
      if (total_sweep >= sweep_angle - kPieceSlack) {
        local_sweep = sweep_angle - prev_sweep;
        done = true;
      }
    }
    // Starting two coordinates back makes each piece overwrite the previous end point with its own
    // equal start point, so a piece adds three points. The size check in the loop condition also
    // ends the loop for a NaN sweep, which never sets done.
    ArcToBezier(x, y, rx, ry, start_angle, local_sweep, m_vertices + m_num_vertices - 2);
    m_num_vertices += 6;
    start_angle += local_sweep;
  } while (!done && m_num_vertices < kMaxCoordinates);
}

void EllipticalArc::Init(double x0, double y0, double rx, double ry, double angle, bool large_arc,
                         bool sweep, double x2, double y2) noexcept {
  m_radii_ok = true;
  rx = std::fabs(rx);
  ry = std::fabs(ry);

  // The half chord in the ellipse's own frame.
  const double dx2 = (x0 - x2) / 2.0;
  const double dy2 = (y0 - y2) / 2.0;
  const double cos_a = std::cos(angle);
  const double sin_a = std::sin(angle);
  const double x1 = cos_a * dx2 + sin_a * dy2;
  const double y1 = -sin_a * dx2 + cos_a * dy2;

  double prx = rx * rx;
  double pry = ry * ry;
  const double px1 = x1 * x1;
  const double py1 = y1 * y1;

  // Radii that cannot span the chord grow until they just do.
  const double radii_check = px1 / prx + py1 / pry;
  // With a horizontal chord of 10 and both radii 2, the check is 25 / 4 = 6.25, so the radii grow
  // 2.5 times to 5. With radii of 1 it is 25, and the arc is built but marked not ok.
  if (radii_check > 1.0) {
    rx = std::sqrt(radii_check) * rx;
    ry = std::sqrt(radii_check) * ry;
    prx = rx * rx;
    pry = ry * ry;
    if (radii_check > 10.0) m_radii_ok = false;
  }

  // The centre, in the ellipse's frame and then in user space.
  const double sign = (large_arc == sweep) ? -1.0 : 1.0;
  // Radii that were just scaled up make this 0 up to rounding, which puts the centre on the
  // chord's midpoint. A slightly negative result is taken as 0 below to keep the root real.
  const double sq = (prx * pry - prx * py1 - pry * px1) / (prx * py1 + pry * px1);
  const double coef = sign * std::sqrt(sq < 0 ? 0 : sq);
  const double cx1 = coef * ((rx * y1) / ry);
  const double cy1 = coef * -((ry * x1) / rx);
  const double sx2 = (x0 + x2) / 2.0;
  const double sy2 = (y0 + y2) / 2.0;
  const double cx = sx2 + (cos_a * cx1 - sin_a * cy1);
  const double cy = sy2 + (sin_a * cx1 + cos_a * cy1);

  // Start angle and sweep on the unit circle.
  const double ux = (x1 - cx1) / rx;
  const double uy = (y1 - cy1) / ry;
  const double vx = (-x1 - cx1) / rx;
  const double vy = (-y1 - cy1) / ry;
  double n = std::sqrt(ux * ux + uy * uy);
  double p = ux;
  double v = p / n;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  if (v < -1.0) v = -1.0;
  if (v > 1.0) v = 1.0;
  double start_angle = std::acos(v);
  // acos covers only 0 to pi, so the sign of uy tells the lower half of the circle from the upper.
  if (uy < 0) start_angle = -start_angle;

  n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  p = ux * vx + uy * vy;
  v = p / n;
  if (v < -1.0) v = -1.0;
  if (v > 1.0) v = 1.0;
  double sweep_angle = std::acos(v);
  if (ux * vy - uy * vx < 0) sweep_angle = -sweep_angle;
  // The two end directions allow two sweeps, and the flag picks the one with the right sign: pi/2
  // with the flag clear becomes -3pi/2.
  if (!sweep && sweep_angle > 0)
    sweep_angle -= kPi * 2.0;
  else if (sweep && sweep_angle < 0)
    sweep_angle += kPi * 2.0;

  BezierArc::Init(0.0, 0.0, rx, ry, start_angle, sweep_angle);

  TransAffine mtx(cos_a, sin_a, -sin_a, cos_a, 0.0, 0.0);
  // The move to the centre comes after the rotation; the other way round, the centre itself would
  // be rotated about the origin.
  mtx.Multiply(TransAffine(1.0, 0.0, 0.0, 1.0, cx, cy));
  double* pts = Vertices();
  const UInt32 count = VertexCount();
  // The count is in coordinates, and the first and last points are left out because they are
  // overwritten below. A degenerate sweep has 4 coordinates, so nothing is transformed.
  for (UInt32 i = 2; i + 2 < count; i += 2) mtx.Transform(pts[i], pts[i + 1]);

  // The ends are exactly the given points, whatever the rounding.
  pts[0] = x0;
  pts[1] = y0;
  if (count > 2) {
    pts[count - 2] = x2;
    pts[count - 1] = y2;
  }
}

}  // namespace AGG
}  // namespace zel
