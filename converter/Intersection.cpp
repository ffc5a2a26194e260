/*
 * Finds where an unbounded line crosses the four edges of a quadrilateral. Both entry points class
 * the line as vertical, horizontal or sloped, so that no slope comes from a division by zero, and
 * hand it to Intersect. That walks the edges, takes a point from Candidate and keeps it only if
 * Between finds it within the edge's extent. The Line copies its point first, because px and py
 * are input and output at once.
 */
#include "converter/Intersection.h"

#include <cmath>

namespace zel {
namespace dravik {

namespace {

enum class LineKind { vertical, horizontal, general };

struct Line {
  LineKind kind;
  double x, y;      // a point of the line
  double slope = 0;
  double intercept = 0;
};

// The ends may come in either order and count as inside; a NaN fails every comparison.
bool Between(double v, double a, double b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }

// The crossing of the line with the edge's supporting line, when there is
// one finite point to test; the caller checks that it lies on the edge.
bool Candidate(const Line& line, double x1, double y1, double x2, double y2, double& u, double& v) {
  const bool edge_vertical = x1 == x2;
  const bool edge_horizontal = y1 == y2;
  const double t = edge_vertical || edge_horizontal ? 0 : (y2 - y1) / (x2 - x1);
  const double c = y1 - t * x1;
  switch (line.kind) {
    case LineKind::vertical:
      if (edge_vertical) {
        // An edge lying on the line gives only its first corner; the next edge, which starts at
        // the second, can supply that one.
        if (x1 != line.x) return false;
        u = x1, v = y1;
      } else if (edge_horizontal) {
        u = line.x, v = y1;
      } else {
        u = line.x, v = t * line.x + c;
      }
      return true;
    case LineKind::horizontal:
      if (edge_horizontal) {
        if (y1 != line.y) return false;
        u = x1, v = y1;
      } else if (edge_vertical) {
        u = x1, v = line.y;
      } else {
        u = (line.y - c) / t, v = line.y;
      }
      return true;
    case LineKind::general:
      if (edge_vertical) {
        u = x1, v = line.slope * x1 + line.intercept;
      } else if (edge_horizontal) {
        v = y1, u = (y1 - line.intercept) / line.slope;
      } else {
        // Parallel lines divide by zero and give no finite point: the
        // range test below then fails.
        u = (c - line.intercept) / (line.slope - t);
        v = line.slope * u + line.intercept;
      }
      return true;
  }
  return false;
}

// For corners (0, 0), (4, 0), (4, 4), (0, 4) and the line y = x, edge 0 gives (0, 0), edges 1 and
// 2 give (4, 4), and edge 3 meets (0, 0) again, which must not overwrite the last crossing. A
// single touch leaves both points equal.
bool Intersect(const double quad[8], const Line& line, double& ax, double& ay, double& bx, double& by) {
  ax = ay = bx = by = 0;
  bool found = false;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double x1 = quad[i], y1 = quad[4 + i], x2 = quad[j], y2 = quad[4 + j];
    double u = 0, v = 0;
    if (!Candidate(line, x1, y1, x2, y2, u, v)) continue;
    if (!Between(u, x1, x2) || !Between(v, y1, y2)) continue;
    if (!found) {
      ax = bx = u;
      ay = by = v;
      found = true;
    } else if (u != ax || v != ay) {
      bx = u;
      by = v;
    }
  }
  return found;
}

Line GeneralLine(double px, double py, double slope) {
  Line line{LineKind::general, px, py};
  line.slope = slope;
  line.intercept = py - slope * px;
  return line;
}

}  // namespace

bool IntersectLineWithQuad(const double quad[8], double& px, double& py, double& qx, double& qy) {
  Line line = px == qx   ? Line{LineKind::vertical, px, py}
              : py == qy ? Line{LineKind::horizontal, px, py}
                         : GeneralLine(px, py, (qy - py) / (qx - px));
  return Intersect(quad, line, px, py, qx, qy);
}

bool IntersectRayWithQuad(const double quad[8], double& px, double& py, double& qx, double& qy,
                          double angle) {
  // The tolerance absorbs rounding: the sine of pi as a double is about 1.2e-16, not 0.
  Line line = std::fabs(std::cos(angle)) < 1e-7   ? Line{LineKind::vertical, px, py}
              : std::fabs(std::sin(angle)) < 1e-7 ? Line{LineKind::horizontal, px, py}
                                                   : GeneralLine(px, py, std::tan(angle));
  return Intersect(quad, line, px, py, qx, qy);
}

}  // namespace dravik
}  // namespace zel
