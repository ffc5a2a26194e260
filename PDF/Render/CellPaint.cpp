#include "PDF/Render/CellPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "Common/Geometry/StrokePipeline.h"
#include "Common/Geometry/TransAffine.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/RenderItemCache.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/RenderLoops.h"

namespace zel {
namespace PDF {

namespace {

// The plain composite of one opaque colour, its constants made once for
// all the spans of a paint (see BlendOpaqueSpan4).
class OpaqueBlender {
 public:
  explicit OpaqueBlender(const Byte* color) noexcept : m_color(color) {
    std::memcpy(&m_solid, color, 4);
#if defined(__x86_64__)
    m_src4 = _mm_set1_epi32(static_cast<int>(m_solid));
    m_src16 = _mm_unpacklo_epi8(m_src4, _mm_setzero_si128());
#endif
  }

  // Whole fours of pixels from `p`, a cover each (`len` a multiple of 4).
  [[gnu::always_inline]] void Fours(Byte* p, Int32 len, const Byte* covers) const noexcept {
#if defined(__x86_64__)
    for (Int32 i = 0; i < len; i += 4, p += 16) {
      UInt32 c4;
      std::memcpy(&c4, covers + i, 4);
      if (c4 == 0) continue;
      if (c4 == 0xFFFFFFFFu)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_src4);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         Blend(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), c4));
    }
#else
    Span(p, len, covers, 0);
#endif
  }

  [[gnu::always_inline]] bool Span(Byte* p, Int32 len, const Byte* covers, UInt32 cover) const noexcept {
    if (len <= 0) return false;
    const auto cover_at = [&](Int32 i) { return covers ? UInt32{covers[i]} : cover; };
    bool touched = false;
    Int32 i = 0;
#if defined(__x86_64__)
    if (!covers && cover == 255) {
      // A solid run of full cover: the colour stored.
      for (; i + 4 <= len; i += 4, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_src4);
      for (; i < len; ++i, p += 4) std::memcpy(p, &m_solid, 4);
      return true;
    }
    if (!covers && cover != 0) {
      // A solid run of one partial cover: the colour's share is the same
      // for every pixel, made once.
      const __m128i zero = _mm_setzero_si128();
      const __m128i share = AGG::Mul8Lanes(m_src16, _mm_set1_epi16(static_cast<short>(cover)));
      const __m128i rest = _mm_set1_epi16(static_cast<short>(255 - cover));
      for (; i + 4 <= len; i += 4, p += 16) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A pixel without alpha counts as black.
        d = _mm_andnot_si128(
            _mm_cmpeq_epi32(_mm_and_si128(d, _mm_set1_epi32(static_cast<int>(0xFF000000u))), zero), d);
        const __m128i lo = _mm_add_epi16(share, AGG::Mul8Lanes(_mm_unpacklo_epi8(d, zero), rest));
        const __m128i hi = _mm_add_epi16(share, AGG::Mul8Lanes(_mm_unpackhi_epi8(d, zero), rest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
      }
      for (; i < len; ++i, p += 4) {
        const bool no_alpha = p[3] == 0;
        for (int k = 0; k < 4; ++k)
          p[k] = static_cast<Byte>(
              AGG::Min255(AGG::Mul8(m_color[k], cover) + (no_alpha ? 0 : AGG::Mul8(p[k], 255 - cover))));
      }
      return true;
    }
    const UInt32 one_cover = cover * 0x01010101u;
    for (; i + 4 <= len; i += 4, p += 16) {
      UInt32 c4 = one_cover;
      if (covers) std::memcpy(&c4, covers + i, 4);
      if (c4 == 0) continue;
      touched = true;
      if (c4 == 0xFFFFFFFFu)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_src4);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         Blend(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), c4));
    }
    // The last one to three pixels: two, then one, without touching the
    // bytes beyond the span.
    if (i + 2 <= len) {
      const UInt32 c2 = cover_at(i) | (cover_at(i + 1) << 8);
      if (c2 != 0) {
        touched = true;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         Blend(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), c2));
      }
      i += 2;
      p += 8;
    }
    if (i < len) {
      const UInt32 c1 = cover_at(i);
      if (c1 != 0) {
        touched = true;
        UInt32 px;
        std::memcpy(&px, p, 4);
        px = static_cast<UInt32>(_mm_cvtsi128_si32(Blend(_mm_cvtsi32_si128(static_cast<int>(px)), c1)));
        std::memcpy(p, &px, 4);
      }
      ++i;
    }
#endif
    for (; i < len; ++i, p += 4) {
      const UInt32 c = cover_at(i);
      if (c == 0) continue;
      touched = true;
      if (c == 255) {
        std::memcpy(p, &m_solid, 4);
        continue;
      }
      const bool no_alpha = p[3] == 0;
      for (int k = 0; k < 4; ++k)
        p[k] = static_cast<Byte>(
            AGG::Min255(AGG::Mul8(m_color[k], c) + (no_alpha ? 0 : AGG::Mul8(p[k], 255 - c))));
    }
    return touched;
  }

 private:
#if defined(__x86_64__)
  // Up to four pixels in 16-bit lanes, one cover byte each in `c4`: each
  // byte becomes min(255, s x c / 255 + d x (255 - c) / 255), rounded as
  // Mul8 rounds; a pixel without alpha counts as black where a cover
  // reaches it, and a cover of 0 leaves its pixel as it was.
  [[gnu::always_inline]] __m128i Blend(__m128i d, UInt32 c4) const noexcept {
    const __m128i zero = _mm_setzero_si128();
    const auto mul8 = [](__m128i x, __m128i y) { return AGG::Mul8Lanes(x, y); };
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(c4));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);  // each pixel's cover in its four bytes
    const __m128i no_alpha =
        _mm_cmpeq_epi32(_mm_and_si128(d, _mm_set1_epi32(static_cast<int>(0xFF000000u))), zero);
    const __m128i uncovered = _mm_cmpeq_epi8(c, zero);
    d = _mm_andnot_si128(_mm_andnot_si128(uncovered, no_alpha), d);
    const __m128i inv = _mm_xor_si128(c, _mm_set1_epi8(static_cast<char>(0xFF)));
    const __m128i lo = _mm_add_epi16(mul8(m_src16, _mm_unpacklo_epi8(c, zero)),
                                     mul8(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(inv, zero)));
    // The last two pixels without cover (a span of one or two) stay.
    if ((c4 >> 16) == 0) return _mm_packus_epi16(lo, _mm_unpackhi_epi8(d, zero));
    const __m128i hi = _mm_add_epi16(mul8(m_src16, _mm_unpackhi_epi8(c, zero)),
                                     mul8(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(inv, zero)));
    return _mm_packus_epi16(lo, hi);
  }
  __m128i m_src4;
  __m128i m_src16;
#endif
  const Byte* m_color;
  UInt32 m_solid = 0;
};

// The plain composite of one colour of partial alpha (1 to 254, its colour
// bytes premultiplied) over 4-byte pixels: each pixel as the pixel format's
// fast path leaves it. With a = sa x c / 255 for cover c: a of 0 leaves the
// pixel; a pixel without alpha becomes the colour times c / 255 (alpha a);
// any other gets min(255, s x c / 255 + d x (255 - a) / 255) in its colour
// bytes and da + a - a x da / 255 in its alpha.
class TranslucentBlender {
 public:
  explicit TranslucentBlender(const Byte* color) noexcept : m_color(color) {
#if defined(__x86_64__)
    UInt32 solid;
    std::memcpy(&solid, color, 4);
    m_src4 = _mm_set1_epi32(static_cast<int>(solid));
    m_src16 = _mm_unpacklo_epi8(m_src4, _mm_setzero_si128());
    m_alpha16 = _mm_set1_epi16(static_cast<short>(color[3]));
#endif
  }

  // Whole fours of pixels from `p`, a cover each (`len` a multiple of 4).
  [[gnu::always_inline]] void Fours(Byte* p, Int32 len, const Byte* covers) const noexcept {
#if defined(__x86_64__)
    for (Int32 i = 0; i < len; i += 4, p += 16) {
      UInt32 c4;
      std::memcpy(&c4, covers + i, 4);
      if (c4 == 0) continue;
      Four(p, c4);
    }
#else
    Span(p, len, covers, 0);
#endif
  }

  // True when a cover above 0 met the span.
  [[gnu::always_inline]] bool Span(Byte* p, Int32 len, const Byte* covers, UInt32 cover) const noexcept {
    if (len <= 0) return false;
    const auto cover_at = [&](Int32 i) { return covers ? UInt32{covers[i]} : cover; };
    bool touched = false;
    Int32 i = 0;
#if defined(__x86_64__)
    if (!covers) {
      if (cover == 0) return false;
      // A solid run: the product alpha and the colour's share are the same
      // for every pixel, made once; one product of each pixel by 255 - a
      // in its colour lanes and by a in its alpha lane serves both sums.
      const UInt32 a = AGG::Mul8(m_color[3], cover);
      if (a == 0) return true;
      const __m128i zero = _mm_setzero_si128();
      const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
      const __m128i share = AGG::Mul8Lanes(m_src16, _mm_set1_epi16(static_cast<short>(cover)));
      const __m128i share4 = _mm_packus_epi16(share, share);
      const __m128i by = _mm_or_si128(_mm_andnot_si128(alpha_lane, _mm_set1_epi16(static_cast<short>(255 - a))),
                                      _mm_and_si128(alpha_lane, _mm_set1_epi16(static_cast<short>(a))));
      const __m128i a16 = _mm_set1_epi16(static_cast<short>(a));
      const auto half = [&](__m128i d16) {
        const __m128i x = AGG::Mul8Lanes(d16, by);
        const __m128i over = _mm_add_epi16(share, x);
        const __m128i alpha = _mm_sub_epi16(_mm_add_epi16(d16, a16), x);
        return _mm_or_si128(_mm_andnot_si128(alpha_lane, over), _mm_and_si128(alpha_lane, alpha));
      };
      for (; i + 4 <= len; i += 4, p += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A pixel without alpha takes the colour's share (its alpha a).
        const __m128i no_alpha =
            _mm_cmpeq_epi32(_mm_and_si128(d, _mm_set1_epi32(static_cast<int>(0xFF000000u))), zero);
        if (_mm_movemask_epi8(no_alpha) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), share4);
          continue;
        }
        const __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_or_si128(_mm_and_si128(no_alpha, share4), _mm_andnot_si128(no_alpha, r)));
      }
      touched = true;
    }
    const UInt32 one_cover = cover * 0x01010101u;
    for (; i + 4 <= len; i += 4, p += 16) {
      UInt32 c4 = one_cover;
      if (covers) std::memcpy(&c4, covers + i, 4);
      if (c4 == 0) continue;
      touched = true;
      Four(p, c4);
    }
#endif
    for (; i < len; ++i, p += 4) {
      const UInt32 c = cover_at(i);
      if (c == 0) continue;
      touched = true;
      const UInt32 a = AGG::Mul8(m_color[3], c);
      if (a == 0) continue;
      const UInt32 da = p[3];
      if (da == 0) {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<Byte>(AGG::Mul8(m_color[k], c));
        p[3] = static_cast<Byte>(a);
        continue;
      }
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<Byte>(AGG::Min255(AGG::Mul8(m_color[k], c) + AGG::Mul8(p[k], 255 - a)));
      p[3] = static_cast<Byte>(da + a - AGG::Mul8(a, da));
    }
    return touched;
  }

 private:
#if defined(__x86_64__)
  // Four pixels under the covers of `c4` (not all 0).
  [[gnu::always_inline]] void Four(Byte* p, UInt32 c4) const noexcept {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Four pixels without alpha under full cover take the colour.
    if (c4 == 0xFFFFFFFFu &&
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(d, _mm_set1_epi32(static_cast<int>(0xFF000000u))),
                                         _mm_setzero_si128())) == 0xFFFF)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), m_src4);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Blend(d, c4));
  }
  // Four pixels, one cover byte each in `c4`, in 16-bit lanes.
  [[gnu::always_inline]] __m128i Blend(__m128i d, UInt32 c4) const noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    // The alpha lane of each pixel.
    const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const auto mul8 = [](__m128i x, __m128i y) { return AGG::Mul8Lanes(x, y); };
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(c4));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);  // each pixel's cover in its four bytes
    // Two pixels at a time: the source times the cover, the product alpha
    // a, and the two composites (colour bytes, alpha byte).
    const auto half_blend = [&](__m128i c16, __m128i d16, __m128i& sk, __m128i& a) {
      a = mul8(m_alpha16, c16);
      sk = mul8(m_src16, c16);
      const __m128i over = _mm_add_epi16(sk, mul8(d16, _mm_sub_epi16(full, a)));
      const __m128i alpha = _mm_sub_epi16(_mm_add_epi16(d16, a), mul8(a, d16));
      return _mm_or_si128(_mm_andnot_si128(alpha_lane, over), _mm_and_si128(alpha_lane, alpha));
    };
    __m128i sk_lo, sk_hi, a_lo, a_hi;
    const __m128i lo = half_blend(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), sk_lo, a_lo);
    const __m128i hi = half_blend(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), sk_hi, a_hi);
    __m128i r = _mm_packus_epi16(lo, hi);  // colour bytes held to 255
    const __m128i sk = _mm_packus_epi16(sk_lo, sk_hi);
    const __m128i a = _mm_packus_epi16(a_lo, a_hi);
    // A pixel without alpha takes the source times the cover (its alpha
    // byte is a); a product alpha of 0 leaves the pixel.
    const __m128i no_alpha =
        _mm_cmpeq_epi32(_mm_and_si128(d, _mm_set1_epi32(static_cast<int>(0xFF000000u))), zero);
    r = _mm_or_si128(_mm_and_si128(no_alpha, sk), _mm_andnot_si128(no_alpha, r));
    const __m128i keep = _mm_cmpeq_epi8(a, zero);
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
  }
  __m128i m_src4;
  __m128i m_src16;
  __m128i m_alpha16;
#endif
  const Byte* m_color;
};

// Blends each run of the packed rows of `cells`, with its origin at whole
// pixel (x, y): solid runs by one cover, the others four pixels a step
// (the zero covers among them leave their pixels as they were).
template <class Blender>
[[gnu::always_inline]] inline void PackedRows(const GlyphCells& cells, PixFmt& pf, Int32 x, Int32 y,
                                              const Blender& blend) {
  const GlyphCells::Span* spans = cells.packed_spans.data();
  const Byte* covers = cells.packed_covers.data();
  for (const GlyphCells::Row& row : cells.packed_rows) {
    Byte* line = pf.PixPtr(0, row.y + y);
    for (UInt32 i = row.first, end = row.first + row.count; i < end; ++i) {
      const GlyphCells::Span& s = spans[i];
      Byte* p = line + (Int64{s.x} + x) * 4;
      if (s.len < 0)
        blend.Span(p, -s.len, nullptr, covers[s.covers]);
      else
        blend.Fours(p, s.len, covers + s.covers);
    }
  }
}

}  // namespace

CellPainter::CellPainter(PageRenderContext& ctx, GState& gs, bool stroke) : m_ctx(ctx), m_gs(gs), m_stroke(stroke) {
  GlyphCellCache* cache = ctx.glyph_cells.get();
  if (!cache || !ctx.antialias || ctx.clip_analysis || ctx.flatten_analysis || ctx.clip.HasClipShape() ||
      ctx.pixf.m_overprint_sim || gs.GetSoftMask())
    return;
  m_cs = stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace();
  if (!m_cs.IsValid() || m_cs.GetType() == ColorSpace::e_pattern) return;
  cache->UseGamma(ctx.ras);
  m_cache = cache;
}

CellPainter::~CellPainter() {
  if (m_prepared) Rest();
}

void CellPainter::Prepare() {
  m_ctx.SetBlendMode(m_gs.GetBlendMode());
  PixFmt& p = m_ctx.pixf;
  p.m_overprint = false;
  const double a = m_stroke ? m_gs.GetStrokeAlpha() : m_gs.GetFillAlpha();
  const double alpha = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0;
  p.ConvertColor(m_cs, m_stroke ? m_gs.GetStrokeColor() : m_gs.GetFillColor(), m_ctx.color_scratch,
                 m_ctx.render_color, false, alpha, 3, nullptr, nullptr);
  p.UpdateDirectPixelKind(!m_ctx.clip_analysis);
  p.m_z_id = m_ctx.z_id;
  m_prepared = true;
}

void CellPainter::Rest() noexcept {
  clip_detail::RestFillState(m_ctx.pixf);
  m_prepared = false;
}

void CellPainter::Paint(const GlyphCells& cells, Int32 x, Int32 y) {
  if (!m_cache || cells.Empty()) return;
  const Int32 x1 = cells.min_x + x, x2 = cells.max_x + x;
  if (m_ctx.work_budget) m_ctx.ChargeWork(Common::Rect(x1, cells.min_y + y, x2 + 1.0, cells.max_y + y + 1.0));
  if (!m_prepared) Prepare();
  // The stored rows are already as a converter's sweep gives them: each
  // span goes to the blend calls a solid scanline render makes for it.
  const Byte* color = m_ctx.render_color;
  if (!m_ctx.multi_clip && color[3] == 255) {
    // An opaque colour in the plain state over cells that the renderer's
    // box holds whole: the spans go straight into the rows, with the bytes
    // the renderer's fast path would leave.
    AGG::RendererBase& ren = m_ctx.renderer;
    PixFmt& pf = ren.Pixf();
    const AGG::ClipBox& b = ren.Box();
    if (pf.m_fast_kind == 4 && x1 >= b.x1 && x2 <= b.x2 && cells.min_y + y >= b.y1 && cells.max_y + y <= b.y2) {
      const OpaqueBlender blend(color);
      const GlyphCells* packed = m_cache->PackedForPaint(cells);
      if (packed && packed->packed_max_x + x <= b.x2) {
        // The packed rows, all inside the box.
        PackedRows(*packed, pf, x, y, blend);
        if (cells.marks_opaque) pf.m_mask_value = 255;
        return;
      }
      bool touched = false;
      for (const GlyphCells::Row& row : cells.rows) {
        const Int32 py = row.y + y;
        for (UInt32 i = row.first; i < row.first + row.count; ++i) {
          const GlyphCells::Span& s = cells.spans[i];
          const Byte* covers = cells.covers.data() + s.covers;
          Byte* p = pf.PixPtr(s.x + x, py);
          if (s.len < 0) {
            // A solid run: a full cover is a plain store, which leaves the
            // mask value as it is.
            const bool painted = blend.Span(p, -s.len, nullptr, *covers);
            touched |= painted && *covers != 255;
          } else {
            touched |= blend.Span(p, s.len, covers, 0);
          }
        }
      }
      if (touched) pf.m_mask_value = 255;
      return;
    }
  }
  if (!m_ctx.multi_clip && color[3] != 255) {
    // A colour of partial alpha in the plain state, the cells inside the
    // renderer's box: the same straight road (a colour of alpha 0 paints
    // nothing, as the renderer's lines and spans do).
    AGG::RendererBase& ren = m_ctx.renderer;
    PixFmt& pf = ren.Pixf();
    const AGG::ClipBox& b = ren.Box();
    if (pf.m_fast_kind == 4 && x1 >= b.x1 && x2 <= b.x2 && cells.min_y + y >= b.y1 && cells.max_y + y <= b.y2) {
      if (color[3] == 0) return;
      const TranslucentBlender blend(color);
      const GlyphCells* packed = m_cache->PackedForPaint(cells);
      if (packed && packed->packed_max_x + x <= b.x2) {
        PackedRows(*packed, pf, x, y, blend);
        if (cells.marks) pf.m_mask_value = 255;
        return;
      }
      bool touched = false;
      for (const GlyphCells::Row& row : cells.rows) {
        const Int32 py = row.y + y;
        for (UInt32 i = row.first; i < row.first + row.count; ++i) {
          const GlyphCells::Span& s = cells.spans[i];
          const Byte* covers = cells.covers.data() + s.covers;
          Byte* p = pf.PixPtr(s.x + x, py);
          if (s.len < 0) touched |= blend.Span(p, -s.len, nullptr, *covers);
          else touched |= blend.Span(p, s.len, covers, 0);
        }
      }
      if (touched) pf.m_mask_value = 255;
      return;
    }
  }
  const auto rows = [&](auto& ren) {
    for (const GlyphCells::Row& row : cells.rows) {
      const Int32 py = row.y + y;
      for (UInt32 i = row.first; i < row.first + row.count; ++i) {
        const GlyphCells::Span& s = cells.spans[i];
        const Byte* covers = cells.covers.data() + s.covers;
        const Int32 px = s.x + x;
        AGG::render_detail::ForEachRenderer(ren, py, [&](AGG::RendererBase& r) {
          if (s.len < 0)
            r.BlendHLine(px, py, px - s.len - 1, color, *covers);
          else
            r.BlendSolidHSpan(px, py, s.len, color, covers);
        });
      }
    }
  };
  if (m_ctx.multi_clip)
    rows(m_ctx.renderer_multi);
  else
    rows(m_ctx.renderer);
}

bool BlendOpaqueSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers, UInt32 cover) noexcept {
  return OpaqueBlender(color).Span(p, len, covers, cover);
}

bool BlendTranslucentSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers, UInt32 cover) noexcept {
  return TranslucentBlender(color).Span(p, len, covers, cover);
}

bool InsideClipBox(const PageRenderContext& ctx, const Common::Rect& box) noexcept {
  const auto& clipper = ctx.ras.Clipper();
  return !clipper.Clipping() || (box.x1 - 1 >= clipper.ClipX1() && box.y1 - 1 >= clipper.ClipY1() &&
                                 box.x2 + 1 <= clipper.ClipX2() && box.y2 + 1 <= clipper.ClipY2());
}

namespace {

// Where a shape of device box `box` lands and how the clip box cuts it: a
// clip box that cuts into the shape (a border along the edge of its
// appearance's box) is part of the shape, at its place relative to the
// whole pixel to 1/64 pixel. False when the shape is too large or too far
// out to keep.
struct ShapePlace {
  GlyphCellCache::Placement at;
  bool cut = false;
  double clip[4] = {0, 0, 0, 0};
};

bool PlaceShape(const PageRenderContext& ctx, const Common::Rect& box, const Common::Matrix2D& t, ShapePlace& place) {
  if (!(box.x2 - box.x1 <= GlyphCellCache::kMaxShapeExtent && box.y2 - box.y1 <= GlyphCellCache::kMaxShapeExtent))
    return false;
  if (!GlyphCellCache::Place(t.m_h, t.m_v, place.at)) return false;
  place.cut = !InsideClipBox(ctx, box);
  if (place.cut) {
    const auto& c = ctx.ras.Clipper();
    const double v[4] = {c.ClipX1() - place.at.x, c.ClipY1() - place.at.y, c.ClipX2() - place.at.x,
                         c.ClipY2() - place.at.y};
    for (int i = 0; i < 4; ++i) {
      if (!(std::fabs(v[i]) < 1e6)) return false;
      place.clip[i] = std::nearbyint(v[i] * 64) / 64;
    }
  }
  return true;
}

// The element's path, when it has one small enough for the cache to keep.
bool KeepablePath(Element& element, PathIterator& path) {
  const Byte* ops = element.GetPathTypes();
  const double* pts = element.GetPathPoints();
  const Int32 op_count = element.GetPathTypesCount(), point_count = element.GetPathPointCount();
  if (!ops || !pts || op_count <= 0 || point_count <= 0 ||
      static_cast<size_t>(point_count) > GlyphCellCache::kMaxNumbers)
    return false;
  path = PathIterator{ops, static_cast<UInt32>(op_count), pts, static_cast<UInt32>(point_count)};
  return true;
}

}  // namespace

namespace {
// Legs the hinter found retracing themselves are stroked after the fill as
// hairlines: such fills go the whole way.
bool HasRetracedLegs(const PageRenderContext& ctx, Element& element) {
  if (ctx.hinter && ctx.path_hints && !element.IsStroked() && !ctx.hinter->IsStrokeHint()) {
    const HintView<Byte> legs = ctx.hinter->GetAuxiliarySpan2();
    if (legs.count >= 2 && ctx.hinter->GetAuxiliarySpan1().data) return true;
  }
  return false;
}
}  // namespace

bool FillHintedFromCells(PageRenderContext& ctx, Element& element, const PathIterator& device_path) {
  if (!ctx.glyph_cells || element.IsClippingPath()) return false;
  GState* gs = element.GetGState();
  if (!gs || HasRetracedLegs(ctx, element)) return false;
  if (!device_path.ops || !device_path.points || device_path.op_count == 0 || device_path.point_count == 0 ||
      device_path.point_count % 2 != 0 || device_path.point_count > GlyphCellCache::kMaxNumbers)
    return false;
  CellPainter painter(ctx, *gs, false);
  GlyphCellCache* cache = painter.Cache();
  if (!cache) return false;
  const Common::Matrix2D identity(1, 0, 0, 1, 0, 0);
  Common::Rect box;
  if (!PathDeviceBounds(device_path, identity, box)) return false;
  box = Common::Rect(box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1);
  // The points are on the device already: the shape is kept relative to
  // the whole pixel at its corner, which moves it exactly.
  const double ox = std::floor(box.x1), oy = std::floor(box.y1);
  ShapePlace place;
  if (!std::isfinite(ox) || !std::isfinite(oy) || !PlaceShape(ctx, box, Common::Matrix2D(1, 0, 0, 1, ox, oy), place))
    return false;
  // Its pixels are to be the hinted outline's own: a clip box that cuts
  // into it, which the cells would take to 1/64 pixel, leaves it to the
  // whole way.
  if (place.cut) return false;
  thread_local GlyphOutline shape;
  shape.ops.assign(device_path.ops, device_path.ops + device_path.op_count);
  // The first number tells hinted fills from other fills and strokes.
  constexpr size_t kHeader = 1;
  shape.points.assign({element.IsWindingFill() ? 4.0 : 5.0});
  shape.points.resize(kHeader + device_path.point_count);
  for (UInt32 i = 0; i + 1 < device_path.point_count; i += 2) {
    shape.points[kHeader + i] = device_path.points[i] - ox;
    shape.points[kHeader + i + 1] = device_path.points[i + 1] - oy;
  }
  shape.has_outline = true;
  shape.hash = OutlineHash(shape.ops, shape.points);
  const bool winding = element.IsWindingFill();
  const PathIterator moved{shape.ops.data(), static_cast<UInt32>(shape.ops.size()), shape.points.data() + kHeader,
                           device_path.point_count};
  const GlyphCells* cells =
      cache->GetShape(shape, identity, place.at, [&](AGG::ScanlineRasterizer& target, const Common::Matrix2D& placed) {
        target.SetFillRule(winding ? AGG::RasterizerCore::kNonZero : AGG::RasterizerCore::kEvenOdd);
        AddPathFromIterator(target, moved, placed);
        return true;
      });
  if (cells) painter.Paint(*cells, place.at.x, place.at.y);
  return true;
}

bool FillFromCells(PageRenderContext& ctx, Element& element) {
  if (!ctx.glyph_cells || element.IsClippingPath()) return false;
  GState* gs = element.GetGState();
  if (!gs || HasRetracedLegs(ctx, element)) return false;
  PathIterator path;
  if (!KeepablePath(element, path)) return false;
  CellPainter painter(ctx, *gs, false);
  GlyphCellCache* cache = painter.Cache();
  if (!cache) return false;
  const Common::Matrix2D t = ctx.transform;
  Common::Rect box;
  if (!PathDeviceBounds(path, t, box)) return false;
  box = Common::Rect(box.x1 - 1, box.y1 - 1, box.x2 + 1, box.y2 + 1);
  ShapePlace place;
  if (!PlaceShape(ctx, box, t, place)) return false;
  thread_local GlyphOutline shape;
  shape.ops.assign(path.ops, path.ops + path.op_count);
  // The first number tells fills from strokes (whose first is 0 or 1).
  shape.points.assign({element.IsWindingFill() ? 2.0 : 3.0, place.cut ? 1.0 : 0.0, place.clip[0], place.clip[1],
                       place.clip[2], place.clip[3]});
  shape.points.insert(shape.points.end(), path.points, path.points + path.point_count);
  shape.has_outline = true;
  shape.hash = OutlineHash(shape.ops, shape.points);
  const bool winding = element.IsWindingFill();
  const GlyphCells* cells =
      cache->GetShape(shape, t, place.at, [&](AGG::ScanlineRasterizer& target, const Common::Matrix2D& placed) {
        target.SetFillRule(winding ? AGG::RasterizerCore::kNonZero : AGG::RasterizerCore::kEvenOdd);
        if (place.cut) target.SetClipBox(place.clip[0], place.clip[1], place.clip[2], place.clip[3]);
        AddPathFromIterator(target, path, placed);
        return true;
      });
  if (cells) painter.Paint(*cells, place.at.x, place.at.y);
  return true;
}

bool StrokeFromCells(PageRenderContext& ctx, Element& element) {
  if (!ctx.glyph_cells || ctx.grid_fit || element.IsClippingPath()) return false;
  GState* gs = element.GetGState();
  if (!gs) return false;
  PathIterator path;
  if (!KeepablePath(element, path)) return false;
  CellPainter painter(ctx, *gs, true);
  GlyphCellCache* cache = painter.Cache();
  if (!cache) return false;
  const Common::Matrix2D t = ctx.transform;
  Common::Rect box;
  if (!PathDeviceBounds(path, t, box)) return false;
  // How far the stroke reaches beyond the path's points: half its width
  // through the matrix's largest stretch, times the miter limit (joins) or
  // two (square caps), and a pixel of anti-aliasing.
  const double scale = AGG::DeviceScale(AGG::TransAffine(t.m_a, t.m_b, t.m_c, t.m_d, t.m_h, t.m_v));
  const double* pts = path.points;
  const bool dot = path.point_count == 4 && pts[0] == pts[2] && pts[1] == pts[3];
  const double w = ctx.StrokeWidth(gs->GetLineWidth(), scale, dot, gs->GetStrokeAdjust(), false);
  if (!(w >= 0) || !std::isfinite(w * scale)) return false;
  const double stretch = std::sqrt(t.m_a * t.m_a + t.m_b * t.m_b + t.m_c * t.m_c + t.m_d * t.m_d);
  const double limit = gs->GetMiterLimit();
  const double miter = std::isfinite(limit) && limit >= 1 ? limit : 10;
  const double reach = 0.5 * w * stretch * std::max(miter, 2.0) + 2;
  if (!std::isfinite(reach)) return false;
  box = Common::Rect(box.x1 - reach, box.y1 - reach, box.x2 + reach, box.y2 + reach);
  ShapePlace place;
  if (!PlaceShape(ctx, box, t, place)) return false;
  const GlyphCellCache::Placement& at = place.at;
  const bool cut = place.cut;
  const double* clip = place.clip;
  // What decides the stroke's pixels besides the matrix: the path, the
  // width the thin-line rules give, caps, joins, the miter limit, dashes.
  // One scratch signature per thread, its storage kept from stroke to
  // stroke.
  thread_local GlyphOutline shape;
  thread_local std::vector<double> dashes;
  shape.ops.assign(path.ops, path.ops + path.op_count);
  gs->GetDashArray(dashes);
  shape.points.assign({cut ? 1.0 : 0.0, clip[0], clip[1], clip[2], clip[3], w,
                       static_cast<double>(gs->GetLineCap()), static_cast<double>(gs->GetLineJoin()), limit,
                       gs->GetDashPhase(), static_cast<double>(dashes.size())});
  shape.points.insert(shape.points.end(), dashes.begin(), dashes.end());
  shape.points.insert(shape.points.end(), path.points, path.points + path.point_count);
  shape.has_outline = true;
  shape.hash = OutlineHash(shape.ops, shape.points);
  const GlyphCells* cells =
      cache->GetShape(shape, t, at, [&](AGG::ScanlineRasterizer& target, const Common::Matrix2D& placed) {
        // The context's stroker at the phase; nothing else of the context
        // changes.
        struct Restore {
          PageRenderContext& ctx;
          Common::Matrix2D transform;
          ~Restore() { ctx.transform = transform; }
        } restore{ctx, ctx.transform};
        ctx.transform = placed;
        if (cut) target.SetClipBox(clip[0], clip[1], clip[2], clip[3]);
        return ctx.StrokeShape(element, false, target);
      });
  if (cells) painter.Paint(*cells, at.x, at.y);
  return true;
}

}  // namespace PDF
}  // namespace zel
