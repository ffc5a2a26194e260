// The render-through-clip drivers: every fill of the page rasterizer is
// painted by one of them. A driver sets up the overprint and plate state of
// the pixel format for this one fill, paints the shape held by a scan
// converter directly (while the clip is rectangles only) or intersected row
// by row with the clip stack's stored shape, anti-aliased or aliased by the
// context's switch, and on every way out (exceptions included) puts the
// per-fill state back to rest: no overprint, overprint mode 0, paint kind
// 2, no source components, plate vectors empty.
#pragma once

#include <concepts>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"
#include "PDF/GState.h"
#include "PDF/Render/ClipRenderContext.h"
#include "PDF/Render/Scanline/RenderLoops.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"
#include "PDF/Render/Scanline/SpanGenerators.h"

namespace zel {
namespace PDF {

// The colour of a solid fill.
struct FillDescriptor {
  GState* gs = nullptr;             // may be null: no overprint handling
  const ColorSpace* cs = nullptr;
  const ColorPt* color = nullptr;
  double alpha = 1.0;
  Int32 kind = 3;
  bool overprint = false;
};

namespace clip_detail {

// Puts the per-fill plate state back to rest: no overprint, process
// colour, no plates.
inline void RestFillState(PixFmt& p) {
  p.m_overprint = false;
  p.m_overprint_mode = 0;
  p.m_plates_only = false;
  p.m_paint_kind = kPaintProcessBgra;
  p.m_source_components = -1;
  p.ClearPlateState();
}

// Puts the per-fill plate state back to rest when it goes out of scope.
class FillStateGuard {
 public:
  explicit FillStateGuard(PixFmt& pixf) noexcept : m_pixf(pixf) {}
  FillStateGuard(const FillStateGuard&) = delete;
  FillStateGuard& operator=(const FillStateGuard&) = delete;
  ~FillStateGuard() { RestFillState(m_pixf); }

 private:
  PixFmt& m_pixf;
};

inline bool Suspended(const PixFmt& p) noexcept { return p.m_smask_in_progress || p.m_knockout_result != nullptr; }

inline bool Aborted(const Byte* abort) noexcept { return abort != nullptr && *abort != 0; }

template <class Gen>
concept Arrangeable = requires(Gen& g) { g.ArrangeVertices(); };

// A sink that also orders a Gouraud generator's vertices before the first
// row.
template <AGG::Coverage kCov, class Ren, class Gen>
class PreparingSink : public AGG::SpanRendererSink<kCov, Ren, Gen> {
 public:
  PreparingSink(Ren& ren, AGG::SpanAllocator& alloc, Gen& gen) noexcept
      : AGG::SpanRendererSink<kCov, Ren, Gen>(ren, alloc, gen), m_gen(gen) {}
  void Prepare() {
    if constexpr (Arrangeable<Gen>) m_gen.ArrangeVertices();
    AGG::SpanRendererSink<kCov, Ren, Gen>::Prepare();
  }

 private:
  Gen& m_gen;
};

// Overprint set-up of the span families.
void SetUpSpanOverprint(ClipRenderContext& ctx, const ColorSpace* cs, GState* gs, bool overprint,
                        Int32 blend_arg);

// The fill intersected row by row with the clip stack's shape. Aliased,
// every pixel both shapes touch is drawn at full cover, as the aliased fill
// without a clip draws every pixel its shape touches.
template <AGG::Coverage kCov, class Sink>
void PaintThroughClip(ClipRenderContext& ctx, AGG::ScanlineRasterizer& shape, Sink& sink) {
  AGG::Scanline clip_row, result;
  if (ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
  AGG::SboolIntersectShapes(ctx.clip.ClipShape(), shape, clip_row, ctx.scanline, result, sink, ctx.abort_flag,
                            kCov == AGG::Coverage::kBin ? &AGG::IntersectScanlinesBin : &AGG::IntersectScanlines);
}

// Direct painting of a span family, row by row.
template <AGG::Coverage kCov, class Ren, class Gen>
void PaintDirect(ClipRenderContext& ctx, AGG::ScanlineRasterizer& shape, Ren& ren, Gen& gen, bool poll) {
  if (!shape.RewindScanlines()) return;
  ctx.scanline.Reset(shape.MinX(), shape.MaxX());
  if constexpr (Arrangeable<Gen>) gen.ArrangeVertices();
  while (shape.SweepScanline(ctx.scanline)) {
    AGG::RenderScanlineSpans<kCov>(ctx.scanline, ren, ctx.span_allocator, gen);
    if (poll && Aborted(ctx.abort_flag)) break;
  }
}

template <class Ren, class Gen>
void PaintSpanFamily(ClipRenderContext& ctx, AGG::ScanlineRasterizer& shape, Ren& ren, Gen& gen, bool poll) {
  ctx.pixf.UpdateDirectPixelKind(!ctx.clip_analysis);
  ctx.pixf.m_z_id = ctx.z_id;
  if (!ctx.clip.HasClipShape()) {
    if (ctx.antialias)
      PaintDirect<AGG::Coverage::kAA>(ctx, shape, ren, gen, poll);
    else
      PaintDirect<AGG::Coverage::kBin>(ctx, shape, ren, gen, poll);
    return;
  }
  if (ctx.antialias) {
    PreparingSink<AGG::Coverage::kAA, Ren, Gen> sink(ren, ctx.span_allocator, gen);
    PaintThroughClip<AGG::Coverage::kAA>(ctx, shape, sink);
  } else {
    PreparingSink<AGG::Coverage::kBin, Ren, Gen> sink(ren, ctx.span_allocator, gen);
    PaintThroughClip<AGG::Coverage::kBin>(ctx, shape, sink);
  }
}

}  // namespace clip_detail

// A solid fill of `shape` in the descriptor's colour through the context's
// one-clip renderer, or its multi-clip renderer.
void RenderSolidWithClip(ClipRenderContext& ctx, AGG::RendererBase& renderer, AGG::ScanlineRasterizer& shape,
                         const FillDescriptor& fill);
void RenderSolidWithClipMultiClip(ClipRenderContext& ctx, AGG::RendererMultiClip& renderer,
                                  AGG::ScanlineRasterizer& shape, const FillDescriptor& fill);

// One Gouraud-shaded triangle whose outline is in `shape`; always polls the
// abort byte. The generator's ArrangeVertices (when it has one) runs before
// the first row.
template <class Ren, class Gen>
void RenderGouraudThroughClip(ClipRenderContext& ctx, AGG::ScanlineRasterizer& shape, Ren& ren, Gen& gen,
                              const ColorSpace* cs, GState* gs) {
  clip_detail::FillStateGuard guard(ctx.pixf);
  if (gs != nullptr) clip_detail::SetUpSpanOverprint(ctx, cs, gs, gs->GetFillOverprint(), 1);
  clip_detail::PaintSpanFamily(ctx, shape, ren, gen, true);
}

// A tiling pattern's tile through its span generator (tiled image or plates).
template <class Ren, class Gen>
void RenderTileThroughClip(ClipRenderContext& ctx, Ren& ren, Gen& gen, bool poll, const ColorSpace* cs,
                           Int32 blend_arg, bool overprint, AGG::ScanlineRasterizer& shape, GState* gs) {
  clip_detail::FillStateGuard guard(ctx.pixf);
  clip_detail::SetUpSpanOverprint(ctx, cs, gs, overprint, blend_arg);
  clip_detail::PaintSpanFamily(ctx, shape, ren, gen, poll);
}

// A shading through its span generator; the renderer by the context's
// multi-clip switch, the context's own converter when `shape` is null.
template <class Gen>
void RenderShadingThroughClip(ClipRenderContext& ctx, Gen& gen, bool poll, bool overprint, GState* gs,
                              const ColorSpace* cs, Int32 blend_arg, AGG::ScanlineRasterizer* shape) {
  clip_detail::FillStateGuard guard(ctx.pixf);
  clip_detail::SetUpSpanOverprint(ctx, cs, gs, overprint, blend_arg);
  AGG::ScanlineRasterizer& s = shape ? *shape : ctx.ras;
  if (ctx.multi_clip)
    clip_detail::PaintSpanFamily(ctx, s, ctx.renderer_multi, gen, poll);
  else
    clip_detail::PaintSpanFamily(ctx, s, ctx.renderer, gen, poll);
}

// A source bitmap of N-channel pixels copied through the shape.
void BlitThroughClip(ClipRenderContext& ctx, AGG::BlitSpanGenerator& blit, bool poll, bool overprint, GState* gs,
                     const ColorSpace* cs, Int32 blend_arg, AGG::ScanlineRasterizer* shape);

// A group bitmap (or knockout result) composited over the context's current
// path, at (dx, dy) of the page, with the pixel format's constant alpha,
// soft mask and shape state in force.
void CompositeGroupBitmap(ClipRenderContext& ctx, const AGG::RenderingBuffer& bitmap, Int32 channels, Int32 dx,
                          Int32 dy);

}  // namespace PDF
}  // namespace zel
