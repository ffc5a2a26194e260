#include "PDF/Render/Images/GenericAGGRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "PDF/ColorHelpers.h"
#include "PDF/Render/Images/ImageSliceSource.h"
#include "PDF/Render/Scanline/ImageFilterTable.h"
#include "PDF/Render/Scanline/ImageSpanGenerators.h"
#include "PDF/Render/Scanline/RenderLoops.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"
#include "PDF/Render/Scanline/ScanlineCombiners.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

// x1, y1 toward zero; x2, y2 away from it.
double AwayFromZero(double v) noexcept { return v < 0 ? -std::ceil(-v) : std::ceil(v); }

// Two generators of one kind over two levels, blended with weight w.
template <class Gen>
struct TwoLevelGenerator {
  Gen& a;
  Gen& b;
  std::vector<Byte>& buffer;
  UInt32 w;
  Int32 channels;  // colour bytes and alpha

  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
    a.Generate(colors, x, y, len);
    const size_t n = static_cast<size_t>(len) * kColorRecordBytes;
    if (buffer.size() < n) buffer.resize(n, 0);
    b.Generate(buffer.data(), x, y, len);
    AGG::BlendLevelSpans(colors, buffer.data(), colors, len, channels, static_cast<Int32>(kColorRecordBytes), w);
  }
};

}  // namespace

GenericAGGRenderer::GenericAGGRenderer(const GenericRendererSetup& s)
    : m_flags(s.flags), m_aliased(s.aliased), m_cs(s.color_space), m_pixf(*s.pixf), m_abort(s.abort) {
  std::memcpy(m_clip_box, s.clip_box, sizeof m_clip_box);
  std::memcpy(m_quad, s.quad, sizeof m_quad);
  if (s.clip_path) m_clip_path = std::make_unique<AGG::ScanlineStorage>(*s.clip_path);
  Setup();
}

GenericAGGRenderer::GenericAGGRenderer(const GenericAGGRenderer& o)
    : ImageSliceRenderer(o),
      m_flags(o.m_flags),
      m_aliased(o.m_aliased),
      m_cs(o.m_cs),
      m_pixf(o.m_pixf),
      m_abort(o.m_abort) {
  std::memcpy(m_clip_box, o.m_clip_box, sizeof m_clip_box);
  std::memcpy(m_quad, o.m_quad, sizeof m_quad);
  if (o.m_clip_path) m_clip_path = std::make_unique<AGG::ScanlineStorage>(*o.m_clip_path);
  Setup();
}

GenericAGGRenderer& GenericAGGRenderer::operator=(const GenericAGGRenderer& o) {
  if (this == &o) return *this;
  m_flags = o.m_flags;
  m_aliased = o.m_aliased;
  m_cs = o.m_cs;
  m_pixf = o.m_pixf;
  m_abort = o.m_abort;
  std::memcpy(m_clip_box, o.m_clip_box, sizeof m_clip_box);
  std::memcpy(m_quad, o.m_quad, sizeof m_quad);
  m_clip_path = o.m_clip_path ? std::make_unique<AGG::ScanlineStorage>(*o.m_clip_path) : nullptr;
  Setup();
  return *this;
}

void GenericAGGRenderer::Setup() {
  // Each copy points at its own pixel format.
  m_ren.Attach(&m_pixf);
  m_ras.SetClipBox(std::trunc(m_clip_box[0]), std::trunc(m_clip_box[1]), AwayFromZero(m_clip_box[2]),
                   AwayFromZero(m_clip_box[3]));
  m_ras.SetCoverageQuad(m_quad);
}

template <class Gen>
void GenericAGGRenderer::Sweep(Gen& gen) {
  if (m_aliased)
    SweepWith<true>(gen);
  else
    SweepWith<false>(gen);
}

template <bool kAliased, class Gen>
void GenericAGGRenderer::SweepWith(Gen& gen) {
  constexpr AGG::Coverage kCov = kAliased ? AGG::Coverage::kBin : AGG::Coverage::kAA;
  if (m_clip_path) {
    AGG::SpanRendererSink<kCov, AGG::RendererBase, Gen> sink(m_ren, m_alloc, gen);
    AGG::SboolIntersectShapes(m_ras, *m_clip_path, m_sl, m_sl_clip, m_sl_result, sink, m_abort,
                              kCov == AGG::Coverage::kBin ? &AGG::IntersectScanlinesBin : &AGG::IntersectScanlines);
    return;
  }
  if (!m_ras.RewindScanlines()) return;
  m_sl.Reset(m_ras.MinX(), m_ras.MaxX());
  while (m_ras.SweepScanline(m_sl)) {
    AGG::RenderScanlineSpans<kCov>(m_sl, m_ren, m_alloc, gen);
    if (m_abort && *m_abort) return;
  }
}

bool GenericAGGRenderer::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float) {
  const ImageSliceLevel& first = slice.first;
  if (!first.data || first.width == 0 || first.rows == 0 || first.CheckedDepth() < 0 || !first.Drawn()) return true;
  if (!m_pixf.m_rbuf) return true;
  m_ras.Reset();
  m_ras.SetCoverageQuad(m_quad);
  m_ras.SetSliceQuad(quad, edges);

  // A single-plate paint takes the slice's samples as its tints, as many
  // as the paint has, the alpha after them; any other paint takes direct
  // colour in the target's channel order, its alpha after it.
  const bool tints = m_pixf.m_paint_kind == kPaintSinglePlate;
  const Int32 colors = tints ? std::clamp<Int32>(m_pixf.m_source_components, 0, kMaxColorChannels)
                             : static_cast<Int32>(m_pixf.m_alpha_index);
  if (colors == 0) return true;
  // The slice's format code says how its samples read: gray through the
  // colour table, or colour with or without an alpha byte after it.
  const bool one = first.Gray();
  AGG::ImageSourceLayout layout;
  layout.channels = colors;
  layout.colorants = tints || (colors != 3 && colors != 4);
  layout.has_alpha = first.HasAlpha();
  if (!one && static_cast<Int32>(first.components) < colors) return true;  // not in the target's layout
  const Int32 pixel_bytes = one ? 1 : static_cast<Int32>(first.components);

  std::optional<ByteColorCache> table;
  if (one) {
    // The table fills every colour byte of the target's record (without a
    // colour space, the sample as gray); a single-plate paint (the sample
    // is its one tint) and a target of another channel count take the raw
    // index, in byte 0 with its alpha in byte 1: a one-byte table without
    // a colour space.
    const bool raw = tints || !(colors == 1 || colors == 3 || colors == 4);
    table.emplace(raw ? nullptr : &m_cs, raw ? 1 : colors, false, false);
  }
  SliceLevelSource a(first, pixel_bytes);

  if (m_flags & kNearest) {
    if (one) {
      AGG::IndexedImageSpanGenerator gen(&a.accessor, &a.incremental, &*table);
      gen.m_offset_x = 0.5;
      gen.m_offset_y = 0.5;
      Sweep(gen);
    } else {
      AGG::SpanImageNearest gen(&a.accessor, &a.incremental, layout);
      Sweep(gen);
    }
    return true;
  }
  if (m_flags & kResample) {
    AGG::ImageFilterTable filter;
    AGG::MakeBilinearFilter(filter);
    if (one) {
      AGG::SpanImageResampleTable gen(&a.accessor, &a.linear, &filter, &*table);
      gen.m_scale_limit = 200;
      gen.Prepare();
      Sweep(gen);
    } else {
      AGG::SpanImageResample gen(&a.accessor, &a.linear, &filter, layout);
      gen.m_scale_limit = 200;
      gen.Prepare();
      Sweep(gen);
    }
    return true;
  }
  const ImageSliceLevel& second = slice.second;
  const bool two = slice.HasTwoLevels() && second.width != 0 && second.rows != 0 &&
                   second.components == first.components && second.CheckedDepth() > 0;
  if (one) {
    AGG::SpanImageBilinearTable ga(&a.accessor, &a.incremental, &*table);
    if (two) {
      SliceLevelSource b(second, pixel_bytes);
      AGG::SpanImageBilinearTable gb(&b.accessor, &b.incremental, &*table);
      TwoLevelGenerator<AGG::SpanImageBilinearTable> gen{ga, gb, m_second,
                                                         AGG::LevelBlendWeight(slice.level_fraction), colors + 1};
      Sweep(gen);
    } else {
      Sweep(ga);
    }
  } else {
    AGG::SpanImageBilinear ga(&a.accessor, &a.incremental, layout);
    if (two) {
      SliceLevelSource b(second, pixel_bytes);
      AGG::SpanImageBilinear gb(&b.accessor, &b.incremental, layout);
      TwoLevelGenerator<AGG::SpanImageBilinear> gen{ga, gb, m_second, AGG::LevelBlendWeight(slice.level_fraction),
                                                    colors + 1};
      Sweep(gen);
    } else {
      Sweep(ga);
    }
  }
  return true;
}

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
