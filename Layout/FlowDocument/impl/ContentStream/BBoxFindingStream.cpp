/*
 * Measures content by following a pen, kept in untransformed coordinates, and growing m_bb with
 * the points each operation reaches. An operation first anchors the box through StartIfNeeded,
 * then passes its points through AddPoint or AddRect, which map them by the top transform before
 * AddMappedPoint widens the box. m_bb is therefore in outer coordinates while m_x and m_y are not.
 */
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
Int64 RoundEven(double v) noexcept { return static_cast<Int64>(std::nearbyint(v)); }

struct ArcExtent {
  double min_x, min_y, max_x, max_y;
};

void Include(ArcExtent& e, double x, double y) noexcept {
  e.min_x = std::min(e.min_x, x);
  e.max_x = std::max(e.max_x, x);
  e.min_y = std::min(e.min_y, y);
  e.max_y = std::max(e.max_y, y);
}

// The box of an elliptical arc from (x0, y0) by (dx, dy): end points and
// the axis-parallel tangent points on the swept part (endpoint-to-centre
// conversion with out-of-range radii scaled up).
ArcExtent ArcBox(double x0, double y0, const ArcRecord& arc) noexcept {
  const double x1 = x0 + arc.dx, y1 = y0 + arc.dy;
  ArcExtent e{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  double rx = std::fabs(double(arc.rx)), ry = std::fabs(double(arc.ry));
  // With a zero radius or no displacement there is no ellipse to solve for, and the divisions
  // below would fail; the box of the end points stands.
  if (rx == 0 || ry == 0 || (arc.dx == 0 && arc.dy == 0)) return e;
  // Types 1 and 2 take the short arc, 1 and 3 sweep towards growing angles. Type 3 is thus long
  // and growing, and a value outside 1 to 3 long and falling.
  const bool large = !(arc.arc_type == 1 || arc.arc_type == 2);
  const bool sweep = arc.arc_type == 1 || arc.arc_type == 3;
  const double phi = arc.rotation;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double hx = (x0 - x1) / 2, hy = (y0 - y1) / 2;
  const double x1p = cp * hx + sp * hy, y1p = -sp * hx + cp * hy;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Above 1 the radii cannot span the end points. Radii of 5 over a chord of 20 give lambda 4, so
  // both are doubled to 10 and the arc becomes a half circle.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After scaling, num is about zero and rounding may leave it just below, where the square root
  // would be NaN.
  if (num < 0) num = 0;
  double coef = den == 0 ? 0 : std::sqrt(num / den);
  if (large == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
  const double cx = cp * cxp - sp * cyp + (x0 + x1) / 2;
  const double cy = sp * cxp + cp * cyp + (y0 + y1) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  const double two_pi = 2 * std::numbers::pi;
  // atan2 answers the shorter turn; a full turn is added or taken off so that dt has the sign of
  // the sweep.
  if (!sweep && dt > 0) dt -= two_pi;
  if (sweep && dt < 0) dt += two_pi;
  // Parameters where dx/dt = 0 and dy/dt = 0.
  const double tx = std::atan2(-ry * sp, rx * cp);
  const double ty = std::atan2(ry * cp, rx * sp);
  // Tangent points come in opposite pairs, hence the second one half a turn on.
  const double candidates[4] = {tx, tx + std::numbers::pi, ty, ty + std::numbers::pi};
  for (double t : candidates) {
    // Is t within the swept interval [t1, t1 + dt] (mod 2 pi)?
    double rel = std::fmod(t - t1, two_pi);
    // The offset from t1 is brought to the side dt points to and then compared. On a circle swept
    // from 0 to pi, the candidates 0, pi/2 and pi count and 3pi/2 is skipped.
    if (dt >= 0) {
      if (rel < 0) rel += two_pi;
      if (rel > dt) continue;
    } else {
      if (rel > 0) rel -= two_pi;
      if (rel < dt) continue;
    }
    const double px = cx + rx * std::cos(t) * cp - ry * std::sin(t) * sp;
    const double py = cy + rx * std::cos(t) * sp + ry * std::sin(t) * cp;
    Include(e, px, py);
  }
  return e;
}

}  // namespace

BBoxFindingStream::~BBoxFindingStream() = default;

namespace {

// A point through the top transform in 64 bits, rounded half to even.
void MapPoint(const TransformStack& transforms, Int64& x, Int64& y) noexcept {
  if (transforms.Entries().empty()) return;
  double fx = double(x), fy = double(y);
  transforms.Entries().back().matrix.Mult(fx, fy);
  x = RoundEven(fx);
  y = RoundEven(fy);
}

Int32 Clamp32(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF)); }

}  // namespace

void BBoxFindingStream::TransformPoint(Int32& x, Int32& y) const noexcept {
  Int64 px = x, py = y;
  MapPoint(m_transforms, px, py);
  x = Clamp32(px);
  y = Clamp32(py);
}

BBoxFindingStream::Box BBoxFindingStream::TransformRect(const Box& r) const noexcept {
  if (m_transforms.Entries().empty()) return r;
  const Int64 xs[4] = {r.x, Int64{r.x} + r.w, r.x, Int64{r.x} + r.w};
  const Int64 ys[4] = {r.y, r.y, Int64{r.y} + r.h, Int64{r.y} + r.h};
  Int64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  // All four corners are needed, since a turn changes which one is extreme: a 10 by 4 box at the
  // origin, under (x, y) to (-y, x), becomes x -4, y 0, 4 wide and 10 high.
  for (int i = 0; i < 4; ++i) {
    Int64 x = xs[i], y = ys[i];
    MapPoint(m_transforms, x, y);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return Box{Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0)};
}

void BBoxFindingStream::FirstMove() {
  if (m_bb.w != 0 || m_bb.h != 0) {
    throw LayoutAssertException("(((m_bb.Size() == 0).All()))", __LINE__,
                                "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream", "FirstMove",
                                "((m_bb.Size() == 0).All())");
  }
  // The box starts as a point at the mapped pen. Left at its default it would take in the origin
  // even when nothing is drawn there.
  Int32 x = m_x, y = m_y;
  TransformPoint(x, y);
  m_bb.x = x;
  m_bb.y = y;
  m_started = true;
  m_start_x = m_x;
  m_start_y = m_y;
}

// Joins one point to the box, with the far edges summed in 64 bits. A box at (10, 10) sized 5 by 5
// joined with (8, 20) becomes (8, 10) sized 7 by 10.
void BBoxFindingStream::AddMappedPoint(Int64 px, Int64 py) {
  const Int64 nx = std::min<Int64>(m_bb.x, px);
  const Int64 ny = std::min<Int64>(m_bb.y, py);
  const Int64 right = std::max<Int64>(Int64{m_bb.x} + m_bb.w, px);
  const Int64 bottom = std::max<Int64>(Int64{m_bb.y} + m_bb.h, py);
  m_bb.x = static_cast<Int32>(nx);
  m_bb.y = static_cast<Int32>(ny);
  m_bb.w = static_cast<Int32>(right - nx);
  m_bb.h = static_cast<Int32>(bottom - ny);
}

void BBoxFindingStream::AddPoint(Int64 x, Int64 y) {
  Int32 px = Clamp32(x), py = Clamp32(y);
  TransformPoint(px, py);
  AddMappedPoint(px, py);
}

// Two opposite corners are enough, because TransformRect answers an axis-parallel box; a negative
// size also works, as each corner is joined by minimum and maximum.
void BBoxFindingStream::AddRect(Int64 x, Int64 y, Int64 w, Int64 h) {
  const Box r = TransformRect(Box{Clamp32(x), Clamp32(y), Clamp32(w), Clamp32(h)});
  AddMappedPoint(r.x, r.y);
  AddMappedPoint(Int64{r.x} + r.w, Int64{r.y} + r.h);
}

// A move alone neither anchors nor widens the box; it counts once something is drawn from the new
// position.
void BBoxFindingStream::MoveRelative(Int32 dx, Int32 dy) {
  m_x += dx;
  m_y += dy;
}

void BBoxFindingStream::LineRelative(Int32 dx, Int32 dy) {
  StartIfNeeded();
  // The start point is added too, since moves may have taken the pen outside the box.
  AddPoint(m_x, m_y);
  m_x += dx;
  m_y += dy;
  AddPoint(m_x, m_y);
}

void BBoxFindingStream::CurveRelative(const CurveRecord& c) {
  StartIfNeeded();
  AddPoint(m_x, m_y);
  // The mean of the two control offsets stands for the curve's bulge: (0, 30) and (40, 30) add the
  // point (20, 30) from the pen.
  AddPoint(Int64{m_x} + (Int64{c.c1x} + c.c2x) / 2, Int64{m_y} + (Int64{c.c1y} + c.c2y) / 2);
  m_x += c.ex;
  m_y += c.ey;
  AddPoint(m_x, m_y);
}

void BBoxFindingStream::QuadCurveRelative(const QuadCurveRecord& c) {
  StartIfNeeded();
  AddPoint(m_x, m_y);
  // A quadratic curve lies within the triangle of its end points and control point, so adding the
  // control point covers it, perhaps with room to spare.
  AddPoint(Int64{m_x} + c.cx, Int64{m_y} + c.cy);
  m_x += c.ex;
  m_y += c.ey;
  AddPoint(m_x, m_y);
}

void BBoxFindingStream::ArcRelative(const ArcRecord& arc) {
  StartIfNeeded();
  ArcExtent e = ArcBox(m_x, m_y, arc);
  // Trigonometric noise around whole values must not widen the box.
  for (double* v : {&e.min_x, &e.min_y, &e.max_x, &e.max_y}) {
    if (std::fabs(*v - std::nearbyint(*v)) < 1e-9) *v = std::nearbyint(*v);
  }
  // Fractions widen the box outwards: 3.2 becomes 3 as a lower edge and 4 as an upper one. Just
  // under a half is added above, so a whole upper edge stays put.
  Int64 lx = RoundEven(e.min_x - 0.5), ly = RoundEven(e.min_y - 0.5);
  Int64 hx = RoundEven(e.max_x + 0.499999999999999), hy = RoundEven(e.max_y + 0.499999999999999);
  lx = std::min<Int64>(lx, m_x);
  ly = std::min<Int64>(ly, m_y);
  hx = std::max<Int64>(hx, m_x);
  hy = std::max<Int64>(hy, m_y);
  AddRect(lx, ly, hx - lx, hy - ly);
  m_x += arc.dx;
  m_y += arc.dy;
}

// The pen goes to the rectangle before the box is anchored and back afterwards. A first rectangle
// at (100, 100) thus gives a box starting there, not one stretched from the pen.
void BBoxFindingStream::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  m_x += x;
  m_y += y;
  StartIfNeeded();
  AddRect(m_x, m_y, w, h);
  m_x -= x;
  m_y -= y;
}

void BBoxFindingStream::SetTextState(const TextStateRecord& state) { m_text_scale = state.horizontal_stretch; }

void BBoxFindingStream::ShowGlyphs(const GlyphRunView& run) {
  StartIfNeeded();
  AddPoint(m_x, m_y);
  const GlyphEntry* glyphs = static_cast<const GlyphEntry*>(run.glyphs);
  for (UInt32 i = 0; i < run.count; ++i) {
    // Each offset is taken from the pen, not from the previous glyph, and the stretch applies
    // across only. The pen itself does not move.
    AddPoint(Int64{m_x} + RoundEven(glyphs[i].x * m_text_scale), Int64{m_y} + glyphs[i].y);
  }
}

void BBoxFindingStream::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  if (kind == 1 || kind == 2 || (kind == 8 && m_include_kind_8)) {
    Rect(x, y, w, h);
  } else {
    // Other kinds add no area, but still anchor the box at the pen if it has not started.
    StartIfNeeded();
  }
}

void BBoxFindingStream::OnImage(const ImageRecord& image) {
  StartIfNeeded();
  // Tile counts may be negative, so their size alone is used: width 100 with -3 tiles covers 300.
  // The 64-bit product is clamped in AddRect.
  AddRect(m_x, m_y, Int64{image.width} * std::abs(Int64{image.tiles_x}),
          Int64{image.height} * std::abs(Int64{image.tiles_y}));
}

void BBoxFindingStream::BeginTransform(TextView name, const double (&m)[6]) {
  // The matrix about the current point, applied before the enclosing one.
  m_transforms.PushTransform(std::string(name.data == nullptr ? "" : name.data, name.length),
                             Common::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]), m_x, m_y);
}

void BBoxFindingStream::EndTransform(TextView) {
  // The name is not compared: the innermost transform closes, and a call with none open does
  // nothing.
  if (!m_transforms.Entries().empty()) m_transforms.Entries().pop_back();
}

}  // namespace Layout
}  // namespace zel
