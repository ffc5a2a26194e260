#include "PDF/Render/RenderThroughClip.h"

#include <algorithm>
#include <set>
#include <vector>

namespace zel {
namespace PDF {

void ClipRenderContext::Attach(AGG::RenderingBuffer* rbuf, UInt32 channels) {
  pixf.Attach(rbuf, channels);
  renderer.Attach(&pixf);
  renderer_multi.Attach(&pixf);
  clip.Reset();
  const double w = rbuf ? rbuf->width : 0, h = rbuf ? rbuf->height : 0;
  clip.ClipRect(ras, Common::Rect(0, 0, w, h));
}

void MarkElementVerdict(ClipRenderContext& ctx, Int32 z, signed char verdict) {
  // Depth first with an explicit stack: an element's covered elements are
  // marked (in ascending order, each once) before the element itself, as
  // deep as the chain goes, without recursion.
  struct Frame {
    Int32 z;
    signed char verdict;
    bool started;
    std::set<Int32>::const_iterator it, end;
  };
  const auto valid = [&](Int32 id) { return id >= 0 && static_cast<size_t>(id) < ctx.element_state.size(); };
  if (!valid(z)) return;
  std::vector<Frame> stack;
  stack.push_back(Frame{z, verdict, false, {}, {}});
  while (!stack.empty()) {
    Frame& f = stack.back();
    signed char& state = ctx.element_state[static_cast<size_t>(f.z)];
    if (!f.started) {
      f.started = true;
      if (state < 0) {
        stack.pop_back();
        continue;
      }
      const auto found = ctx.element_below.find(f.z);
      if (found == ctx.element_below.end()) {
        state = f.verdict;
        stack.pop_back();
        continue;
      }
      f.it = found->second.begin();
      f.end = found->second.end();
    }
    bool pushed = false;
    while (f.it != f.end) {
      const Int32 w = *f.it++;
      if (w < f.z && valid(w)) {
        const Frame next{w, -7, false, {}, {}};
        stack.push_back(next);  // f is not used after this
        pushed = true;
        break;
      }
    }
    if (pushed) continue;
    state = f.verdict;
    stack.pop_back();
  }
}

namespace clip_detail {

void SetUpSpanOverprint(ClipRenderContext& ctx, const ColorSpace* cs, GState* gs, bool overprint, Int32 blend_arg) {
  ctx.pixf.PrepareOverprint(cs, overprint, gs ? gs->GetOverprintMode() : 0, blend_arg);
}

namespace {

// Whether `clip` covers every pixel of the box [x1, x2] x [y1, y2] fully
// (cover 255 on each of its rows): nothing painted inside the box then
// falls outside the clip. Reads the clip's rows into `sl`; false as soon as
// a row is missing, short or not full.
bool ClipCoversBox(AGG::ScanlineStorage& clip, AGG::Scanline& sl, Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  if (x2 < x1 || y2 < y1) return false;
  if (clip.MinX() > x1 || clip.MaxX() < x2 || clip.MinY() > y1 || clip.MaxY() < y2) return false;
  if (!clip.RewindScanlines()) return false;
  clip.SeekToY(y1);
  sl.Reset(clip.MinX(), clip.MaxX());
  for (Int32 y = y1; y <= y2; ++y) {
    if (!clip.SweepScanline(sl) || sl.Y() != y) return false;
    // Spans in increasing x: each must start at or before the first pixel
    // still uncovered and be full from there.
    Int64 need = x1;
    for (const AGG::Span* span = sl.begin(); span != sl.end() && need <= x2; ++span) {
      const bool solid = span->len < 0;
      const Int64 len = solid ? -Int64{span->len} : Int64{span->len};
      const Int64 end = Int64{span->x} + len;  // one past the span
      if (end <= need) continue;
      if (span->x > need) return false;
      const Int64 stop = std::min<Int64>(end, Int64{x2} + 1);
      if (solid) {
        if (span->covers[0] != 255) return false;
      } else {
        for (Int64 k = need; k < stop; ++k)
          if (span->covers[k - span->x] != 255) return false;
      }
      need = stop;
    }
    if (need <= x2) return false;
  }
  return true;
}

// The fill's share outside the clip, against the threshold: a fill that
// falls too far outside marks its element.
void AnalyseClip(ClipRenderContext& ctx, AGG::ScanlineRasterizer& shape) {
  AGG::ScanlineStorage outside;
  AGG::Scanline a, b;
  if (ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
  // Most fills lie inside a clip that covers their box fully: nothing of
  // them is outside, which the subtraction would only confirm.
  if (!shape.RewindScanlines() ||
      ClipCoversBox(ctx.clip.ClipShape(), a, shape.MinX(), shape.MinY(), shape.MaxX(), shape.MaxY()))
    return;
  AGG::StorageSink sink(outside);
  AGG::SboolCombineShapes(AGG::kSboolAMinusB, shape, ctx.clip.ClipShape(), ctx.scanline, a, b, sink, nullptr);
  const double out_area = outside.CoveredArea();
  if (!(out_area > 0)) return;
  AGG::ScanlineStorage whole;
  AGG::RenderToStorage(shape, ctx.scanline, whole);
  const double area = whole.CoveredArea();
  if (area > 0 && out_area / area > ctx.clip_analysis_threshold) MarkElementVerdict(ctx, ctx.z_id, -2);
}

template <class Ren>
void SolidFill(ClipRenderContext& ctx, Ren& ren, AGG::ScanlineRasterizer& shape, const FillDescriptor& fill) {
  PixFmt& p = ctx.pixf;
  FillStateGuard guard(p);
  const ColorPt none;
  const ColorPt& color = fill.color ? *fill.color : none;
  if (fill.cs == nullptr) return;
  if (fill.gs != nullptr && p.m_overprint_sim && !Suspended(p)) {
    p.m_overprint = fill.overprint;
    p.m_overprint_mode = fill.gs->GetOverprintMode();
    ColorPt reordered;
    Int32 count = 0;
    if (p.DirectComponentCount(*fill.cs) != 0) p.PrepareFillPlates(*fill.cs, fill.gs, &color, &reordered, &count);
    p.ConvertColor(*fill.cs, color, ctx.color_scratch, ctx.render_color, fill.overprint, fill.alpha, 3,
                   count ? &reordered : nullptr, count ? &count : nullptr);
  } else {
    p.m_overprint = false;
    p.ConvertColor(*fill.cs, color, ctx.color_scratch, ctx.render_color, false, fill.alpha, 3, nullptr, nullptr);
  }
  p.UpdateDirectPixelKind(!ctx.clip_analysis);
  p.m_z_id = ctx.z_id;

  if (!ctx.clip.HasClipShape()) {
    if (ctx.antialias)
      AGG::RenderScanlinesSolid<AGG::Coverage::kAA>(shape, ctx.scanline, ren, ctx.render_color);
    else
      AGG::RenderScanlinesBinSolid(shape, ctx.scanline_bin, ren, ctx.render_color);
    return;
  }
  if (ctx.clip_analysis && ctx.z_id >= 0 && static_cast<size_t>(ctx.z_id) < ctx.element_state.size() &&
      ctx.element_state[static_cast<size_t>(ctx.z_id)] == 1)
    AnalyseClip(ctx, shape);
  if (ctx.antialias) {
    AGG::SolidRendererSink<AGG::Coverage::kAA, Ren> sink(ren, ctx.render_color);
    PaintThroughClip<AGG::Coverage::kAA>(ctx, shape, sink);
  } else {
    AGG::SolidRendererSink<AGG::Coverage::kBin, Ren> sink(ren, ctx.render_color);
    PaintThroughClip<AGG::Coverage::kBin>(ctx, shape, sink);
  }
}

}  // namespace
}  // namespace clip_detail

void RenderSolidWithClip(ClipRenderContext& ctx, AGG::RendererBase& renderer, AGG::ScanlineRasterizer& shape,
                         const FillDescriptor& fill) {
  clip_detail::SolidFill(ctx, renderer, shape, fill);
}

void RenderSolidWithClipMultiClip(ClipRenderContext& ctx, AGG::RendererMultiClip& renderer,
                                  AGG::ScanlineRasterizer& shape, const FillDescriptor& fill) {
  clip_detail::SolidFill(ctx, renderer, shape, fill);
}

void BlitThroughClip(ClipRenderContext& ctx, AGG::BlitSpanGenerator& blit, bool poll, bool overprint, GState* gs,
                     const ColorSpace* cs, Int32 blend_arg, AGG::ScanlineRasterizer* shape) {
  clip_detail::FillStateGuard guard(ctx.pixf);
  clip_detail::SetUpSpanOverprint(ctx, cs, gs, overprint, blend_arg);
  AGG::ScanlineRasterizer& s = shape ? *shape : ctx.ras;
  if (ctx.multi_clip)
    clip_detail::PaintSpanFamily(ctx, s, ctx.renderer_multi, blit, poll);
  else
    clip_detail::PaintSpanFamily(ctx, s, ctx.renderer, blit, poll);
}

void CompositeGroupBitmap(ClipRenderContext& ctx, const AGG::RenderingBuffer& bitmap, Int32 channels, Int32 dx,
                          Int32 dy) {
  AGG::BlitSpanGenerator blit;
  blit.source = &bitmap;
  blit.channels = channels;
  blit.step = channels + 1;
  blit.x_offset = -dx;
  blit.y_offset = -dy;
  BlitThroughClip(ctx, blit, true, false, nullptr, nullptr, 2, nullptr);
}

}  // namespace PDF
}  // namespace zel
