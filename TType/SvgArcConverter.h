// Cubic Bezier approximation of an elliptical arc given by its end points,
// as the arc command of SVG path data describes it.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace CFF {

class SvgArcConverter {
 public:
  struct ArcVertex {
    double x;
    double y;
    Byte cmd;  // kPathMoveTo for the start, kPathCurve4 for curve points
  };

  // The arc from (x0, y0) to (x2, y2) on an ellipse with radii rx, ry
  // turned by angle (radians). Radii too small to reach the end point are
  // scaled up; when they would have to grow more than about three times the
  // radii count as invalid (RadiiOk false), though the arc is still built.
  SvgArcConverter(double x0, double y0, double rx, double ry, double angle, bool large_arc,
                  bool sweep, double x2, double y2);

  bool RadiiOk() const noexcept { return m_radii_ok; }
  // A move to the start, then three curve vertices per arc piece of at most
  // 90 degrees. The last vertex is exactly the end point.
  const std::vector<ArcVertex>& Vertices() const noexcept { return m_vertices; }

 private:
  std::vector<ArcVertex> m_vertices;
  bool m_radii_ok = true;
};

}  // namespace CFF
}  // namespace zel
