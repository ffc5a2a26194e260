/*
 * Produces the points of Bezier curves in two ways. The incremental classes compute differences in
 * Init and derive one point per Vertex call, so they store no list; Rewind restores the saved
 * starting differences. The dividing classes do the work in Init: Begin stores the start and sets
 * the tolerance, RecursiveBezier adds points in curve order, and Finish adds the end or discards
 * everything. Scale and angle settings must therefore be made before Init, since a finished curve
 * does not react to them.
 */
#include "Common/Geometry/Curves.h"

#include <cmath>
#include <numbers>

namespace zel {
namespace AGG {

namespace {
// Compared with a cross product, which is distance times chord length, and not with a distance.
constexpr double kCollinearityEpsilon = 1e-30;
constexpr double kAngleToleranceEpsilon = 0.01;
constexpr double kPi = std::numbers::pi;

// An angle difference folded into [0, pi].
double FoldAngle(double da) noexcept { return da >= kPi ? 2 * kPi - da : da; }

double Length(double x1, double y1, double x2, double y2) noexcept {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}
// Left squared, to be compared with the squared distance tolerance without a root.
double LengthSq(double x1, double y1, double x2, double y2) noexcept {
  const double dx = x2 - x1, dy = y2 - y1;
  return dx * dx + dy * dy;
}
}  // namespace

// Gives about one step per four units of scaled length: 100 at scale 1 gives 25.5, cut to 25
// steps, while 10 gives 3 and is raised to 4.
Int32 CurveIncStepCount(double length, double approximation_scale) noexcept {
  // Clamped as a double so that neither a huge length nor a NaN reaches
  // the integer conversion; a NaN takes the minimum.
  double n = length * 0.25 * approximation_scale + 0.5;
  if (!(n >= kCurveIncMinSteps)) n = kCurveIncMinSteps;
  if (n > kCurveIncMaxSteps) n = kCurveIncMaxSteps;
  return static_cast<Int32>(n);
}

// ---- incremental quadratic ----

void Curve3Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3) noexcept {
  m_start_x = x1;
  m_start_y = y1;
  m_end_x = x3;
  m_end_y = y3;
  // The control polygon is never shorter than the curve, so the estimate errs toward more steps.
  const double len = Length(x1, y1, x2, y2) + Length(x2, y2, x3, y3);
  m_num_steps = CurveIncStepCount(len, m_scale);
  const double step = 1.0 / m_num_steps;
  const double step2 = step * step;
  // A quadratic has a constant second difference, so additions alone can walk it. For x values 0,
  // 0, 16 on a flat line there are 4 steps, tx is 1, the first difference 1 and the second 2,
  // which yields 0, 1, 4, 9 and the end 16.
  const double tx = (x1 - x2 * 2.0 + x3) * step2;
  const double ty = (y1 - y2 * 2.0 + y3) * step2;
  // Position and first difference change while reading, so copies are kept for Rewind. The second
  // difference stays constant and needs none.
  m_saved_fx = m_fx = x1;
  m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = tx + (x2 - x1) * (2.0 * step);
  m_saved_dfy = m_dfy = ty + (y2 - y1) * (2.0 * step);
  m_ddfx = tx * 2.0;
  m_ddfy = ty * 2.0;
  m_step = m_num_steps;
}

void Curve3Inc::Rewind(UInt32) noexcept {
  // No steps means Init has not run since construction or Reset; the curve then reads as empty.
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx;
  m_fy = m_saved_fy;
  m_dfx = m_saved_dfx;
  m_dfy = m_saved_dfy;
}

// m_step counts down from the step count to 0 and rests at -1 once the end has been given. A curve
// of 4 steps thus returns 5 points: the start, three computed ones and the end.
UInt32 Curve3Inc::Vertex(double& x, double& y) noexcept {
  if (m_step < 0) return kPathCmdStop;
  if (m_step == m_num_steps) {
    x = m_start_x;
    y = m_start_y;
    --m_step;
    return kPathCmdMoveTo;
  }
  // The end comes from the stored point and not from the sums, so accumulated rounding cannot
  // leave a gap before the next segment.
  if (m_step == 0) {
    x = m_end_x;
    y = m_end_y;
    --m_step;
    return kPathCmdLineTo;
  }
  // The position must move by the current difference before that difference is advanced; swapping
  // the two would skip the first one.
  m_fx += m_dfx;
  m_fy += m_dfy;
  m_dfx += m_ddfx;
  m_dfy += m_ddfy;
  x = m_fx;
  y = m_fy;
  --m_step;
  return kPathCmdLineTo;
}

// ---- incremental cubic ----

void Curve4Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4) noexcept {
  m_start_x = x1;
  m_start_y = y1;
  m_end_x = x4;
  m_end_y = y4;
  const double len = Length(x1, y1, x2, y2) + Length(x2, y2, x3, y3) + Length(x3, y3, x4, y4);
  m_num_steps = CurveIncStepCount(len, m_scale);
  const double step = 1.0 / m_num_steps;
  const double step2 = step * step;
  const double step3 = step2 * step;
  const double pre1 = 3.0 * step;
  const double pre2 = 3.0 * step2;
  const double pre4 = 6.0 * step2;
  const double pre5 = 6.0 * step3;
  // t1 and t2 are the second and third differences of the control points. They weight the square
  // and cube terms of the curve, from which the three levels of step differences follow.
  const double t1x = x1 - x2 * 2.0 + x3;
  const double t1y = y1 - y2 * 2.0 + y3;
  const double t2x = (x2 - x3) * 3.0 - x1 + x4;
  const double t2y = (y2 - y3) * 3.0 - y1 + y4;
  m_saved_fx = m_fx = x1;
  m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = (x2 - x1) * pre1 + t1x * pre2 + t2x * step3;
  m_saved_dfy = m_dfy = (y2 - y1) * pre1 + t1y * pre2 + t2y * step3;
  // Here the second difference changes at every step, so it is saved too; the third is constant.
  // With x values 0, 0, 0, 64 and 4 steps, the differences start at 1, 6 and 6 and give 0, 1, 8,
  // 27 and the end 64.
  m_saved_ddfx = m_ddfx = t1x * pre4 + t2x * pre5;
  m_saved_ddfy = m_ddfy = t1y * pre4 + t2y * pre5;
  m_dddfx = t2x * pre5;
  m_dddfy = t2y * pre5;
  m_step = m_num_steps;
}

void Curve4Inc::Rewind(UInt32) noexcept {
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx;
  m_fy = m_saved_fy;
  m_dfx = m_saved_dfx;
  m_dfy = m_saved_dfy;
  m_ddfx = m_saved_ddfx;
  m_ddfy = m_saved_ddfy;
}

UInt32 Curve4Inc::Vertex(double& x, double& y) noexcept {
  if (m_step < 0) return kPathCmdStop;
  if (m_step == m_num_steps) {
    x = m_start_x;
    y = m_start_y;
    --m_step;
    return kPathCmdMoveTo;
  }
  if (m_step == 0) {
    x = m_end_x;
    y = m_end_y;
    --m_step;
    return kPathCmdLineTo;
  }
  // Each level is advanced with the value of the next one before that one changes, so these lines
  // must keep their order.
  m_fx += m_dfx;
  m_fy += m_dfy;
  m_dfx += m_ddfx;
  m_dfy += m_ddfy;
  m_ddfx += m_dddfx;
  m_ddfy += m_dddfy;
  x = m_fx;
  y = m_fy;
  --m_step;
  return kPathCmdLineTo;
}

// ---- subdivision ----

void CurveDivBase::Begin(double x, double y) {
  m_points.RemoveAll();
  // Half a unit at scale 1, giving a squared tolerance of 0.25; scale 2 gives 0.0625 and so a
  // finer polyline.
  const double tol = 0.5 / m_scale;
  m_distance_tolerance_sq = tol * tol;
  AddPoint(x, y);
  // Counts the level-0 step here, because EnterStep counts only deeper ones.
  m_count = 1;
}

void CurveDivBase::Finish(double x, double y) {
  // Init leaves the reader at the first point, so no Rewind is needed before Vertex.
  m_read = 0;
  if (m_count > kCurveDivStepBudget) {
    // Over budget: the curve yields nothing, not even its start.
    m_points.RemoveAll();
    return;
  }
  AddPoint(x, y);
}

void Curve3Div::Init(double x1, double y1, double x2, double y2, double x3, double y3) {
  Begin(x1, y1);
  RecursiveBezier(0, x1, y1, x2, y2, x3, y3);
  Finish(x3, y3);
}

void Curve3Div::RecursiveBezier(UInt32 level, double x1, double y1, double x2, double y2, double x3,
                                double y3) {
  // A refused step adds no point; the neighbouring points are then joined directly.
  if (!EnterStep(level)) return;
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

  const double dx = x3 - x1, dy = y3 - y1;
  // Twice the area of the control triangle, which equals the distance of P2 from the chord times
  // the chord's length.
  double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
  if (d > kCollinearityEpsilon) {
    // Both sides carry the squared chord length, which avoids a root and a division. With a chord
    // of 10 and P2 0.4 away, d is 4 and 16 <= 0.25 * 100, so the piece counts as flat.
    if (d * d <= m_distance_tolerance_sq * (dx * dx + dy * dy)) {
      if (m_angle_tolerance < kAngleToleranceEpsilon) {
        AddPoint(x123, y123);
        return;
      }
      // The change of direction at P2. Folding matters where atan2 wraps: directions of 170 and
      // -170 degrees differ by 340 but turn by only 20. A flat piece that turns too much is still
      // split.
      const double da = FoldAngle(std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1)));
      if (da < m_angle_tolerance) {
        AddPoint(x123, y123);
        return;
      }
    }
  } else {
    // Collinear: only a control point beyond an end point matters.
    const double k = dx * dx + dy * dy;
    // The end points coincide, so there is no chord to project on and the distance to P1 is used.
    if (k == 0) {
      d = LengthSq(x1, y1, x2, y2);
    } else {
      const double t = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      // P2 projects between the ends, so the piece runs straight along the chord and needs no
      // extra point.
      if (t > 0 && t < 1) return;
      if (t <= 0)
        d = LengthSq(x2, y2, x1, y1);
      else if (t >= 1)
        d = LengthSq(x2, y2, x3, y3);
      else
        d = LengthSq(x2, y2, x1 + t * dx, y1 + t * dy);
    }
    // A small overshoot is represented by P2 itself. A larger one, such as ends at 0 and 10 with
    // P2 at 30, is split further to find where the curve turns back.
    if (d < m_distance_tolerance_sq) {
      AddPoint(x2, y2);
      return;
    }
  }
  // The first half goes before the second so that points are stored in curve order. The split
  // point is not added here; each half decides on its own points.
  RecursiveBezier(level + 1, x1, y1, x12, y12, x123, y123);
  RecursiveBezier(level + 1, x123, y123, x23, y23, x3, y3);
}

void Curve4Div::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4) {
  Begin(x1, y1);
  RecursiveBezier(0, x1, y1, x2, y2, x3, y3, x4, y4);
  Finish(x4, y4);
}

void Curve4Div::RecursiveBezier(UInt32 level, double x1, double y1, double x2, double y2, double x3,
                                double y3, double x4, double y4) {
  if (!EnterStep(level)) return;
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  // The curve's point at its middle parameter, where both halves meet.
  const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  const double dx = x4 - x1, dy = y4 - y1;
  const double k = dx * dx + dy * dy;
  // Distances of P2 and P3 from the chord, again multiplied by its length. Which of them exceed
  // the epsilon selects the case below.
  double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  const bool cusp_on = m_cusp_limit != 0.0;
  const double tol = m_distance_tolerance_sq;

  // A NaN matches none of the four cases and goes straight on to
  // subdivision, where the step budget ends it.
  const bool p2_flat = d2 <= kCollinearityEpsilon, p2_off = d2 > kCollinearityEpsilon;
  const bool p3_flat = d3 <= kCollinearityEpsilon, p3_off = d3 > kCollinearityEpsilon;
  if (p2_flat && p3_flat) {
    // All collinear, or P1 = P4.
    if (k == 0) {
      d2 = LengthSq(x1, y1, x2, y2);
      d3 = LengthSq(x4, y4, x3, y3);
    } else {
      const double t2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
      const double t3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
      // Both control points must project inside the chord; if one lies beyond an end, the curve
      // may overshoot and is examined below.
      if (t2 > 0 && t2 < 1 && t3 > 0 && t3 < 1) return;
      if (t2 <= 0)
        d2 = LengthSq(x2, y2, x1, y1);
      else if (t2 >= 1)
        d2 = LengthSq(x2, y2, x4, y4);
      else
        d2 = LengthSq(x2, y2, x1 + t2 * dx, y1 + t2 * dy);
      if (t3 <= 0)
        d3 = LengthSq(x3, y3, x1, y1);
      else if (t3 >= 1)
        d3 = LengthSq(x3, y3, x4, y4);
      else
        d3 = LengthSq(x3, y3, x1 + t3 * dx, y1 + t3 * dy);
    }
    // Testing the farther control point is enough, since the nearer one is then within tolerance
    // as well. On a tie P3 is taken.
    if (d2 > d3) {
      if (d2 < tol) {
        AddPoint(x2, y2);
        return;
      }
    } else if (d3 < tol) {
      AddPoint(x3, y3);
      return;
    }
  } else if (p2_flat && p3_off) {
    // P3 is significant.
    if (d3 * d3 <= tol * k) {
      if (m_angle_tolerance < kAngleToleranceEpsilon) {
        AddPoint(x23, y23);
        return;
      }
      // P2 lies on the chord's line, so just the turn at P3 is measured.
      const double da = FoldAngle(std::fabs(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2)));
      if (da < m_angle_tolerance) {
        AddPoint(x2, y2);
        AddPoint(x3, y3);
        return;
      }
      // A turn this sharp is kept as a corner at the control point. Without this exit, the piece
      // would be split again although it is already flat enough.
      if (cusp_on && da > m_cusp_limit) {
        AddPoint(x3, y3);
        return;
      }
    }
  } else if (p2_off && p3_flat) {
    // P2 is significant.
    if (d2 * d2 <= tol * k) {
      if (m_angle_tolerance < kAngleToleranceEpsilon) {
        AddPoint(x23, y23);
        return;
      }
      // The mirrored case: P3 lies on the chord's line and the turn at P2 decides.
      const double da = FoldAngle(std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1)));
      if (da < m_angle_tolerance) {
        AddPoint(x2, y2);
        AddPoint(x3, y3);
        return;
      }
      if (cusp_on && da > m_cusp_limit) {
        AddPoint(x2, y2);
        return;
      }
    }
  } else if (p2_off && p3_off) {
    // Regular case.
    if ((d2 + d3) * (d2 + d3) <= tol * k) {
      if (m_angle_tolerance < kAngleToleranceEpsilon) {
        AddPoint(x23, y23);
        return;
      }
      const double a = std::atan2(y3 - y2, x3 - x2);
      const double da1 = FoldAngle(std::fabs(a - std::atan2(y2 - y1, x2 - x1)));
      const double da2 = FoldAngle(std::fabs(std::atan2(y4 - y3, x4 - x3) - a));
      // The turns at both control points share one allowance, so two moderate bends can force a
      // split that either alone would not.
      if (da1 + da2 < m_angle_tolerance) {
        AddPoint(x23, y23);
        return;
      }
      if (cusp_on) {
        // P2 is tested first, so when both turns exceed the limit the corner is placed there and
        // P3 adds no point.
        if (da1 > m_cusp_limit) {
          AddPoint(x2, y2);
          return;
        }
        if (da2 > m_cusp_limit) {
          AddPoint(x3, y3);
          return;
        }
      }
    }
  }
  RecursiveBezier(level + 1, x1, y1, x12, y12, x123, y123, x1234, y1234);
  RecursiveBezier(level + 1, x1234, y1234, x234, y234, x34, y34, x4, y4);
}

}  // namespace AGG
}  // namespace zel
