#include "PDF/Render/PatternPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "PDF/ColorSpace.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/ShadingRender.h"
#include "PDF/Render/TilingPattern.h"
#include "PDF/Render/Scanline/SpanGenerators.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"
#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace PDF {

UInt32 TruncatedOpacityByte(double a) noexcept {
  if (!(a >= 0)) return std::isnan(a) ? 255 : 0;
  if (a >= 1) return 255;
  return static_cast<UInt32>(a * 255);
}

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

namespace {

// The spot plates a pattern cell drew that are bound to the page's plates
// by name, in binding order; the plate generator reads their planes under
// the cell's alpha. Empty when the cell drew no spot colour or the page has
// no plates.
struct TilePlateSource {
  std::vector<const SeparationPlate*> plates;
  Int32 Count() const noexcept { return static_cast<Int32>(plates.size()); }
};

bool BindTilePlates(PageRenderContext& ctx, PlateList& cell, const TileBitmap& tile, TilePlateSource& out) {
  PixFmt& p = ctx.pixf;
  if (!p.m_overprint_sim || p.m_smask_in_progress || p.m_knockout_result != nullptr || !p.GetPlateList())
    return false;
  out.plates.clear();
  p.ClearPlateState();
  for (UInt32 i = 0; i < cell.Count() && out.plates.size() < kMaxColorChannels; ++i) {
    const SeparationPlate& plate = cell[i];
    if (!plate.IsSpotWithData() || plate.width != static_cast<UInt32>(tile.width) ||
        plate.height != static_cast<UInt32>(tile.height))
      continue;
    if (p.GetPlateByName(plate.name.c_str(), plate.colorspace, plate.value) == nullptr) continue;
    AGG::TranslateBadAlloc([&] { out.plates.push_back(&plate); });
  }
  return !out.plates.empty();
}

// The plate generator over a cell bitmap and its bound plates, reading
// cell pixel (x + dx, y + dy) for device pixel (x, y).
AGG::PlateSpanGenerator TilePlates(const PageRenderContext& ctx, const AGG::RenderingBuffer& cell,
                                   const TilePlateSource& spots, Int32 dx, Int32 dy) {
  AGG::PlateSpanGenerator gen;
  gen.x_offset = dx;
  gen.y_offset = dy;
  gen.alpha_index = static_cast<Int32>(ctx.pixf.m_alpha_index);
  gen.step = static_cast<Int32>(ctx.pixf.m_pixel_bytes);
  gen.source = &cell;
  gen.plates = spots.plates.data();
  gen.plate_count = static_cast<UInt32>(spots.plates.size());
  return gen;
}

// The plate generator over the whole cell, its colour records packed as n
// tints and the alpha per pixel, for the repeating span source of a
// replicated cell.
struct PackedTilePlates {
  std::vector<Byte> pixels;
  Int32 stride = 0;
};

void PackTilePlates(const AGG::PlateSpanGenerator& gen, const TileBitmap& tile, PackedTilePlates& out) {
  const Int32 n = static_cast<Int32>(gen.plate_count);
  out.stride = static_cast<Int32>((Int64{tile.width} * (n + 1) + 3) / 4 * 4);
  const UInt64 size = UInt64(out.stride) * UInt64(tile.height);
  if (size > kMaxBufferBytes) AGG::ThrowBadAllocation();
  std::vector<Byte> row;
  AGG::TranslateBadAlloc([&] {
    out.pixels.assign(static_cast<size_t>(size), 0);
    row.resize(static_cast<size_t>(tile.width) * kColorRecordBytes);
  });
  for (Int32 y = 0; y < tile.height; ++y) {
    gen.Generate(row.data(), 0, y, tile.width);
    const Byte* src = row.data();
    Byte* dst = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.stride);
    for (Int32 x = 0; x < tile.width; ++x, src += kColorRecordBytes, dst += n + 1)
      std::memcpy(dst, src, static_cast<size_t>(n) + 1);
  }
}

// Paints the shape a second time from the cell's plates onto the page's
// plates, which BindTilePlates bound for this paint; the pixels themselves
// were composited by the first pass.
template <class Gen>
void PaintTilePlates(PageRenderContext& ctx, Gen& gen, Int32 count) {
  clip_detail::FillStateGuard guard(ctx.pixf);
  ctx.pixf.m_paint_kind = kPaintSinglePlate;
  ctx.pixf.m_overprint = true;
  ctx.pixf.m_source_components = count;
  ctx.pixf.m_plates_only = true;
  if (ctx.multi_clip)
    clip_detail::PaintSpanFamily(ctx, ctx.ras, ctx.renderer_multi, gen, true);
  else
    clip_detail::PaintSpanFamily(ctx, ctx.ras, ctx.renderer, gen, true);
}

}  // namespace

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
  TilePlateSource spots;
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
    if (BindTilePlates(ctx, tile.plates, tile, spots)) {
      PackedTilePlates packed;
      PackTilePlates(TilePlates(ctx, rbuf, spots, 0, 0), tile, packed);
      AGG::RenderingBuffer plate_buf(packed.pixels.data(), static_cast<UInt32>(tile.width),
                                     static_cast<UInt32>(tile.height), packed.stride);
      accessor.tile = &plate_buf;
      accessor.pixel_step = spots.Count() + 1;
      AGG::SpanInterpolatorLinear plate_interp(&inverse);
      AGG::PatternSpanGenerator plate_gen(&accessor, &plate_interp, spots.Count(), true);
      PaintTilePlates(ctx, plate_gen, spots.Count());
    }
    return;
  }
  AGG::BlitSpanGenerator blit;
  blit.source = &rbuf;
  blit.channels = channels;
  blit.step = static_cast<Int32>(ctx.pixf.m_pixel_bytes);
  blit.x_offset = -tile.x0;
  blit.y_offset = -tile.y0;
  BlitThroughClip(ctx, blit, true, false, &gs, &cs, 2, &ctx.ras);
  if (BindTilePlates(ctx, tile.plates, tile, spots)) {
    AGG::PlateSpanGenerator plates = TilePlates(ctx, rbuf, spots, -tile.x0, -tile.y0);
    PaintTilePlates(ctx, plates, spots.Count());
  }
}

}  // namespace PDF
}  // namespace zel
