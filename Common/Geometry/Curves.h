// Flattening of quadratic and cubic Bezier segments into polylines, read
// back through the vertex-source protocol: the first point is a move-to,
// every later one a line-to, then stop.
//
// Incremental curves step a fixed number of times by forward differences
// (between 4 and 65,536 steps, from the control-polygon length). Subdividing
// curves flatten adaptively into a stored point list; each curve has a
// budget of 262,145 subdivision steps, and a curve that exhausts it (a
// coordinate that is not a number, an astronomically long curve) yields no
// point at all.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Geometry/PathCommands.h"
#include "Common/Geometry/VertexBlockStorage.h"

namespace zel {
namespace AGG {

// Step counts of the incremental curves are clamped to this range.
inline constexpr Int32 kCurveIncMinSteps = 4;
inline constexpr Int32 kCurveIncMaxSteps = 65536;
// Subdivision steps a curve may take beyond the level-0 step.
inline constexpr Int32 kCurveDivStepBudget = 0x40000;
inline constexpr UInt32 kCurveDivMaxLevel = 32;

// The incremental step count for a control polygon of length `length`.
Int32 CurveIncStepCount(double length, double approximation_scale) noexcept;

class Curve3Inc {
 public:
  void Init(double x1, double y1, double x2, double y2, double x3, double y3) noexcept;
  void Reset() noexcept {
    m_num_steps = 0;
    m_step = -1;
  }
  void Rewind(UInt32 path_id = 0) noexcept;
  UInt32 Vertex(double& x, double& y) noexcept;
  void SetApproximationScale(double s) noexcept { m_scale = s; }
  double ApproximationScale() const noexcept { return m_scale; }
  Int32 StepCount() const noexcept { return m_num_steps; }

 private:
  Int32 m_num_steps = 0;
  Int32 m_step = -1;
  double m_scale = 1.0;
  double m_start_x = 0, m_start_y = 0, m_end_x = 0, m_end_y = 0;
  double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0;
  double m_saved_fx = 0, m_saved_fy = 0, m_saved_dfx = 0, m_saved_dfy = 0;
};

class Curve4Inc {
 public:
  void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
            double y4) noexcept;
  void Reset() noexcept {
    m_num_steps = 0;
    m_step = -1;
  }
  void Rewind(UInt32 path_id = 0) noexcept;
  UInt32 Vertex(double& x, double& y) noexcept;
  void SetApproximationScale(double s) noexcept { m_scale = s; }
  double ApproximationScale() const noexcept { return m_scale; }
  Int32 StepCount() const noexcept { return m_num_steps; }

 private:
  Int32 m_num_steps = 0;
  Int32 m_step = -1;
  double m_scale = 1.0;
  double m_start_x = 0, m_start_y = 0, m_end_x = 0, m_end_y = 0;
  double m_fx = 0, m_fy = 0, m_dfx = 0, m_dfy = 0, m_ddfx = 0, m_ddfy = 0, m_dddfx = 0, m_dddfy = 0;
  double m_saved_fx = 0, m_saved_fy = 0, m_saved_dfx = 0, m_saved_dfy = 0, m_saved_ddfx = 0,
         m_saved_ddfy = 0;
};

// What the subdividing curves share: the point list, its reader and the
// step budget.
class CurveDivBase {
 public:
  void Reset() noexcept {
    m_points.RemoveAll();
    m_read = 0;
  }
  void Rewind(UInt32 path_id = 0) noexcept { m_read = 0; }
  UInt32 Vertex(double& x, double& y) noexcept {
    if (m_read >= m_points.Size()) return kPathCmdStop;
    const PointD& p = m_points[m_read++];
    x = p.x;
    y = p.y;
    return m_read == 1 ? kPathCmdMoveTo : kPathCmdLineTo;
  }
  void SetApproximationScale(double s) noexcept { m_scale = s; }
  double ApproximationScale() const noexcept { return m_scale; }
  // Radians; below 0.01 the angle tests are skipped.
  void SetAngleTolerance(double a) noexcept { m_angle_tolerance = a; }
  double AngleTolerance() const noexcept { return m_angle_tolerance; }
  double DistanceToleranceSquared() const noexcept { return m_distance_tolerance_sq; }
  // Subdivision steps taken by the last Init (the level-0 step counts 1).
  Int32 StepCount() const noexcept { return m_count; }
  UInt32 PointCount() const noexcept { return m_points.Size(); }
  const PointD& Point(UInt32 i) const noexcept { return m_points[i]; }

 protected:
  // Entry check of one subdivision step; false when it must return at once.
  bool EnterStep(UInt32 level) noexcept {
    if (level > kCurveDivMaxLevel) return false;
    if (level != 0) {
      if (m_count > kCurveDivStepBudget) return false;
      ++m_count;
    }
    return true;
  }
  void Begin(double x, double y);
  void Finish(double x, double y);
  void AddPoint(double x, double y) { m_points.Add(PointD{x, y}); }

  Int32 m_count = 0;
  UInt32 m_read = 0;
  double m_scale = 1.0;
  double m_distance_tolerance_sq = 0.25;
  double m_angle_tolerance = 0.0;
  VertexBlockStorage<PointD> m_points;
};

class Curve3Div : public CurveDivBase {
 public:
  void Init(double x1, double y1, double x2, double y2, double x3, double y3);

 private:
  void RecursiveBezier(UInt32 level, double x1, double y1, double x2, double y2, double x3, double y3);
};

class Curve4Div : public CurveDivBase {
 public:
  void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  // Radians; 0 switches the cusp test off.
  void SetCuspLimit(double v) noexcept { m_cusp_limit = v; }
  double CuspLimit() const noexcept { return m_cusp_limit; }

 private:
  void RecursiveBezier(UInt32 level, double x1, double y1, double x2, double y2, double x3, double y3,
                       double x4, double y4);
  double m_cusp_limit = 0.0;
};

// Approximation method of the dual curves.
enum CurveApproximation : UInt32 { kCurveIncremental = 0, kCurveDivision = 1 };

// One curve of each method and a selector.
class Curve3 {
 public:
  void SetApproximationMethod(UInt32 m) noexcept { m_method = m; }
  UInt32 ApproximationMethod() const noexcept { return m_method; }
  void SetApproximationScale(double s) noexcept {
    m_inc.SetApproximationScale(s);
    m_div.SetApproximationScale(s);
  }
  void SetAngleTolerance(double a) noexcept { m_div.SetAngleTolerance(a); }
  void Reset() noexcept {
    m_inc.Reset();
    m_div.Reset();
  }
  void Init(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (m_method == kCurveIncremental)
      m_inc.Init(x1, y1, x2, y2, x3, y3);
    else
      m_div.Init(x1, y1, x2, y2, x3, y3);
  }
  UInt32 Vertex(double& x, double& y) noexcept {
    return m_method == kCurveIncremental ? m_inc.Vertex(x, y) : m_div.Vertex(x, y);
  }
  Curve3Inc& Incremental() noexcept { return m_inc; }
  Curve3Div& Division() noexcept { return m_div; }

 private:
  Curve3Inc m_inc;
  Curve3Div m_div;
  UInt32 m_method = kCurveDivision;
};

class Curve4 {
 public:
  void SetApproximationMethod(UInt32 m) noexcept { m_method = m; }
  UInt32 ApproximationMethod() const noexcept { return m_method; }
  void SetApproximationScale(double s) noexcept {
    m_inc.SetApproximationScale(s);
    m_div.SetApproximationScale(s);
  }
  void SetAngleTolerance(double a) noexcept { m_div.SetAngleTolerance(a); }
  void SetCuspLimit(double v) noexcept { m_div.SetCuspLimit(v); }
  void Reset() noexcept {
    m_inc.Reset();
    m_div.Reset();
  }
  void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    if (m_method == kCurveIncremental)
      m_inc.Init(x1, y1, x2, y2, x3, y3, x4, y4);
    else
      m_div.Init(x1, y1, x2, y2, x3, y3, x4, y4);
  }
  UInt32 Vertex(double& x, double& y) noexcept {
    return m_method == kCurveIncremental ? m_inc.Vertex(x, y) : m_div.Vertex(x, y);
  }
  Curve4Inc& Incremental() noexcept { return m_inc; }
  Curve4Div& Division() noexcept { return m_div; }

 private:
  Curve4Inc m_inc;
  Curve4Div m_div;
  UInt32 m_method = kCurveDivision;
};

}  // namespace AGG
}  // namespace zel
