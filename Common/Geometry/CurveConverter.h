// A vertex source over another vertex source that passes every command
// through except curve commands, which it replaces by the flattened points
// (line-tos). Reset before each path: the last point becomes (0, 0), so a
// curve that opens a path starts there.
#pragma once

#include "Common/Geometry/Curves.h"
#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

template <typename Source, typename TCurve3 = Curve3, typename TCurve4 = Curve4>
class CurveConverter {
 public:
  explicit CurveConverter(Source* source = nullptr) noexcept : m_source(source) {}

  void Attach(Source* source) noexcept { m_source = source; }
  void Reset() noexcept {
    m_last_x = m_last_y = 0.0;
    m_curve3.Reset();
    m_curve4.Reset();
  }
  void Rewind(UInt32 path_id = 0) {
    m_source->Rewind(path_id);
    Reset();
  }
  TCurve3& Quadratic() noexcept { return m_curve3; }
  TCurve4& Cubic() noexcept { return m_curve4; }
  void SetApproximationScale(double s) noexcept {
    m_curve3.SetApproximationScale(s);
    m_curve4.SetApproximationScale(s);
  }
  void SetAngleTolerance(double a) noexcept {
    m_curve3.SetAngleTolerance(a);
    m_curve4.SetAngleTolerance(a);
  }

  UInt32 Vertex(double& x, double& y) {
    if (!IsStop(m_curve3.Vertex(x, y)) || !IsStop(m_curve4.Vertex(x, y))) {
      m_last_x = x;
      m_last_y = y;
      return kPathCmdLineTo;
    }
    UInt32 cmd = m_source->Vertex(x, y);
    if (cmd == kPathCmdCurve3) {
      double end_x = 0, end_y = 0;
      m_source->Vertex(end_x, end_y);
      m_curve3.Init(m_last_x, m_last_y, x, y, end_x, end_y);
      m_curve3.Vertex(x, y);  // the start point again
      m_curve3.Vertex(x, y);  // the first point after it
      cmd = kPathCmdLineTo;
    } else if (cmd == kPathCmdCurve4) {
      double c2x = 0, c2y = 0, end_x = 0, end_y = 0;
      m_source->Vertex(c2x, c2y);
      m_source->Vertex(end_x, end_y);
      m_curve4.Init(m_last_x, m_last_y, x, y, c2x, c2y, end_x, end_y);
      m_curve4.Vertex(x, y);
      m_curve4.Vertex(x, y);
      cmd = kPathCmdLineTo;
    }
    m_last_x = x;
    m_last_y = y;
    return cmd;
  }

 private:
  Source* m_source;
  double m_last_x = 0.0;
  double m_last_y = 0.0;
  TCurve3 m_curve3;
  TCurve4 m_curve4;
};

}  // namespace AGG
}  // namespace zel
