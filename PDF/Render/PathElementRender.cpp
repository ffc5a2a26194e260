#include "PDF/Render/PathElementRender.h"

#include <algorithm>

#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/GlyphPathElement.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

namespace zel {
namespace PDF {

namespace {

// One piece of a split path: the element's state and rules, its own path
// data, painted only (never a clip of its own).
class PieceElement final : public GlyphPathElement {
 public:
  PieceElement(Element& whole, const Byte* ops, UInt32 op_count, const double* points, UInt32 point_count)
      : m_whole(whole) {
    Set(&whole, ops, op_count, points, point_count, false, false, true);
  }
  bool IsWindingFill() override { return m_whole.IsWindingFill(); }
  bool IsClipWindingFill() override { return m_whole.IsClipWindingFill(); }

 private:
  Element& m_whole;
};

UInt32 PointsOf(Byte op) noexcept {
  switch (op) {
    case 1:
    case 2: return 2;
    case 3: return 6;
    case 4: return 4;
    case 5: return 4;
    default: return 0;
  }
}

struct Box {
  double x1, y1, x2, y2;
  bool any = false;
  void Add(double x, double y) {
    if (!any) {
      x1 = x2 = x;
      y1 = y2 = y;
      any = true;
      return;
    }
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  bool Meets(const Box& o) const { return any && o.any && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

Box PieceBox(const PathIterator& path, const PathPiece& piece) {
  Box b;
  UInt32 p = piece.first_point;
  for (UInt32 i = piece.first_op; i < piece.first_op + piece.op_count; ++i) {
    const Byte op = path.ops[i];
    if (op == 5) {
      b.Add(path.points[p], path.points[p + 1]);
      b.Add(path.points[p] + path.points[p + 2], path.points[p + 1] + path.points[p + 3]);
    } else {
      for (UInt32 k = 0; k < PointsOf(op); k += 2) b.Add(path.points[p + k], path.points[p + k + 1]);
    }
    p += PointsOf(op);
  }
  return b;
}

PathIterator PathOf(Element& e) {
  PathIterator p;
  p.ops = e.GetPathTypes();
  p.op_count = static_cast<UInt32>(std::max<Int32>(e.GetPathTypesCount(), 0));
  p.points = e.GetPathPoints();
  p.point_count = static_cast<UInt32>(std::max<Int32>(e.GetPathPointCount(), 0));
  if (!p.ops || !p.points) p.op_count = p.point_count = 0;
  return p;
}

// The fill painted only where the stroke does not paint, through a
// temporary clip of the fill less the stroke.
void FillOutsideStroke(PageRenderContext& ctx, Element& element) {
  AGG::ScanlineRasterizer stroke;
  ctx.clip.ApplyCurrentRect(stroke);
  if (!ctx.StrokeShape(element, false, stroke)) {
    ctx.FillPath(element);
    return;
  }
  AGG::ScanlineStorage stroke_area;
  AGG::RenderToStorage(stroke, ctx.scanline, stroke_area);
  const PathIterator path = PathOf(element);
  ctx.ras.Reset();
  ctx.ras.SetFillRule(element.IsWindingFill() ? AGG::RasterizerCore::kNonZero : AGG::RasterizerCore::kEvenOdd);
  ctx.AddPath(path, ctx.transform);
  AGG::ScanlineStorage fill_only;
  AGG::SboolCombineShapesToStorage(AGG::kSboolAMinusB, ctx.ras, stroke_area, fill_only);
  // Clip paths still waiting become a shape first, so the temporary clip
  // is intersected with all of them.
  if (ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
  ctx.clip.Save();
  const RestoreClipLevels pop(ctx.clip, &ctx.ras, 1);
  ctx.clip.AdoptClipShape(std::move(fill_only), nullptr, ctx.clip.LevelCount() - 1);
  ctx.FillPath(element);
}

}  // namespace

bool PathElementTest(Element& element) {
  if (!element.IsFilled() || !element.IsStroked()) return false;
  GState* gs = element.GetGState();
  if (gs == nullptr) return false;
  if (gs->GetBlendMode() > 1) return true;
  if (gs->GetFillAlpha() != 0 && gs->GetStrokeAlpha() != 1) return true;
  return gs->GetSoftMask() != nullptr;
}

std::vector<PathPiece> SplitPathPieces(const PathIterator& path) {
  std::vector<PathPiece> pieces;
  if (path.op_count == 0 || path.ops == nullptr || path.points == nullptr) return pieces;
  PathPiece current;
  bool has_first = false;
  double fx = 0, fy = 0, cx = 0, cy = 0;
  UInt32 p = 0;
  for (UInt32 i = 0; i < path.op_count; ++i) {
    const Byte op = path.ops[i];
    const UInt32 n = PointsOf(op);
    if (path.point_count < p || path.point_count - p < n) return {};
    if (n != 0) {
      if (!has_first) {
        fx = path.points[p];
        fy = path.points[p + 1];
        has_first = true;
      }
      // The current point: a rectangle ends where it starts.
      const UInt32 last = op == 5 ? p : p + n - 2;
      cx = path.points[last];
      cy = path.points[last + 1];
    }
    p += n;
    if (op == 6 && has_first && (cx != fx || cy != fy)) {
      current.op_count = i + 1 - current.first_op;
      current.point_count = p - current.first_point;
      pieces.push_back(current);
      if (pieces.size() > kMaxPathPieces) return {};
      current = PathPiece{i + 1, 0, p, 0};
      has_first = false;
    }
  }
  if (current.first_op < path.op_count) {
    current.op_count = path.op_count - current.first_op;
    current.point_count = p - current.first_point;
    pieces.push_back(current);
  }
  if (pieces.size() < 2 || pieces.size() > kMaxPathPieces) return {};
  std::vector<Box> boxes;
  boxes.reserve(pieces.size());
  for (const PathPiece& piece : pieces) {
    const Box b = PieceBox(path, piece);
    for (const Box& earlier : boxes)
      if (b.Meets(earlier) || !b.any) return {};
    boxes.push_back(b);
  }
  return pieces;
}

namespace {

// RenderPathElement with the pieces of the element's path got by `split`
// when they are asked for (never for a piece).
template <class Split>
void RenderSplitPathElement(PageRenderContext& ctx, Element& element, bool no_paint, bool sub_call, bool piece,
                            Split split) {
  const bool filled = element.IsFilled(), stroked = element.IsStroked();
  const bool knockout = !no_paint && PathElementTest(element);
  GState* gs = element.GetGState();
  if (!no_paint && !knockout && !piece && filled && !stroked && gs != nullptr &&
      gs->GetFillColorSpace().GetType() != ColorSpace::e_pattern) {
    const PathIterator path = PathOf(element);
    const std::vector<PathPiece>& pieces = split(path);
    if (!pieces.empty()) {
      for (const PathPiece& s : pieces) {
        PieceElement part(element, path.ops + s.first_op, s.op_count, path.points + s.first_point, s.point_count);
        RenderPathElement(ctx, part, false, sub_call, true);
      }
      // A clip is the whole path's, never a piece's.
      if (element.IsClippingPath()) ctx.ClipToPath(element);
      return;
    }
  }
  if (!no_paint) {
    if (filled) {
      // The flatten analysis learns the outline a plain fill painted.
      const bool hand_over =
          ctx.flatten_analysis != nullptr && !stroked && !piece && !sub_call && !element.IsClippingPath();
      FillOutline painted;
      if (knockout)
        FillOutsideStroke(ctx, element);
      else
        ctx.FillPath(element, true, hand_over ? &painted : nullptr);
      if (hand_over) FlattenAnalysisHooks::PaintedFill(ctx, painted);
    }
    if (stroked) ctx.StrokePath(element);
  }
  if (element.IsClippingPath()) ctx.ClipToPath(element);
}

}  // namespace

void RenderPathElement(PageRenderContext& ctx, Element& element, bool no_paint, bool sub_call, bool piece) {
  std::vector<PathPiece> pieces;
  RenderSplitPathElement(ctx, element, no_paint, sub_call, piece, [&](const PathIterator& path) -> const auto& {
    pieces = SplitPathPieces(path);
    return pieces;
  });
}

void RenderPathElement(PageRenderContext& ctx, Element& element, bool no_paint, bool sub_call,
                       const std::vector<PathPiece>& pieces) {
  RenderSplitPathElement(ctx, element, no_paint, sub_call, false,
                         [&](const PathIterator&) -> const std::vector<PathPiece>& { return pieces; });
}

}  // namespace PDF
}  // namespace zel
