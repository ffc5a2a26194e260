/*
 * Draws a mask image one slice at a time: the rasterizer turns the image's quadrilateral, limited
 * to the slice, into spans of coverage, a span generator samples the mask under each span into
 * byte pairs, and the pairs are blended into the target row. Flags and the slice's levels pick the
 * generator once per slice, before the scanline loop. Rasterizer, scanline and pair buffers are
 * members reused from slice to slice, so one renderer handles one slice at a time.
 */
#include "PDF/Render/Images/AGGMaskRenderer.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Common/Exception.h"
#include "PDF/Render/Images/ImageSliceSource.h"
#include "PDF/Render/Scanline/ImageFilterTable.h"
#include "PDF/Render/Scanline/ImageSpanGenerators.h"
#include "PDF/Render/Scanline/RasterRoutines.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

AGGMaskRenderer::AGGMaskRenderer(Int32 flags, const MaskTarget& target, const double quad[8])
    : m_flags(flags), m_target(target) {
  std::memcpy(m_quad, quad, sizeof m_quad);
  Setup();
}

// The copy takes flags, target and corners, and Setup prepares its own rasterizer from them; both
// renderers then draw into the same target buffer.
AGGMaskRenderer::AGGMaskRenderer(const AGGMaskRenderer& other)
    : ImageSliceRenderer(other), m_flags(other.m_flags), m_target(other.m_target) {
  std::memcpy(m_quad, other.m_quad, sizeof m_quad);
  Setup();
}

AGGMaskRenderer& AGGMaskRenderer::operator=(const AGGMaskRenderer& other) {
  if (this == &other) return *this;
  m_flags = other.m_flags;
  m_target = other.m_target;
  std::memcpy(m_quad, other.m_quad, sizeof m_quad);
  Setup();
  return *this;
}

void AGGMaskRenderer::Setup() {
  m_ras.SetClipBox(0, 0, m_target.width, m_target.height);
  m_ras.SetCoverageQuad(m_quad);
}

// A len of 256 asks for 512 bytes, 257 for 1024. The buffer never shrinks, and clearing it first
// saves copying old pairs when it grows.
Byte* AGGMaskRenderer::Pairs(Int32 len) {
  // Whole blocks of 256 pairs; the contents are not kept.
  const size_t want = (static_cast<size_t>(len) + 255) / 256 * 256 * 2;
  if (m_pairs.size() < want) {
    m_pairs.clear();
    m_pairs.resize(want);
  }
  return m_pairs.data();
}

void AGGMaskRenderer::BlendPairs(Int32 x, Int32 y, Int32 len, const Byte* pairs, const Byte* covers,
                                 UInt32 cover) noexcept {
  if (y < 0 || y >= m_target.height) return;
  const AGG::Gray8Target t{m_target.buffer, m_target.stride, 0, m_target.width - 1};
  // The aliased loop blends every pixel with the single cover 255.
  if ((m_flags & kAntiAliased) == 0) {
    covers = nullptr;
    cover = 255;
  }
  AGG::Gray8BlendColorHSpan(t, x, y, len, pairs, covers, cover);
}

bool AGGMaskRenderer::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float) {
  const ImageSliceLevel& first = slice.first;
  if (!first.data || first.width == 0 || first.rows == 0 || !first.Drawn() || !m_target.buffer) return true;
  m_ras.Reset();
  m_ras.SetCoverageQuad(m_quad);
  m_ras.SetSliceQuad(quad, edges);
  if (!m_ras.RewindScanlines()) return true;
  m_sl.Reset(m_ras.MinX(), m_ras.MaxX());

  SliceLevelSource a(first, 1);
  // The generator of the chosen mode fills pairs for one span.
  AGG::ImageFilterTable filter;
  std::optional<AGG::SpanImageResampleTable> resample;
  std::optional<SliceLevelSource> b;
  // Nearest wins over resampling, and resampling over blending two levels; with none of them the
  // first level alone is sampled bilinearly.
  bool nearest = (m_flags & kNearest) != 0, two = false;
  UInt32 w = 0;
  if (!nearest && (m_flags & kResample)) {
    AGG::MakeBilinearFilter(filter);
    resample.emplace(&a.accessor, &a.linear, &filter, nullptr);
    resample->m_scale_limit = 200;
    resample->Prepare();
  } else if (!nearest && slice.HasTwoLevels() && slice.second.width != 0 && slice.second.rows != 0 &&
             first.width > std::fabs(quad[2] - quad[0])) {
    // Two levels are blended only where the first has more samples than the quad's first side
    // spans in x: 300 samples over 200 pixels blend, 150 over 200 do not.
    two = true;
    b.emplace(slice.second, 1);
    // Held to [0, 1] as the colour renderer does: a fraction out of range
    // would otherwise wrap the weight.
    w = AGG::LevelBlendWeight(slice.level_fraction);
  }
  AGG::SpanImageNearestGray near_gen(&a.accessor, &a.incremental);
  AGG::SpanImageBilinearGray bil_a(&a.accessor, &a.incremental);
  std::optional<AGG::SpanImageBilinearGray> bil_b;
  if (two) bil_b.emplace(&b->accessor, &b->incremental);

  while (m_ras.SweepScanline(m_sl)) {
    const Int32 y = m_sl.Y();
    for (const AGG::Span& s : m_sl) {
      // A negative length marks a span with one cover for all its pixels: -40 means 40 pixels that
      // share covers[0].
      const Int32 len = s.len < 0 ? -s.len : s.len;
      Byte* pairs = Pairs(len);
      if (nearest) {
        near_gen.Generate(pairs, s.x, y, len);
      } else if (resample) {
        resample->Generate(pairs, s.x, y, len);
      } else if (two) {
        bil_a.Generate(pairs, s.x, y, len);
        // Both levels must be sampled before they are mixed; the result replaces the first level's
        // pairs.
        if (m_pairs2.size() < static_cast<size_t>(len) * 2) m_pairs2.resize(static_cast<size_t>(len) * 2);
        bil_b->Generate(m_pairs2.data(), s.x, y, len);
        AGG::BlendLevelSpans(pairs, m_pairs2.data(), pairs, len, 2, 2, w);
      } else {
        bil_a.Generate(pairs, s.x, y, len);
      }
      BlendPairs(s.x, y, len, pairs, s.len < 0 ? nullptr : s.covers, *s.covers);
    }
  }
  return true;
}

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
