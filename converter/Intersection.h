// Where a straight line enters and leaves a quadrilateral, for the outline
// of the area that an axial shading paints. A quadrilateral is eight
// doubles: the x coordinates of its four corners, then their y
// coordinates; edge i runs from corner i to corner (i + 1) mod 4.
#pragma once

namespace zel {
namespace dravik {

// The line through (px, py) and (qx, qy). Both points are overwritten with
// the first and the last crossing found in edge order (both (0, 0) when
// there is none); answers whether there was any.
bool IntersectLineWithQuad(const double quad[8], double& px, double& py, double& qx, double& qy);

// The line through (px, py) at `angle` radians. The first crossing goes to
// (px, py), the last to (qx, qy); both are (0, 0) when there is none.
bool IntersectRayWithQuad(const double quad[8], double& px, double& py, double& qx, double& qy,
                          double angle);

}  // namespace dravik
}  // namespace zel
