#include "PDF/Render/ClipPathElement.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The device points a path hands to the converter, in order (a move, line
// or curve takes its points, a rectangle its four corners; a skipped point
// gives none), and the operators up to where the data ends (an unknown
// operator or missing numbers end the path). `origin` tells whether a
// curve comes before any point: it starts at the device origin then (the
// curve stage's last point after its reset).
struct MappedPath {
  std::vector<double> storage;  // grows, never shrinks
  const double* points = nullptr;
  size_t count = 0;  // numbers in points
  UInt32 op_end = 0;
  bool origin = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // their bounds, when there are any
};

void MapPath(const PathIterator& path, const Common::Matrix2D& m, MappedPath& out) {
  out.origin = false;
  const Byte* ops = path.ops;
  const double* pts = path.points;
  const UInt32 nops = ops ? path.op_count : 0;
  const UInt32 npts = pts ? path.point_count / 2 : 0;
  // A rectangle's two points give four: at most twice the numbers read.
  const size_t room = 4 * size_t{npts} + 8;
  if (out.storage.size() < room) out.storage.resize(room);
  double* w = out.storage.data();
  UInt32 p = 0;
  bool any_point = false;
  const auto add = [&w, &m](double x, double y) {
    m.Mult(x, y);
    w[0] = x;
    w[1] = y;
    w += 2;
  };
  UInt32 i = 0;
  for (; i < nops; ++i) {
    const Byte op = ops[i];
    const UInt32 left = npts - p;
    UInt32 n = 0;
    switch (op) {
      case 1:
      case 2: n = 1; break;
      case 3: n = 3; break;
      case 4: n = 2; break;
      case 5: n = 2; break;
      case 6: continue;
      case 7:
        if (left < 1) break;
        ++p;
        continue;
      default: break;
    }
    if (n == 0 || left < n) break;
    if (op == 5) {
      const double x = pts[2 * p], y = pts[2 * p + 1], width = pts[2 * p + 2], h = pts[2 * p + 3];
      add(x, y);
      add(x + width, y);
      add(x + width, y + h);
      add(x, y + h);
    } else {
      if (!any_point && (op == 3 || op == 4)) out.origin = true;
      for (UInt32 k = 0; k < n; ++k) add(pts[2 * (p + k)], pts[2 * (p + k) + 1]);
    }
    p += n;
    any_point = true;
  }
  out.op_end = i;
  out.points = out.storage.data();
  out.count = static_cast<size_t>(w - out.storage.data());
  const double* v = out.points;
  if (out.count == 0) return;
  double x1 = v[0], y1 = v[1], x2 = v[0], y2 = v[1];
  for (size_t k = 2; k + 1 < out.count; k += 2) {
    x1 = std::min(x1, v[k]);
    x2 = std::max(x2, v[k]);
    y1 = std::min(y1, v[k + 1]);
    y2 = std::max(y2, v[k + 1]);
  }
  out.x1 = x1;
  out.y1 = y1;
  out.x2 = x2;
  out.y2 = y2;
}

// Whether a mapped path lies at least a pixel inside the converter's clip
// box, the origin too when a curve starts there. Flattened curves stay
// within their control points, so the contour's segments then never meet
// the box's edges. A NaN coordinate the bounds pass over leaves no
// difference: the clipper finds nothing to cut on a segment between it and
// a point inside either (no test of a NaN holds).
bool WellInsideClip(const AGG::ScanlineRasterizer& ras, const MappedPath& path) {
  if (path.count == 0) return false;
  const auto& clip = ras.Clipper();
  const double x1 = clip.ClipX1() + 1, y1 = clip.ClipY1() + 1, x2 = clip.ClipX2() - 1, y2 = clip.ClipY2() - 1;
  if (!(path.x1 >= x1 && path.x2 <= x2 && path.y1 >= y1 && path.y2 <= y2)) return false;
  return !path.origin || (0 >= x1 && 0 <= x2 && 0 >= y1 && 0 <= y2);
}

// Hands the operators of a mapped path to `ras` (a converter, or anything
// that takes MoveTo, LineTo and ClosePolygon as one does).
template <class Converter>
void FeedMappedPath(Converter& ras, const PathIterator& path, const MappedPath& mapped) {
  // The operators again over the mapped points: curves are flattened in
  // device space from the last point handed on (the device origin before
  // any), and their points after the first become line-tos.
  thread_local AGG::Curve3Div quadratic;
  thread_local AGG::Curve4Div cubic;
  const Byte* ops = path.ops;
  const double* dev = mapped.points;
  double last_x = 0, last_y = 0;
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
  for (UInt32 i = 0; i < mapped.op_end; ++i) {
    switch (ops[i]) {
      case 1:
      case 2:
        last_x = dev[0];
        last_y = dev[1];
        if (ops[i] == 1)
          ras.MoveTo(last_x, last_y);
        else
          ras.LineTo(last_x, last_y);
        dev += 2;
        break;
      case 3:
        cubic.Init(last_x, last_y, dev[0], dev[1], dev[2], dev[3], dev[4], dev[5]);
        curve_points(cubic, dev[0], dev[1]);
        dev += 6;
        break;
      case 4:
        quadratic.Init(last_x, last_y, dev[0], dev[1], dev[2], dev[3]);
        curve_points(quadratic, dev[0], dev[1]);
        dev += 4;
        break;
      case 5:
        ras.MoveTo(dev[0], dev[1]);
        ras.LineTo(dev[2], dev[3]);
        ras.LineTo(dev[4], dev[5]);
        ras.LineTo(dev[6], dev[7]);
        ras.ClosePolygon();
        last_x = dev[6];
        last_y = dev[7];
        dev += 8;
        break;
      case 6:
        ras.ClosePolygon();
        break;
      default:  // a skipped point
        break;
    }
  }
}

// Takes down what a converter is handed, in order.
struct PathRecorder {
  ConverterPath& out;
  void MoveTo(double x, double y) { Add(1, x, y); }
  void LineTo(double x, double y) { Add(2, x, y); }
  void ClosePolygon() { out.ops.push_back(6); }
  void Add(Byte op, double x, double y) {
    out.ops.push_back(op);
    out.points.push_back(x);
    out.points.push_back(y);
  }
};

}  // namespace

void AddPathFromIterator(AGG::ScanlineRasterizer& ras, const PathIterator& path, const Common::Matrix2D& m) {
  if (ras.Sorted()) ras.Reset();
  thread_local MappedPath mapped;
  MapPath(path, m, mapped);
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
                   WellInsideClip(ras, mapped)};
  if (scope.on) ras.SetAllInside(true);

  FeedMappedPath(ras, path, mapped);
}

bool RecordConverterPath(const PathIterator& path, const Common::Matrix2D& m, ConverterPath& out) {
  out.ops.clear();
  out.points.clear();
  thread_local MappedPath mapped;
  MapPath(path, m, mapped);
  // A curve before any point starts at the device origin, which a move of
  // the recorded points would not move with them.
  if (mapped.origin) return false;
  PathRecorder recorder{out};
  FeedMappedPath(recorder, path, mapped);
  return true;
}

void AddConverterPath(AGG::ScanlineRasterizer& ras, const ConverterPath& path, double dx, double dy) {
  if (ras.Sorted()) ras.Reset();
  const double* p = path.points.data();
  for (const Byte op : path.ops) {
    if (op == 6) {
      ras.ClosePolygon();
      continue;
    }
    if (op == 1)
      ras.MoveTo(p[0] + dx, p[1] + dy);
    else
      ras.LineTo(p[0] + dx, p[1] + dy);
    p += 2;
  }
}

bool PathDeviceBounds(const PathIterator& path, const Common::Matrix2D& m, Common::Rect& box) {
  // Paths of moves, lines, curves and closes only visit every point they
  // take, in order: their bounds are those of the points, taken in one run
  // (the same points in the same order as the walk below).
  if (path.ops && path.points) {
    UInt32 need = 0;
    bool plain = true;
    for (UInt32 i = 0; i < path.op_count && plain; ++i) {
      const Byte op = path.ops[i];
      if (op == 1 || op == 2) need += 2;
      else if (op == 3) need += 6;
      else if (op == 4) need += 4;
      else plain = op == 0 || op == 6;
    }
    if (plain && need <= path.point_count) {
      if (need == 0) return false;
      // Each point through the matrix as Matrix2D::Mult maps it, in line.
      const double* pts = path.points;
      double x1 = m.m_a * pts[0] + m.m_c * pts[1] + m.m_h, y1 = m.m_b * pts[0] + m.m_d * pts[1] + m.m_v;
      double x2 = x1, y2 = y1;
      for (UInt32 k = 2; k < need; k += 2) {
        const double x = m.m_a * pts[k] + m.m_c * pts[k + 1] + m.m_h;
        const double y = m.m_b * pts[k] + m.m_d * pts[k + 1] + m.m_v;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
      }
      box = Common::Rect(x1, y1, x2, y2);
      return true;
    }
  }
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
