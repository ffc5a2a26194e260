#include "PDF/Render/ClipPathElement.h"

#include <algorithm>
#include <cmath>

#include "PDF/Element.h"
#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "PDF/Render/NoOpPathHinter.h"
#include "PDF/Render/PageRenderContext.h"

namespace zel {
namespace PDF {

namespace {

// Element path data through an affine matrix: the points of PDF path data
// mapped to device space. A linear map keeps Bézier control polygons, so
// the curve stage flattens in device pixels afterwards.
class TransformedPathSource {
 public:
  TransformedPathSource(const PathIterator& path, const Common::Matrix2D& m) noexcept
      : m_source(path.ops, path.op_count, path.points, path.point_count), m_m(m) {}
  void Rewind(UInt32 id = 0) noexcept { m_source.Rewind(id); }
  UInt32 Vertex(double& x, double& y) noexcept {
    const UInt32 cmd = m_source.Vertex(x, y);
    if (AGG::IsVertex(cmd)) m_m.Mult(x, y);
    return cmd;
  }

 private:
  AGG::PathDataVertexSource m_source;
  Common::Matrix2D m_m;
};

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

}  // namespace

void AddPathFromIterator(AGG::ScanlineRasterizer& ras, const PathIterator& path, const Common::Matrix2D& m) {
  if (ras.Sorted()) ras.Reset();
  TransformedPathSource source(path, m);
  AGG::CurveConverter<TransformedPathSource, AGG::Curve3Div, AGG::Curve4Div> curves(&source);
  curves.Reset();
  double x = 0, y = 0;
  for (;;) {
    const UInt32 cmd = curves.Vertex(x, y);
    if (AGG::IsStop(cmd)) break;
    if (AGG::IsMoveTo(cmd)) {
      ras.MoveTo(x, y);
    } else if (AGG::IsVertex(cmd)) {
      ras.LineTo(x, y);
    } else if (AGG::IsEndPoly(cmd) && AGG::IsClosed(cmd)) {
      ras.ClosePolygon();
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
