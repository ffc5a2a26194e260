// Elliptical arcs as cubic Bezier curves: by centre, radii, start angle and
// sweep (BezierArc), or the way SVG path data gives them, by end points,
// radii, x-axis rotation and the two flags (EllipticalArc). At most four
// pieces of about a quarter turn; 26 coordinates at most.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

// One cubic piece of at most about a quarter turn: four points into out[8].
void ArcToBezier(double cx, double cy, double rx, double ry, double start_angle, double sweep_angle,
                 double* out) noexcept;

class BezierArc {
 public:
  static constexpr UInt32 kMaxCoordinates = 26;

  // Angles in radians; a positive sweep runs from the x axis toward y.
  void Init(double x, double y, double rx, double ry, double start_angle, double sweep_angle) noexcept;

  void Rewind(UInt32 = 0) noexcept { m_vertex = 0; }
  // First point a move-to, later ones the arc's command.
  UInt32 Vertex(double& x, double& y) noexcept {
    if (m_vertex >= m_num_vertices) return kPathCmdStop;
    x = m_vertices[m_vertex];
    y = m_vertices[m_vertex + 1];
    m_vertex += 2;
    return m_vertex == 2 ? kPathCmdMoveTo : m_cmd;
  }
  // Coordinates stored (twice the number of points).
  UInt32 VertexCount() const noexcept { return m_num_vertices; }
  const double* Vertices() const noexcept { return m_vertices; }
  double* Vertices() noexcept { return m_vertices; }
  // 4 (cubic) for a real arc, 2 (line-to) for a degenerate sweep.
  UInt32 Command() const noexcept { return m_cmd; }

 private:
  UInt32 m_vertex = kMaxCoordinates;
  UInt32 m_num_vertices = 0;
  double m_vertices[kMaxCoordinates] = {};
  UInt32 m_cmd = kPathCmdLineTo;
};

class EllipticalArc : public BezierArc {
 public:
  // The arc from (x0, y0) to (x2, y2). Radii too small for the chord are
  // scaled up; when they would have to grow by a factor above sqrt(10) the
  // radii count as not ok (the arc is still built).
  void Init(double x0, double y0, double rx, double ry, double angle, bool large_arc, bool sweep,
            double x2, double y2) noexcept;
  bool RadiiOk() const noexcept { return m_radii_ok; }

 private:
  bool m_radii_ok = false;
};

}  // namespace AGG
}  // namespace zel
