#include "TType/SvgArcConverter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TType/PathStorage.h"

namespace zel {
namespace CFF {

namespace {
// Growth of the squared radius scale past which the radii are refused.
constexpr double kRadiiScaleLimit = 10.0;
constexpr double kQuarterTurn = std::numbers::pi / 2.0;
}  // namespace

SvgArcConverter::SvgArcConverter(double x0, double y0, double rx, double ry, double angle,
                                 bool large_arc, bool sweep, double x2, double y2) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  m_vertices.push_back({x0, y0, kPathMoveTo});
  if (rx == 0.0 || ry == 0.0) {
    m_radii_ok = false;
    return;
  }
  const double cos_a = std::cos(angle);
  const double sin_a = std::sin(angle);

  // The start point in the ellipse's own axes, relative to the chord middle.
  const double dx2 = (x0 - x2) / 2.0;
  const double dy2 = (y0 - y2) / 2.0;
  const double x1p = cos_a * dx2 + sin_a * dy2;
  const double y1p = -sin_a * dx2 + cos_a * dy2;

  // Radii that cannot span the chord grow until they just do.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1.0) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
    if (lambda > kRadiiScaleLimit) m_radii_ok = false;
  }

  // The centre in the ellipse's axes, then in user space.
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double coef = (den > 0.0 && num > 0.0) ? std::sqrt(num / den) : 0.0;
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * (rx * y1p / ry);
  const double cyp = coef * -(ry * x1p / rx);
  const double cx = cos_a * cxp - sin_a * cyp + (x0 + x2) / 2.0;
  const double cy = sin_a * cxp + cos_a * cyp + (y0 + y2) / 2.0;

  // Start angle and sweep on the unit circle.
  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double start = std::atan2(uy, ux);
  double extent = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (!sweep && extent > 0) extent -= 2.0 * std::numbers::pi;
  if (sweep && extent < 0) extent += 2.0 * std::numbers::pi;

  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(extent) / kQuarterTurn - 1e-9)));
  const double step = extent / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  auto to_user = [&](double ex, double ey, double& x, double& y) {
    x = cx + cos_a * rx * ex - sin_a * ry * ey;
    y = cy + sin_a * rx * ex + cos_a * ry * ey;
  };
  double a0 = start;
  for (int i = 0; i < pieces; ++i) {
    const double a1 = a0 + step;
    const double c0 = std::cos(a0), s0 = std::sin(a0);
    const double c1 = std::cos(a1), s1 = std::sin(a1);
    ArcVertex p1{0, 0, kPathCurve4}, p2{0, 0, kPathCurve4}, p3{0, 0, kPathCurve4};
    to_user(c0 - k * s0, s0 + k * c0, p1.x, p1.y);
    to_user(c1 + k * s1, s1 - k * c1, p2.x, p2.y);
    if (i + 1 == pieces) {
      p3.x = x2;
      p3.y = y2;
    } else {
      to_user(c1, s1, p3.x, p3.y);
    }
    m_vertices.push_back(p1);
    m_vertices.push_back(p2);
    m_vertices.push_back(p3);
    a0 = a1;
  }
}

}  // namespace CFF
}  // namespace zel
