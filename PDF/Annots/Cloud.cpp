/*
 * Builds cloud-shaped outlines as runs of circular arcs appended to a PathData. AddCloudyPolygon
 * cuts the edges into equal steps and joins the step midpoints with arcs that bulge outward, and
 * ComputeArcSegments turns each arc into Bezier curves. CloudIntensity supplies the size setting
 * from the annotation, with -1 standing for none. The points must form a closed outline whose last
 * point repeats the first, as AddCloudyRectangle passes them.
 */
#include "PDF/Annots/Cloud.h"

#include <algorithm>
#include <cmath>

#include "PDF/Annots/Markup.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kMinEdge = 0.0001220703125;
}  // namespace

// Finds the centre from the two end points, the radii and the two flags, then draws in pieces of
// about a quarter turn at most. The angle phi is in radians. From (10,0) to (0,10) with radii 10,
// large_arc false and sweep true, the centre is (0,0) and the arc runs from 0 to +90 degrees.
void ComputeArcSegments(PathData& path, bool large_arc, bool sweep, double x1, double y1, double rx, double ry,
                        double phi, double x2, double y2) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double c = std::cos(phi), s = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double xp = c * dx + s * dy, yp = -s * dx + c * dy;
  if (rx == 0 || ry == 0) {
    path.LineTo(x1, y1);
    path.LineTo(x2, y2);
    return;
  }
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  // Radii too small to span the end points are enlarged until they just do: a chord of 10 with
  // radii 3 gives lambda 25/9 and radii 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double den = rx * rx * yp * yp + ry * ry * xp * xp;
  // The end points coincide here, so no centre can be found and nothing is added.
  if (den == 0) return;
  // After the enlargement the numerator can fall slightly below 0 through rounding; the clamp
  // keeps the root real.
  double coef = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp) / den));
  // Two centres fit the same end points and radii; the sign picks the one that matches the flags.
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * rx * yp / ry, cyp = -coef * ry * xp / rx;
  const double cx = c * cxp - s * cyp + (x1 + x2) / 2, cy = s * cxp + c * cyp + (y1 + y2) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    const double n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    double cosv = n > 0 ? (ux * vx + uy * vy) / n : 1;
    cosv = std::clamp(cosv, -1.0, 1.0);
    const double a = std::acos(cosv);
    return ux * vy - uy * vx < 0 ? -a : a;
  };
  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const double theta1 = angle(1, 0, ux, uy);
  double dtheta = angle(ux, uy, vx, vy);
  // The angle between the vectors is the short way round; a turn of -90 degrees with sweep set
  // becomes 270.
  if (sweep && dtheta < 0) dtheta += 2 * kPi;
  else if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
  path.LineTo(x1, y1);
  if (std::fabs(dtheta) < 1e-10) {
    path.LineTo(x2, y2);
    return;
  }
  double remaining = dtheta, start = theta1;
  for (int piece = 0; piece < 4 && remaining != 0; ++piece) {
    double seg = remaining;
    // The margin of 0.01 avoids a sliver after a quarter turn: 200 degrees gives 90, 90 and 20,
    // but 90.3 stays one piece. It also keeps sh away from 0 in later pieces.
    if (piece < 3 && std::fabs(remaining) > kPi / 2 + 0.01) seg = remaining > 0 ? kPi / 2 : -kPi / 2;
    const double h = seg / 2, ch = std::cos(h), sh = std::sin(h);
    // Control points for an arc symmetric about the x axis of the unit circle; a quarter turn
    // gives about 1.0976 and 0.3166.
    const double kx = (4 - ch) / 3, ky = (1 - ch) * (3 - ch) / (3 * sh);
    const double mid = start + h;
    auto place = [&](double px, double py, double& ox, double& oy) {
      // Piece frame (symmetric about the mid-angle) to the unit circle, then
      // scaled, rotated and moved to the centre.
      const double cm = std::cos(mid), sm = std::sin(mid);
      const double ex = rx * (px * cm - py * sm), ey = ry * (px * sm + py * cm);
      ox = cx + c * ex - s * ey;
      oy = cy + s * ex + c * ey;
    };
    double ax, ay, bx, by, ex, ey;
    place(kx, -ky, ax, ay);
    place(kx, ky, bx, by);
    place(ch, sh, ex, ey);
    remaining -= seg;
    start += seg;
    // The last piece ends exactly on the given point, so rounding leaves no gap before the next
    // arc.
    if (remaining == 0 || piece == 3) ex = x2, ey = y2;
    path.CurveTo(ax, ay, bx, by, ex, ey);
  }
}

double CloudIntensity(const Markup& annot) {
  SDF::Obj* be = annot.GetSDFObj()->FindObj("BE");
  be = be ? be->Resolve() : nullptr;
  if (!be || !be->IsDict()) return -1;
  SDF::Obj* i = be->FindObj("I");
  i = i ? i->Resolve() : nullptr;
  return i && i->IsNumber() && std::isfinite(i->GetNumber()) ? std::fabs(i->GetNumber()) : -1;
}

void AddCloudyPolygon(PathData& path, const std::vector<Common::Point>& p, double intensity) {
  const size_t n = p.size();
  if (n < 3) return;
  double s = intensity < 0 ? 13.0 : 6.5 * intensity;
  // Below 0.2 the outline is drawn straight, which also keeps a step of 0 out of the division
  // below.
  if (intensity >= 0 && intensity < 0.2) {
    path.MoveTo(p[0].x, p[0].y);
    for (size_t i = 1; i < n; ++i) path.LineTo(p[i].x, p[i].y);
    return;
  }
  // Bound the number of arcs: a very long outline takes longer steps.
  double perimeter = 0, orient = 0;
  for (size_t i = 1; i < n; ++i) {
    perimeter += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    orient += (p[i].x - p[i - 1].x) * (p[i].y + p[i - 1].y);
  }
  if (!std::isfinite(perimeter)) return;
  if (perimeter / s > kMaxCloudArcs) s = perimeter / kMaxCloudArcs;
  // The sum is negative for a counterclockwise outline with y upward. Setting sweep then makes the
  // arcs bulge outward, and o makes e negative at outward corners for either direction.
  const double o = orient >= 0 ? 1 : -1;
  const bool sweep = orient < 0;
  double prev_x = p[n - 1].x - p[n - 2].x, prev_y = p[n - 1].y - p[n - 2].y;
  double prev_a = s, prev_angle = 0, first_a = s, prev_tx = 0, prev_ty = 0;
  double qx = p[0].x, qy = p[0].y, cur_x = 0, cur_y = 0;
  bool started = false, closing_large = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const double len = std::hypot(dx, dy);
    // Edges this short are skipped without updating the prev values, so the next corner is formed
    // with the last edge kept.
    if (!(len > kMinEdge)) continue;
    // Steps are stretched to fill the edge: a length of 100 with s 13 gives 7 steps of about
    // 14.29. An edge shorter than s is a single step.
    const double k = std::max(1.0, std::floor(len / s));
    const double a = len / k;
    const double tx = dx * a / len, ty = dy * a / len;
    const double rc = (prev_a + a) / 4;
    const double e = o * (prev_x * dy - prev_y * dx);
    const double edge_angle = std::fmod(std::atan2(dy, dx) + 2 * kPi, 2 * kPi);
    const int steps = static_cast<int>(k);
    if (!started) {
      started = true;
      // The outline starts half a step into the first usable edge, leaving that edge's first
      // corner to the closing arc.
      qx = p[i].x + tx / 2, qy = p[i].y + ty / 2;
      path.MoveTo(qx, qy);
      closing_large = e < 0;
      first_a = a;
      cur_x = qx, cur_y = qy;
      for (int j = 1; j < steps; ++j) {
        const double nx = qx + j * tx, ny = qy + j * ty;
        ComputeArcSegments(path, false, sweep, cur_x, cur_y, a / 2, a / 2, edge_angle, nx, ny);
        cur_x = nx, cur_y = ny;
      }
    } else {
      // The first arc of a later edge spans the corner, from half a step before it to half a step
      // after. It takes the large arc at outward corners, with the mean of the two edges' radii.
      cur_x = p[i].x - prev_tx / 2, cur_y = p[i].y - prev_ty / 2;
      for (int j = 0; j < steps; ++j) {
        const double nx = p[i].x + (j + 0.5) * tx, ny = p[i].y + (j + 0.5) * ty;
        if (j == 0)
          ComputeArcSegments(path, e < 0, sweep, cur_x, cur_y, rc, rc, prev_angle, nx, ny);
        else
          ComputeArcSegments(path, false, sweep, cur_x, cur_y, a / 2, a / 2, edge_angle, nx, ny);
        cur_x = nx, cur_y = ny;
      }
    }
    prev_x = dx, prev_y = dy, prev_a = a, prev_angle = edge_angle, prev_tx = tx, prev_ty = ty;
  }
  if (!started) {
    path.MoveTo(p[0].x, p[0].y);
    return;
  }
  const double r = (prev_a + first_a) / 4;
  // Closes the outline across the starting corner, back to the point of the first MoveTo.
  ComputeArcSegments(path, closing_large, sweep, cur_x, cur_y, r, r, prev_angle, qx, qy);
}

void AddCloudyRectangle(PathData& path, const Common::Rect& r0, double intensity) {
  Common::Rect r = r0;
  r.Normalize();
  // Normalizing fixes the corner order as counterclockwise, and the first corner is repeated to
  // close the outline.
  AddCloudyPolygon(path, {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}, {r.x1, r.y1}}, intensity);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
