// Line and ray crossings with quadrilaterals.
#include <gtest/gtest.h>

#include <cmath>

#include "converter/Intersection.h"

using zel::dravik::IntersectLineWithQuad;
using zel::dravik::IntersectRayWithQuad;

namespace {

// Corners (0,0) (1,0) (1,1) (0,1).
const double kUnitSquare[8] = {0, 1, 1, 0, 0, 0, 1, 1};
// A diamond with corners on the axes: (0,-1) (1,0) (0,1) (-1,0).
const double kDiamond[8] = {0, 1, 0, -1, -1, 0, 1, 0};

// Outcome of one call: the two crossings in the order they are reported. A miss expects all four
// coordinates to be 0, not the caller's old values.
struct Expect {
  bool found;
  double ax, ay, bx, by;
};

// The tolerance of 1e-12 absorbs rounding only. The order of the two points counts, so swapped
// crossings fail.
void CheckPoints(const Expect& e, bool found, double ax, double ay, double bx, double by) {
  EXPECT_EQ(found, e.found);
  EXPECT_NEAR(ax, e.ax, 1e-12);
  EXPECT_NEAR(ay, e.ay, 1e-12);
  EXPECT_NEAR(bx, e.bx, 1e-12);
  EXPECT_NEAR(by, e.by, 1e-12);
}

}  // namespace

// Crossings come in the order of the quad's edges, not along the line: y = 0.5 meets the unit
// square's edge (1,0)-(1,1) before (0,1)-(0,0), hence (1,0.5) and then (0,0.5).
TEST(Intersection, LineThroughTwoPoints) {
  struct Case {
    const char* what;
    // Eight numbers: the four x values, then the four y values.
    const double* quad;
    // The points only fix the line and may both lie outside the quad, as 4,0 and 9,0 do.
    double px, py, qx, qy;
    Expect expect;
  } cases[] = {
      {"horizontal, edges in corner order", kUnitSquare, -1, 0.5, 2, 0.5, {true, 1, 0.5, 0, 0.5}},
      {"vertical", kUnitSquare, 0.25, -3, 0.25, 7, {true, 0.25, 0, 0.25, 1}},
      {"diagonal through two corners", kUnitSquare, -1, -1, 2, 2, {true, 0, 0, 1, 1}},
      {"general line, general edges", kDiamond, -2, 0.5, 2, 0.5, {true, 0.5, 0.5, -0.5, 0.5}},
      {"vertical line on general edges", kDiamond, 0.5, 9, 0.5, -9, {true, 0.5, -0.5, 0.5, 0.5}},
      {"touches one corner", kUnitSquare, 0, 2, 2, 0, {true, 1, 1, 1, 1}},
      {"misses", kUnitSquare, -1, 3, 3, 2, {false, 0, 0, 0, 0}},
      {"parallel outside", kUnitSquare, 5, 0, 5, 1, {false, 0, 0, 0, 0}},
      {"vertical on an edge gives its first corner", kUnitSquare, 1, -5, 1, 5, {true, 1, 0, 1, 1}},
      {"horizontal on an edge gives its first corner", kUnitSquare, 4, 0, 9, 0, {true, 0, 0, 1, 0}},
      {"line x = 0 through a corner at x = 0", kDiamond, 0, 5, 0, 4, {true, 0, -1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call overwrites its points with the crossings, so it gets copies.
    double px = c.px, py = c.py, qx = c.qx, qy = c.qy;
    const bool found = IntersectLineWithQuad(c.quad, px, py, qx, qy);
    CheckPoints(c.expect, found, px, py, qx, qy);
  }
}

TEST(Intersection, RayAtAnAngle) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* what;
    const double* quad;
    // Radians. Crossings behind the start count too: from (0.5,7) at pi/2 both lie below it. The
    // shortened quarter turn is about 4.5e-11 off pi/2, which over 7 units would shift x by 3e-10,
    // beyond the tolerance, unless taken as vertical.
    double px, py, angle;
    Expect expect;
  } cases[] = {
      {"pi/2 is vertical", kUnitSquare, 0.5, 7, pi / 2, {true, 0.5, 0, 0.5, 1}},
      {"the converter's quarter turn is vertical", kUnitSquare, 0.5, 7, 1.57079632675, {true, 0.5, 0, 0.5, 1}},
      {"pi is horizontal", kUnitSquare, -3, 0.25, pi, {true, 1, 0.25, 0, 0.25}},
      {"45 degrees", kUnitSquare, 0, 0, pi / 4, {true, 0, 0, 1, 1}},
      {"-45 degrees through the diamond", kDiamond, 0, 0, -pi / 4, {true, 0.5, -0.5, -0.5, 0.5}},
      {"misses", kUnitSquare, 5, 5, pi / 2, {false, 0, 0, 0, 0}},
      {"no finite angle", kUnitSquare, 0.5, 0.5, std::nan(""), {false, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second point is output only; 123 and 456 match no case, so leaving them unset fails even
    // on a miss.
    double px = c.px, py = c.py, qx = 123, qy = 456;
    const bool found = IntersectRayWithQuad(c.quad, px, py, qx, qy, c.angle);
    CheckPoints(c.expect, found, px, py, qx, qy);
  }
}
