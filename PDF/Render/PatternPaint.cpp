#include "PDF/Render/PatternPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PDF/ColorSpace.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/ShadingRender.h"
#include "PDF/Render/TilingPattern.h"
#include "PDF/Render/Scanline/SpanGenerators.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"

namespace zel {
namespace PDF {

ConstAlphaScope::ConstAlphaScope(PixFmt& pixf, double alpha) noexcept
    : m_pixf(pixf), m_alpha(pixf.m_const_alpha), m_in_colour(pixf.m_alpha_in_colour) {
  if (std::isfinite(alpha) && alpha < 1) {
    m_pixf.m_const_alpha = static_cast<UInt32>(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5);
    m_pixf.m_alpha_in_colour = false;
  }
}

ConstAlphaScope::~ConstAlphaScope() {
  m_pixf.m_const_alpha = m_alpha;
  m_pixf.m_alpha_in_colour = m_in_colour;
}

void PaintPattern(PageRenderContext& ctx, GState& gs, bool fill) {
  PatternColor pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
  if (!pattern.IsValid() || !ctx.reader) return;
  PageRenderContext::InProgressScope progress(ctx, pattern.GetSDFObj());
  if (!progress.Entered()) return;
  ConstAlphaScope alpha(ctx.pixf, fill ? gs.GetFillAlpha() : gs.GetStrokeAlpha());
  IPDFElementReader& reader = *ctx.reader;
  const bool overprint = fill ? gs.GetFillOverprint() : gs.GetStrokeOverprint();

  if (pattern.GetType() == IPatternColor::e_shading) {
    const Shading shading = pattern.GetShading();
    if (!shading.IsValid()) return;
    const ColorSpace cs = shading.GetColorSpace();
    Byte background[kColorRecordBytes] = {};
    bool has_background = false;
    if (shading.HasBackground() && cs.IsValid()) {
      ColorPt scratch;
      ctx.pixf.ConvertColor(cs, shading.GetBackground(), scratch, background, overprint, 1.0, 1, nullptr, nullptr);
      has_background = true;
    }
    const Common::Matrix2D m = ctx.device * reader.GetElementBaseMatrix(&gs, fill) * pattern.GetMatrix();
    RenderShading(ctx, shading, m, has_background ? background : nullptr, false, gs.GetFillOverprint(), &gs, &cs,
                  &ctx.ras);
    return;
  }

  const Common::Rect area(ctx.ras.MinX(), ctx.ras.MinY(), ctx.ras.MaxX() + 1.0, ctx.ras.MaxY() + 1.0);
  TileBitmap tile;
  if (!GenerateTilingPattern(ctx, reader, gs, fill, area, tile)) return;
  const ColorSpace cs = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
  AGG::RenderingBuffer rbuf(tile.pixels.data(), static_cast<UInt32>(tile.width), static_cast<UInt32>(tile.height),
                            tile.stride);
  const Int32 channels = static_cast<Int32>(ctx.pixf.m_alpha_index);
  if (tile.geometry.replicate) {
    const Common::Matrix2D& c2d = tile.geometry.cell_to_device;
    if (!(std::fabs(c2d.Determinant()) > 0)) return;
    const Common::Matrix2D inverse = c2d.Inverse();
    AGG::TileAccessor accessor;
    accessor.tile = &rbuf;
    accessor.width = tile.width;
    accessor.height = tile.height;
    accessor.period_x = tile.geometry.xd;
    accessor.period_y = tile.geometry.yd;
    accessor.pixel_step = static_cast<Int32>(ctx.pixf.m_pixel_bytes);
    AGG::SpanInterpolatorLinear interp(&inverse);
    AGG::PatternSpanGenerator gen(&accessor, &interp, channels, true);
    if (ctx.multi_clip)
      RenderTileThroughClip(ctx, ctx.renderer_multi, gen, true, &cs, 2, false, ctx.ras, &gs);
    else
      RenderTileThroughClip(ctx, ctx.renderer, gen, true, &cs, 2, false, ctx.ras, &gs);
    return;
  }
  AGG::BlitSpanGenerator blit;
  blit.source = &rbuf;
  blit.channels = channels;
  blit.step = static_cast<Int32>(ctx.pixf.m_pixel_bytes);
  BlitThroughClip(ctx, blit, true, false, &gs, &cs, 2, &ctx.ras);
}

}  // namespace PDF
}  // namespace zel
