/*
 * Turns drawing calls into a list of shape records and one shared vertex list, with points already
 * passed through the top of the transform stack. The last record is the one being built: the first
 * segment after a move or state change opens its path, and EndOpenPath finishes it and adds the
 * next record. State setters therefore end the open path before they write. ReplayUntilPath feeds
 * the calls from stored elements and pauses once a path is left open.
 */
#include "Layout/FlowOutput/BoundingPolyFinder.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Common/Geometry/BezierArc.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

constexpr double kPi = 3.14159265358979323846;

Int32 Round(double v) {
  const double r = std::nearbyint(v);
  // The negated test catches NaN as well as values at or below the Int32 minimum; NaN becomes 0
  // and the others the minimum.
  if (!(r > -2147483648.0)) return r != r ? 0 : -0x7FFFFFFF - 1;
  return r > 2147483647.0 ? 0x7FFFFFFF : static_cast<Int32>(r);
}

Int32 Add(Int32 a, Int32 b) { return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b)); }

}  // namespace

BoundingPolyFinder::BoundingPolyFinder(ElementListView source) : m_source(source) { m_shapes.push_back(Shape{}); }

BoundingPolyFinder::~BoundingPolyFinder() = default;

void BoundingPolyFinder::TransformPoint(double& x, double& y) const noexcept {
  if (m_transforms.Entries().empty()) return;
  const Common::Matrix2D& m = m_transforms.Entries().back().matrix;
  const double nx = m.m_a * x + m.m_c * y + m.m_h;
  const double ny = m.m_b * x + m.m_d * y + m.m_v;
  x = nx;
  y = ny;
}

void BoundingPolyFinder::TransformPoint(Int32& x, Int32& y) const noexcept {
  double dx = x, dy = y;
  TransformPoint(dx, dy);
  x = Round(dx);
  y = Round(dy);
}

// Maps all four corners, since a turned rectangle may have its extremes at any of them. A quarter
// turn taking (x, y) to (-y, x) makes {0, 0, 10, 20} into {-20, 0, 20, 10}.
IntRect BoundingPolyFinder::TransformRect(const IntRect& r) const noexcept {
  if (m_transforms.Entries().empty()) return r;
  const Int32 right = static_cast<Int32>(std::min<Int64>(r.Right(), 0x7FFFFFFF));
  const Int32 bottom = static_cast<Int32>(std::min<Int64>(r.Bottom(), 0x7FFFFFFF));
  Int32 xs[4] = {r.x, right, r.x, right}, ys[4] = {r.y, r.y, bottom, bottom};
  Int64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (int i = 0; i < 4; ++i) {
    TransformPoint(xs[i], ys[i]);
    x0 = std::min<Int64>(x0, xs[i]), x1 = std::max<Int64>(x1, xs[i]);
    y0 = std::min<Int64>(y0, ys[i]), y1 = std::max<Int64>(y1, ys[i]);
  }
  return IntRect{static_cast<Int32>(x0), static_cast<Int32>(y0), static_cast<Int32>(std::min<Int64>(x1 - x0, 0x7FFFFFFF)),
                 static_cast<Int32>(std::min<Int64>(y1 - y0, 0x7FFFFFFF))};
}

void BoundingPolyFinder::BeginPolygon() {
  // The shape records of one replay are bounded like every growable
  // buffer of the library; the records already kept stay.
  constexpr std::size_t kMaxShapes = 89478400;
  if (m_shapes.size() >= kMaxShapes)
    throw Common::BadAllocException("new_size is over the maximum capacity of AlignedBuffer.", 0,
                                    "Layout/FlowOutput/BoundingPolyFinder", "BeginPolygon", "Bad Allocation",
                                    Common::Exception::Code(0));
  if (m_shapes.empty()) {
    m_shapes.push_back(Shape{});
    return;
  }
  // The new record starts as a copy, so line width, join and the stroke and fill flags carry on
  // until a setter changes them.
  const Shape copy = m_shapes.back();
  m_shapes.push_back(copy);
}

void BoundingPolyFinder::Append(double x, double y, UInt8 cmd) {
  // Only commands from kMoveTo to 14 have their point transformed; others are stored as given.
  if (cmd >= kMoveTo && cmd <= 14) TransformPoint(x, y);
  m_vertices.push_back(Vertex{x, y, cmd});
}

// Expects a point that is already transformed. A box from 10 to 15 met by 20 becomes x = 10, w =
// 10; met by 4 it becomes x = 4, w = 11. The far edge is formed in Int64, as x + w may pass the
// Int32 range.
void BoundingPolyFinder::GrowBox(double px, double py) {
  Shape& s = Current();
  const Int64 x = Round(px), y = Round(py);
  const Int64 nx = std::min<Int64>(s.x, x), ny = std::min<Int64>(s.y, y);
  const Int64 nw = std::max<Int64>(Int64{s.x} + s.w, x) - nx;
  const Int64 nh = std::max<Int64>(Int64{s.y} + s.h, y) - ny;
  s.x = static_cast<Int32>(nx), s.y = static_cast<Int32>(ny);
  s.w = static_cast<Int32>(std::min<Int64>(nw, 0x7FFFFFFF)), s.h = static_cast<Int32>(std::min<Int64>(nh, 0x7FFFFFFF));
}

void BoundingPolyFinder::BeginPath() {
  // A stop vertex parts this path from the one before, and first_vertex is taken after it so that
  // it points at the move.
  if (!m_vertices.empty() && m_vertices.back().cmd != kStop) m_vertices.push_back(Vertex{0, 0, kStop});
  Shape& s = Current();
  s.first_vertex = static_cast<UInt32>(m_vertices.size());
  Int32 x = m_x, y = m_y;
  TransformPoint(x, y);
  // The box starts with no size at the transformed current point, so callers must open the path
  // before they move that point.
  s.x = x, s.y = y, s.w = 0, s.h = 0;
  Append(m_x, m_y, kMoveTo);
  m_path_open = true;
}

void BoundingPolyFinder::EndOpenPath() {
  if (!m_path_open) return;
  Shape& s = Current();
  const Int32 lx = m_vertices.empty() ? 0 : Round(m_vertices.back().x);
  const Int32 ly = m_vertices.empty() ? 0 : Round(m_vertices.back().y);
  // Only when both coordinates differ is the path brought back to its box
  // position (the box position is already transformed).
  if (lx != s.x && ly != s.y) m_vertices.push_back(Vertex{double(s.x), double(s.y), kMoveTo});
  // The end mark is added only after a real vertex, so no path gets two in a row.
  if (!m_vertices.empty() && m_vertices.back().cmd >= kMoveTo && m_vertices.back().cmd <= 14) {
    m_vertices.push_back(Vertex{0, 0, kEndClosed});
  }
  // From here on the finished record is left alone; what a setter writes next goes to the new one.
  BeginPolygon();
  m_path_open = false;
}

void BoundingPolyFinder::MoveRelative(Int32 dx, Int32 dy) {
  EndOpenPath();
  m_x = Add(m_x, dx);
  m_y = Add(m_y, dy);
  Int32 x = m_x, y = m_y;
  TransformPoint(x, y);
  // Places the next path's box ahead of time; BeginPath sets it again from the same point if the
  // transform has not changed.
  Current().x = x;
  Current().y = y;
}

void BoundingPolyFinder::LineRelative(Int32 dx, Int32 dy) {
  if (!m_path_open) BeginPath();
  m_x = Add(m_x, dx);
  m_y = Add(m_y, dy);
  Append(m_x, m_y, kLineTo);
  // Reads the point back from the list because Append has transformed it there.
  GrowBox(m_vertices.back().x, m_vertices.back().y);
}

void BoundingPolyFinder::CurveRelative(const CurveRecord& c) {
  if (!m_path_open) BeginPath();
  const double x = m_x, y = m_y;
  Append(x + c.c1x, y + c.c1y, kCubicControl);
  Append(x + c.c2x, y + c.c2y, kCubicControl);
  Append(x + c.ex, y + c.ey, kCubicControl);
  m_x = Add(m_x, c.ex);
  m_y = Add(m_y, c.ey);
}

void BoundingPolyFinder::QuadCurveRelative(const QuadCurveRecord& c) {
  if (!m_path_open) BeginPath();
  const double x = m_x, y = m_y;
  Append(x + c.cx, y + c.cy, kQuadControl);
  Append(x + c.ex, y + c.ey, kQuadControl);
  m_x = Add(m_x, c.ex);
  m_y = Add(m_y, c.ey);
}

void BoundingPolyFinder::ArcRelative(const ArcRecord& a) {
  if (!m_path_open) BeginPath();
  const double x0 = m_x, y0 = m_y;
  const double x2 = x0 + a.dx, y2 = y0 + a.dy;
  // Type 1 is small with sweep, 2 small without, 3 large with sweep, and other values are large
  // without.
  const bool large = a.arc_type != 1 && a.arc_type != 2;
  const bool sweep = a.arc_type == 1 || a.arc_type == 3;
  if (a.rx != 0 && a.ry != 0 && (a.dx != 0 || a.dy != 0)) {
    AGG::EllipticalArc arc;
    arc.Init(x0, y0, std::fabs(double(a.rx)), std::fabs(double(a.ry)), a.rotation * kPi / 180.0, large, sweep, x2,
             y2);
    const double* v = arc.Vertices();
    // The first pair is the start point; the rest are cubic segments.
    for (UInt32 i = 2; i + 1 < arc.VertexCount(); i += 2) Append(v[i], v[i + 1], kCubicControl);
  }
  m_x = Add(m_x, a.dx);
  m_y = Add(m_y, a.dy);
  // Ends the arc on the exact end point, and stands for the whole arc when a radius is zero or the
  // end is the start.
  Append(m_x, m_y, kLineTo);
}

void BoundingPolyFinder::SetLineWidth(Int32 width) {
  EndOpenPath();
  Current().line_width = width;
}

void BoundingPolyFinder::SetStrokeColor(UInt32 argb) {
  EndOpenPath();
  // True when the alpha byte is not 0: 0x00FF0000 does not stroke, 0x01000000 does.
  Current().stroked = argb > 0xFFFFFF;
}

void BoundingPolyFinder::SetFillColor(UInt32 argb) {
  EndOpenPath();
  Current().filled = argb > 0xFFFFFF;
}

void BoundingPolyFinder::SetLineJoin(Int32 join) {
  EndOpenPath();
  Current().line_join = join;
}

void BoundingPolyFinder::AddBox(Int32 x, Int32 y, Int32 w, Int32 h) {
  // Skipped only when neither extent is positive; a box of 10 by 0 is still recorded.
  if (w <= 0 && h <= 0) return;
  EndOpenPath();
  BeginPath();
  const double X = double(x) + m_x, Y = double(y) + m_y;
  // The shape's box is the box of the transformed corners; a negative
  // extent is turned round first so that the box never has one, with or
  // without a transform.
  auto extent = [](Int32 v) { return static_cast<Int32>(std::min<Int64>(v < 0 ? -Int64{v} : v, 0x7FFFFFFF)); };
  // A width of -5 at X = 20 becomes a left edge of 15 and an extent of 5.
  const IntRect corners{Round(w < 0 ? X + w : X), Round(h < 0 ? Y + h : Y), extent(w), extent(h)};
  const IntRect box = TransformRect(corners);
  Shape& s = Current();
  // Replaces the empty box that BeginPath has just set, so this must come after it.
  s.x = box.x, s.y = box.y, s.w = box.width, s.h = box.height;
  s.filled = true;
  // The corners are passed untransformed, because Append applies the transform itself; passing the
  // mapped box would apply it twice.
  Append(X, Y, kMoveTo);
  Append(X + w, Y, kLineTo);
  Append(X + w, Y + h, kLineTo);
  Append(X, Y + h, kLineTo);
  Append(X, Y, kLineTo);
  EndOpenPath();
}

void BoundingPolyFinder::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  if (kind == 1) AddBox(x, y, w, h);
}

void BoundingPolyFinder::OnImage(const ImageRecord& image) {
  const double w = image.width, h = image.height, r = image.rotation;
  if (r == 0) {
    AddBox(0, 0, image.width, image.height);
    return;
  }
  // Wraps the degrees by whole turns before converting: 270 becomes -90, that is -pi/2.
  const double t = (std::fmod(r / 360.0 + 0.5, 1.0) - 0.5) * 2 * kPi;
  const double c = std::cos(t), s = std::sin(t), e = w / 2, f = h / 2;
  // l and m are half the width and height of the turned image's box about its unturned centre (e,
  // f). An image of 100 by 40 at 90 degrees has l = 20 and m = 50, so the box is x 30 to 70 and y
  // -30 to 70.
  const double l = std::max(std::fabs(e * c + f * s), std::fabs(e * c - f * s));
  const double m = std::max(std::fabs(e * s - f * c), std::fabs(e * s + f * c));
  const Int32 x0 = Round(e - l), x1 = Round(e + l), y0 = Round(f - m), y1 = Round(f + m);
  AddBox(x0, y0, x1 - x0, y1 - y0);
}

void BoundingPolyFinder::BeginTransform(TextView name, const double (&matrix)[6]) {
  // The current point is the fixed origin of the matrix, so a pure rotation turns content about
  // it.
  m_transforms.PushTransform(std::string(name.data == nullptr ? "" : name.data, name.length),
                             Common::Matrix2D(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]),
                             m_x, m_y);
}

void BoundingPolyFinder::EndTransform(TextView) {
  // Drops the top entry whatever the name, and an end without a begin does nothing.
  if (!m_transforms.Entries().empty()) m_transforms.Entries().pop_back();
}

// Answers the elements still to be replayed, so a caller can take up the path and call again with
// the rest. A box opens and closes its path within one element and does not stop the loop; a path
// already open on entry returns the list unchanged.
ElementListView BoundingPolyFinder::ReplayUntilPath(ElementListView list) {
  const auto* e = reinterpret_cast<const uStreamContent*>(list.elements);
  UInt32 i = 0;
  while (i < list.count && !m_path_open) {
    const UInt32 n = DispatchElement(e + i, *this);
    // A count of 0 would leave i where it is and loop for ever.
    if (n == 0) break;
    i += n;
  }
  // An element may report more entries than the list has left; without the cut, the remaining
  // count would wrap below zero.
  i = std::min(i, list.count);
  return ElementListView{list.elements != nullptr ? list.elements + i : nullptr, list.count - i};
}

}  // namespace Layout
}  // namespace zel
