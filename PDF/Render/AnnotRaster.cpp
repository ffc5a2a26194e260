// The rasterizer's own drawing for annotations: an appearance into a
// buffer, and the borders and field highlights painted straight into a
// bitmap in device pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Geometry/StrokePipeline.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/AnnotDraw.h"
#include "PDF/Render/LegacyPathHinter.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/BlendKernels.h"

namespace zel {
namespace PDF {

namespace {

using Common::Matrix2D;

// Binds `out` to the context with device space as its own space, clipped
// to `clip` (device pixels); false when nothing of it is left.
bool BindBitmap(PageRenderContext& ctx, const AnnotBitmap& out, const Common::Rect& clip) {
  if (!out.data || out.width <= 0 || out.height <= 0) return false;
  return ctx.Initialize(out.data, out.width, out.height, out.stride, Matrix2D(), clip, nullptr, out.document,
                        out.components);
}

// Paints the shape held by the context's scan converter in `colour` (RGB,
// its alpha as opacity) with the blend code already set.
void PaintSolid(PageRenderContext& ctx, const ColorPt& colour) {
  static const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  const ColorPt c(std::clamp(colour[0], 0.0, 1.0), std::clamp(colour[1], 0.0, 1.0), std::clamp(colour[2], 0.0, 1.0));
  FillDescriptor fd;
  fd.cs = &rgb;
  fd.color = &c;
  fd.alpha = std::isfinite(colour[3]) ? std::clamp(colour[3], 0.0, 1.0) : 1.0;
  ctx.FillRasterized(fd);
}

// The closed polygon of `n` device points into the scan converter.
void AddPolygon(PageRenderContext& ctx, const double* xy, int n) {
  ctx.ras.Reset();
  ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  ctx.ras.MoveTo(xy[0], xy[1]);
  for (int i = 1; i < n; ++i) ctx.ras.LineTo(xy[2 * i], xy[2 * i + 1]);
  ctx.ras.ClosePolygon();
}

bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

void BuiltInRasterizer::RasterizeToBuffer(const AnnotBitmap& out, const Matrix2D& m, const Common::Rect& box,
                                          IPDFElementReader& reader, const Byte* abort, const void* document) {
  PageRenderContext& ctx = *m_context;
  if (!out.data || !ctx.Initialize(out.data, out.width, out.height, out.stride, m, box, abort, document,
                                   out.components))
    return;
  ctx.RenderAll(reader);
}

void BuiltInRasterizer::DrawShapeBorder(const Common::Rect& rect, const AnnotBitmap& out, const Matrix2D& device,
                                        const ColorPt& colour, const AnnotShapeStyle& style,
                                        const Common::Rect& device_clip, bool ellipse) {
  PageRenderContext& ctx = *m_context;
  // The width is in device pixels: kept when the page is enlarged, thinner
  // only when it is shown smaller than 1:1.
  double width = style.width;
  const double k = device.GetScale();
  if (k < 1) width *= k;
  if (!(width >= 1e-10) || !std::isfinite(width)) return;
  if (ctx.grid_fit) width = std::max(width, 1.0);
  Common::Rect clip(0, 0, out.width, out.height);
  Common::Rect wanted = device_clip;
  wanted.Normalize();
  if (!clip.Intersect(clip, wanted) || !(clip.Width() > 0) || !(clip.Height() > 0)) return;
  std::vector<double> dashes;
  if (!BorderDashes(style.dash, width, dashes)) return;
  std::vector<Byte> ops;
  std::vector<double> pts;
  BorderOutline(rect, device, ellipse, style.kind, ops, pts);
  // The bitmap is bound and drawn under the plate lock: binding resets the
  // context's plates, which a composite on another thread may be reading.
  PageRenderContext::PlateLock plates(ctx);
  if (!BindBitmap(ctx, out, clip)) return;
  // Into device space through the context's path hinter, which may put
  // thin borders on the pixel grid (and hand back their width), else by
  // the device matrix alone.
  bool hinted = false;
  if (auto* hinter = dynamic_cast<LegacyPathHinter*>(ctx.hinter.get())) {
    HintingScope scope = hinter->BeginHinting();
    if (ctx.grid_fit) scope.SetMode(kHintGridFit);
    if (!dashes.empty()) scope.SetMode(kHintDashedStroke);
    if (!ctx.path_hints) scope.SetMode(kHintPathHintsOff);
    HintInput input;
    input.ops = ops.data();
    input.op_count = static_cast<UInt32>(ops.size());
    input.coords = pts.data();
    input.coord_count = static_cast<UInt32>(pts.size());
    const double tm[6] = {device.m_a, device.m_b, device.m_c, device.m_d, device.m_h, device.m_v};
    hinter->HintStrokeData(input, tm, width);
    if (hinter->IsPathSuppressed()) return;
    const double hinted_width = hinter->GetStrokeWidth();
    if (hinter->WasHinted() && hinted_width > 0 && std::isfinite(hinted_width)) {
      const HintView<Byte> h_ops = hinter->GetHintedOps();
      const HintView<double> h_pts = hinter->GetHintedPoints();
      ops.assign(h_ops.data, h_ops.data + h_ops.count);
      pts.assign(h_pts.data, h_pts.data + h_pts.count);
      width = hinted_width;
      hinted = true;
    }
  }
  if (!hinted)
    for (size_t i = 0; i + 1 < pts.size(); i += 2) device.Mult(pts[i], pts[i + 1]);
  if (!Finite(pts.data(), static_cast<int>(pts.size()))) return;
  AGG::StrokeStyle stroke;
  stroke.width = width;
  stroke.cap = AGG::kButtCap;
  stroke.join = AGG::kMiterJoin;
  stroke.miter_limit = 4.0;
  if (!dashes.empty()) {
    stroke.dashes = dashes.data();
    stroke.dash_count = static_cast<UInt32>(dashes.size());
    stroke.dash_phase = 0;
  }
  ctx.ras.Reset();
  ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  AGG::StrokePipeline pipeline;
  pipeline.Stroke(ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size()), stroke,
                  AGG::TransAffine(1, 0, 0, 1, 0, 0), [&](UInt32 cmd, double x, double y) {
                    if (AGG::IsMoveTo(cmd))
                      ctx.ras.MoveTo(x, y);
                    else if (AGG::IsVertex(cmd))
                      ctx.ras.LineTo(x, y);
                    else if (AGG::IsEndPoly(cmd))
                      ctx.ras.ClosePolygon();
                  });
  ctx.pixf.SetBlendCode(Rast::kBlendNormal);
  PaintSolid(ctx, colour);
}

void BuiltInRasterizer::FillFieldHighlight(const Common::Rect& rect, const AnnotBitmap& out, const Matrix2D& device,
                                           const ColorPt& colour, bool arrow, double scale) {
  PageRenderContext& ctx = *m_context;
  double q[8] = {rect.x1, rect.y1, rect.x2, rect.y1, rect.x2, rect.y2, rect.x1, rect.y2};
  for (int i = 0; i < 8; i += 2) device.Mult(q[i], q[i + 1]);
  if (!Finite(q, 8)) return;
  const Common::Rect whole(0, 0, out.width, out.height);
  const double x1 = std::min({q[0], q[2], q[4], q[6]}), x2 = std::max({q[0], q[2], q[4], q[6]});
  const double y1 = std::min({q[1], q[3], q[5], q[7]}), y2 = std::max({q[1], q[3], q[5], q[7]});
  if (!(x2 > whole.x1 && x1 < whole.x2 && y2 > whole.y1 && y1 < whole.y2)) return;
  PageRenderContext::PlateLock plates(ctx);
  if (!BindBitmap(ctx, out, whole)) return;
  // The tint multiplies what lies below: text under a highlight stays.
  ctx.pixf.SetBlendCode(Rast::kBlendMultiply);
  AddPolygon(ctx, q, 4);
  PaintSolid(ctx, colour);
  ctx.pixf.SetBlendCode(Rast::kBlendNormal);
  double t[6];
  if (!arrow || !ComboArrow(rect, device.GetScale(), scale, t)) return;
  for (int i = 0; i < 6; i += 2) device.Mult(t[i], t[i + 1]);
  if (!Finite(t, 6)) return;
  AddPolygon(ctx, t, 3);
  PaintSolid(ctx, ColorPt(0, 0, 0, 1));
}

}  // namespace PDF
}  // namespace zel
