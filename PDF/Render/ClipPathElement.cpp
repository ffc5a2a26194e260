#include "PDF/Render/ClipPathElement.h"

#include <algorithm>
#include <cmath>

#include "PDF/Element.h"
#include "Common/Geometry/Curves.h"
#include "PDF/Render/NoOpPathHinter.h"
#include "PDF/Render/PageRenderContext.h"

namespace zel {
namespace PDF {

namespace {

// Walks a path: calls visit(kind, points) for every segment with its
// device points, kind 1 move, 2 line, 3 cubic (control, control, end),
// 4 quadratic (control, end), 6 close.
template <class Visit>
void WalkPath(const PathIterator& path, const Common::Matrix2D& m, Visit visit) {
  const Byte* ops = path.ops;
  const double* pts = path.points;
  const UInt32 nops = ops ? path.op_count : 0;
  const UInt32 npts = pts ? path.point_count : 0;
  UInt32 p = 0;
  const auto take = [&](UInt32 n, Common::Point* out) {
    if (npts < p || npts - p < 2 * n) return false;
    for (UInt32 i = 0; i < n; ++i) {
      out[i] = m.Mult(Common::Point{pts[p], pts[p + 1]});
      p += 2;
    }
    return true;
  };
  Common::Point q[4];
  for (UInt32 i = 0; i < nops; ++i) {
    switch (ops[i]) {
      case 0:
        break;
      case 1:
        if (!take(1, q)) return;
        visit(1, q);
        break;
      case 2:
        if (!take(1, q)) return;
        visit(2, q);
        break;
      case 3:
        if (!take(3, q)) return;
        visit(3, q);
        break;
      case 4:
        if (!take(2, q)) return;
        visit(4, q);
        break;
      case 5: {
        if (npts < p || npts - p < 4) return;
        const double x = pts[p], y = pts[p + 1], w = pts[p + 2], h = pts[p + 3];
        p += 4;
        Common::Point c[4] = {m.Mult(Common::Point{x, y}), m.Mult(Common::Point{x + w, y}),
                              m.Mult(Common::Point{x + w, y + h}), m.Mult(Common::Point{x, y + h})};
        visit(1, &c[0]);
        visit(2, &c[1]);
        visit(2, &c[2]);
        visit(2, &c[3]);
        visit(6, nullptr);
        break;
      }
      case 6:
        visit(6, nullptr);
        break;
      case 7:
        if (npts < p || npts - p < 2) return;
        p += 2;
        break;
      default:
        return;
    }
  }
}

// Whether every point the vertex source below reads from `path` maps
// through m to at least a pixel inside the converter's clip box. Flattened
// curves stay within their control points, so the contour's segments then
// never meet the box's edges. Gives up at the first point outside; a NaN
// is never inside.
bool PathWellInsideClip(const AGG::ScanlineRasterizer& ras, const PathIterator& path, const Common::Matrix2D& m) {
  const auto& clip = ras.Clipper();
  const double x1 = clip.ClipX1() + 1, y1 = clip.ClipY1() + 1, x2 = clip.ClipX2() - 1, y2 = clip.ClipY2() - 1;
  const auto inside = [&](double x, double y) {
    m.Mult(x, y);
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
  };
  const Byte* ops = path.ops;
  const double* pts = path.points;
  const UInt32 nops = ops ? path.op_count : 0;
  const UInt32 npts = pts ? path.point_count / 2 : 0;
  UInt32 p = 0;
  // A curve before any point starts at the device origin (the curve stage's
  // last point after its reset).
  bool any_point = false;
  const auto origin_inside = [&] { return 0 >= x1 && 0 <= x2 && 0 >= y1 && 0 <= y2; };
  for (UInt32 i = 0; i < nops; ++i) {
    UInt32 n = 0;
    switch (ops[i]) {
      case 1:
      case 2:
        n = 1;
        any_point = true;
        break;
      case 7: n = 1; break;
      case 3:
      case 4:
        if (!any_point && !origin_inside()) return false;
        any_point = true;
        n = ops[i] == 3 ? 3 : 2;
        break;
      case 5: {
        if (npts - p < 2) return true;
        const double x = pts[2 * p], y = pts[2 * p + 1], w = pts[2 * p + 2], h = pts[2 * p + 3];
        if (!inside(x, y) || !inside(x + w, y) || !inside(x + w, y + h) || !inside(x, y + h)) return false;
        any_point = true;
        p += 2;
        continue;
      }
      case 6: continue;
      default: return true;  // the source stops here
    }
    if (npts - p < n) return true;
    for (UInt32 k = 0; k < n; ++k, ++p)
      if (!inside(pts[2 * p], pts[2 * p + 1])) return false;
  }
  return true;
}

}  // namespace

void AddPathFromIterator(AGG::ScanlineRasterizer& ras, const PathIterator& path, const Common::Matrix2D& m) {
  if (ras.Sorted()) ras.Reset();
  // A shape wholly inside the clip box skips the clipper's tests. Only from
  // a fresh contour state: an open contour's closing or continuing segment
  // would start from a point this path does not hold.
  struct InsideScope {
    AGG::ScanlineRasterizer& ras;
    bool on;
    ~InsideScope() {
      if (on) ras.SetAllInside(false);
    }
  } scope{ras, ras.Clipper().Clipping() && ras.GetStatus() == AGG::RasterizerCore::kInitial &&
                   PathWellInsideClip(ras, path, m)};
  if (scope.on) ras.SetAllInside(true);

  // The operators as a vertex source over the data reads them (a move, line
  // or curve takes its points, a rectangle its corner and size, a skipped
  // point its point; an unknown operator or missing numbers end the path),
  // each point mapped through m; curves are flattened in device space from
  // the last point handed on (the device origin before any), and their
  // points after the first become line-tos.
  thread_local AGG::Curve3Div quadratic;
  thread_local AGG::Curve4Div cubic;
  const Byte* ops = path.ops;
  const double* pts = path.points;
  const UInt32 nops = ops ? path.op_count : 0;
  const UInt32 npts = pts ? path.point_count / 2 : 0;
  UInt32 p = 0;
  double last_x = 0, last_y = 0;
  const auto point = [&](double& x, double& y) {
    x = pts[2 * p];
    y = pts[2 * p + 1];
    ++p;
    m.Mult(x, y);
  };
  const auto curve_points = [&](const AGG::CurveDivBase& curve, double first_x, double first_y) {
    const UInt32 n = curve.PointCount();
    if (n < 2) {
      // An empty curve (over its step budget) leaves its first control
      // point, a lone point itself.
      if (n == 1) {
        first_x = curve.Point(0).x;
        first_y = curve.Point(0).y;
      }
      ras.LineTo(first_x, first_y);
      last_x = first_x;
      last_y = first_y;
      return;
    }
    for (UInt32 i = 1; i < n; ++i) ras.LineTo(curve.Point(i).x, curve.Point(i).y);
    last_x = curve.Point(n - 1).x;
    last_y = curve.Point(n - 1).y;
  };
  for (UInt32 i = 0; i < nops; ++i) {
    const Byte op = ops[i];
    const UInt32 left = npts - p;
    switch (op) {
      case 1:
      case 2: {
        if (left < 1) return;
        double x, y;
        point(x, y);
        if (op == 1)
          ras.MoveTo(x, y);
        else
          ras.LineTo(x, y);
        last_x = x;
        last_y = y;
        break;
      }
      case 3: {
        if (left < 3) return;
        double x1, y1, x2, y2, x3, y3;
        point(x1, y1);
        point(x2, y2);
        point(x3, y3);
        cubic.Init(last_x, last_y, x1, y1, x2, y2, x3, y3);
        curve_points(cubic, x1, y1);
        break;
      }
      case 4: {
        if (left < 2) return;
        double x1, y1, x2, y2;
        point(x1, y1);
        point(x2, y2);
        quadratic.Init(last_x, last_y, x1, y1, x2, y2);
        curve_points(quadratic, x1, y1);
        break;
      }
      case 5: {
        if (left < 2) return;
        const double rx = pts[2 * p], ry = pts[2 * p + 1], w = pts[2 * p + 2], h = pts[2 * p + 3];
        p += 2;
        const double cx[4] = {rx, rx + w, rx + w, rx}, cy[4] = {ry, ry, ry + h, ry + h};
        for (int k = 0; k < 4; ++k) {
          double x = cx[k], y = cy[k];
          m.Mult(x, y);
          if (k == 0)
            ras.MoveTo(x, y);
          else
            ras.LineTo(x, y);
          last_x = x;
          last_y = y;
        }
        ras.ClosePolygon();
        break;
      }
      case 6:
        ras.ClosePolygon();
        break;
      case 7:
        if (left < 1) return;
        ++p;
        break;
      default:
        return;
    }
  }
}

bool PathDeviceBounds(const PathIterator& path, const Common::Matrix2D& m, Common::Rect& box) {
  bool any = false;
  WalkPath(path, m, [&](int kind, const Common::Point* q) {
    const int n = kind == 3 ? 3 : kind == 4 ? 2 : kind == 6 ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      if (!any) {
        box = Common::Rect(q[i].x, q[i].y, q[i].x, q[i].y);
        any = true;
      }
      box.x1 = std::min(box.x1, q[i].x);
      box.y1 = std::min(box.y1, q[i].y);
      box.x2 = std::max(box.x2, q[i].x);
      box.y2 = std::max(box.y2, q[i].y);
    }
  });
  return any;
}

void ClipToPathElement(PageRenderContext& ctx, Element& element, AGG::ScanlineRasterizer& ras,
                       ClipStack& stack, bool already_hinted) {
  const Int32 op_count = element.GetPathTypesCount();
  if (op_count <= 0 || element.GetPathTypes() == nullptr) return;

  ras.Reset();
  ras.SetFillRule(element.IsClipWindingFill() ? AGG::RasterizerCore::kNonZero
                                              : AGG::RasterizerCore::kEvenOdd);
  NoOpPathHinter fallback;
  PathHinter& hinter = ctx.hinter ? *ctx.hinter : fallback;
  HintingScope scope = hinter.BeginHinting();
  if (ctx.grid_fit) scope.SetMode(kHintGridFit);
  if (!ctx.path_hints) scope.SetMode(kHintPathHintsOff);
  const Common::Matrix2D& t = ctx.transform;
  const double matrix[6] = {t.m_a, t.m_b, t.m_c, t.m_d, t.m_h, t.m_v};
  if (!already_hinted) hinter.HintPath(element, matrix);
  if (hinter.IsPathSuppressed()) return;

  if (!hinter.WasHinted()) {
    PathIterator own;
    own.ops = element.GetPathTypes();
    own.op_count = static_cast<UInt32>(op_count);
    own.points = element.GetPathPoints();
    own.point_count = static_cast<UInt32>(std::max<Int32>(element.GetPathPointCount(), 0));
    ctx.path = own;
    AddPathFromIterator(ras, own, ctx.transform);
    stack.ClipRasterizer(ras, hinter.GetPreparedBBox());
    return;
  }

  const UInt32 kind = hinter.GetPathKind();
  const Common::Rect* hinted_box = hinter.GetHintedBBox();
  const bool use_hinted = kind == kHintKindRectangle || (hinted_box && hinted_box->x2 - hinted_box->x1 != 0);
  const HintView<Byte> ops = use_hinted ? hinter.GetHintedOps() : hinter.GetPreparedOps();
  const HintView<double> pts = use_hinted ? hinter.GetHintedPoints() : hinter.GetPreparedPoints();
  const Common::Rect* bounds = use_hinted ? hinted_box : hinter.GetPreparedBBox();

  if (kind == kHintKindRectangle) {
    if (pts.count >= 8) stack.ClipRect(ras, RectFromQuad(pts.data));
    return;
  }
  if (kind == kHintKindStraight) {
    if (IsAxisAlignedRectPath(ops.data, ops.count, pts.data, pts.count))
      stack.ClipRect(ras, RectFromQuad(pts.data));
    else
      stack.ClipPath(ops.data, ops.count, pts.data, pts.count, ras, bounds);
    return;
  }
  ctx.path = PathIterator{ops.data, ops.count, pts.data, pts.count};
  AddPathFromIterator(ras, ctx.path, Common::Matrix2D(1, 0, 0, 1, 0, 0));
  stack.ClipRasterizer(ras, bounds);
}

}  // namespace PDF
}  // namespace zel
