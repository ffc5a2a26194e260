#include "PDF/Render/Scanline/PixFmt.h"

#include <bit>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace PDF {

using AGG::AlphaUnionCapped;
using AGG::Mul8;

PixFmt::PixFmt() { SetBlendCode(Rast::kBlendNormal); }

PixFmt::PixFmt(AGG::RenderingBuffer* rbuf, UInt32 channels) { Attach(rbuf, channels); }

void PixFmt::Attach(AGG::RenderingBuffer* rbuf, UInt32 channels) noexcept {
  if (channels == 0) channels = 1;
  if (channels > kMaxColorChannels) channels = kMaxColorChannels;
  m_rbuf = rbuf;
  m_alpha_index = channels;
  m_pixel_bytes = channels + 1;
  m_cached_row_ptr = nullptr;
  SetBlendCode(m_blend_code);
}

void PixFmt::SetBlendCode(UInt32 code) noexcept {
  m_blend_code = code;
  m_blend = m_z_buffer ? Rast::CompositeNothing : Rast::SelectBlendCallback(code, m_alpha_index);
}

void PixFmt::UpdateDirectPixelKind(bool allowed) noexcept {
  const bool plates = m_plate_list != nullptr && m_plate_list->Count() != 0;
  const bool plain = allowed && !m_z_buffer && !m_overprint && m_paint_kind != kPaintSinglePlate && !plates &&
                     !m_smask && !m_knockout_result && !m_knockout_shape && !m_group_alpha && !m_alpha_is_shape &&
                     !(!m_alpha_in_colour && m_const_alpha < 255) && Rast::IsPlainNormal(m_blend);
  if (!plain) {
    m_fast_kind = 0;
    return;
  }
  m_fast_kind = m_pixel_bytes == 4 ? 4 : m_pixel_bytes == 5 ? 5 : m_pixel_bytes == 2 ? 2 : 6;
}

void PixFmt::SaveState() {
  AGG::TranslateBadAlloc([&] {
    m_saved.push_back(SavedState{m_alpha_index, m_pixel_bytes, m_const_alpha, m_alpha_is_shape, m_overprint, m_smask,
                                 m_knockout_shape, m_group_alpha, m_plate_list});
  });
  m_cached_row_ptr = nullptr;
}

void PixFmt::RestoreState() noexcept {
  m_cached_row_ptr = nullptr;
  if (m_saved.empty()) return;
  const SavedState& s = m_saved.back();
  m_alpha_index = s.alpha_index;
  m_pixel_bytes = s.pixel_bytes;
  m_const_alpha = s.const_alpha;
  m_alpha_is_shape = s.alpha_is_shape;
  m_overprint = s.overprint;
  m_smask = s.smask;
  m_knockout_shape = s.knockout_shape;
  m_group_alpha = s.group_alpha;
  m_plate_list = s.plate_list;
  m_saved.pop_back();
}

void PixFmt::PixelXY(const Byte* p, Int32& x, Int32& y) noexcept {
  if (p == m_cached_row_ptr) {
    x = m_cached_x;
    y = m_cached_y;
    return;
  }
  if (m_cached_row_ptr != nullptr && p > m_cached_row_ptr &&
      static_cast<UInt64>(p - m_cached_row_ptr) < m_rbuf->AbsStride()) {
    const Int64 dist = p - m_cached_row_ptr;
    const Int64 nx = dist == m_pixel_bytes ? m_cached_x + 1 : m_cached_x + dist / m_pixel_bytes;
    if (nx < m_rbuf->width) {
      m_cached_row_ptr = p;
      m_cached_x = static_cast<Int32>(nx);
      x = m_cached_x;
      y = m_cached_y;
      return;
    }
  }
  const Int64 off = p - m_rbuf->row0;
  const Int64 stride = m_rbuf->stride;
  Int64 yy = stride != 0 ? off / stride : 0;
  Int64 rest = off - yy * stride;
  if (rest < 0) {  // bottom-up rows
    yy -= 1;
    rest += stride < 0 ? -stride : stride;
  }
  y = static_cast<Int32>(yy);
  x = static_cast<Int32>(rest / m_pixel_bytes);
  m_cached_row_ptr = p;
  m_cached_x = x;
  m_cached_y = y;
}

bool PixFmt::BlendPixelEntry(const Byte* s, UInt32 c) const noexcept {
  if (c == 0) return false;
  if (m_paint_kind == kPaintSinglePlate) {
    if (m_source_components < 0 || m_source_components > static_cast<Int32>(kMaxColorChannels)) return false;
    return s[m_source_components] != 0 && !m_all_plates_off;
  }
  return s[m_alpha_index] != 0 || m_knockout_shape != nullptr;
}

void PixFmt::BlendPixel(Byte* d, const Byte* s, UInt32 c) {
  // 1. Entry tests.
  if (!BlendPixelEntry(s, c)) return;
  Int32 x, y;
  PixelXY(d, x, y);
  BlendPixelAt(d, s, c, x, y);
}

void PixFmt::BlendPixelAt(Byte* d, const Byte* s, UInt32 c, Int32 x, Int32 y) {
  const UInt32 n = m_alpha_index;
  const bool single = m_paint_kind == kPaintSinglePlate;
  const UInt32 k = single ? static_cast<UInt32>(m_source_components) : n;
  const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * m_rbuf->width;

  // 2. The soft-mask value.
  if (m_smask == nullptr) {
    m_mask_value = 255;
  } else if (m_smask_width == 0 || m_smask_height == 0) {
    m_mask_value = m_smask_outside;
  } else {
    const Int64 mx = Int64{x} + m_smask_x, my = Int64{y} + m_smask_y;
    m_mask_value = (mx >= 0 && mx < m_smask_width && my >= 0 && my < m_smask_height)
                       ? m_smask[static_cast<UInt64>(my) * m_smask_stride + static_cast<UInt64>(mx)]
                       : m_smask_outside;
  }

  // 3. Coverage as shape.
  if (m_z_buffer) m_last_cover = c;
  if (m_alpha_is_shape) {
    if (m_mask_value != 255) c = Mul8(c, m_mask_value);
    if (m_const_alpha != 255) c = Mul8(c, m_const_alpha);
  }

  // 4. A single-plate source carries complemented tints from here on. The
  // tints are premultiplied, so their complement is taken from the alpha:
  // a tint t at alpha a leaves a - t of the paper (255 - t only when
  // opaque).
  const Byte* src = s;
  UInt32 sa;
  if (single) {
    for (UInt32 i = 0; i < k; ++i) m_complemented[i] = static_cast<Byte>(s[k] > s[i] ? s[k] - s[i] : 0);
    m_complemented[k] = s[k];
    src = m_complemented;
    sa = s[k];
  } else {
    sa = s[n];
  }
  // The tracking step judges the source's own alpha, not its product with
  // the cover.
  const UInt32 source_alpha = sa;

  if (m_knockout_result != nullptr) {
    KnockoutComposite(d, src, sa, c, x, y, index);
  } else {
    // 6a. The knockout shape grows under the source.
    if (m_knockout_shape != nullptr && m_knockout_shape[index] != 255) {
      UInt32 shape = c;
      if (m_alpha_is_shape) {
        if (m_mask_value != 255) shape = Mul8(shape, m_mask_value);
        if (m_const_alpha != 255) shape = Mul8(shape, m_const_alpha);
      }
      m_shape = shape;
      m_knockout_shape[index] = static_cast<Byte>(shape == 255 ? 255 : AlphaUnionCapped(m_knockout_shape[index], shape));
    }
    // 6b. Opacity.
    if (m_mask_value != 255) c = Mul8(c, m_mask_value);
    if (!m_alpha_in_colour && m_const_alpha != 255) c = Mul8(c, m_const_alpha);
    if (c != 0) {
      // 6c. Partial coverage.
      bool visible = true;
      if (c < 255) {
        const UInt32 ai = single ? k : n;
        const UInt32 a = Mul8(src[ai], c);
        if (a == 0) {
          visible = false;
        } else {
          if (!m_cover_alpha_only) {
            for (UInt32 i = 0; i < ai; ++i) m_scratch[i] = static_cast<Byte>(Mul8(src[i], c));
          } else {
            for (UInt32 i = 0; i < ai; ++i) m_scratch[i] = static_cast<Byte>(std::min<UInt32>(src[i], a));
          }
          m_scratch[ai] = static_cast<Byte>(a);
          src = m_scratch;
          sa = a;
        }
      }
      if (visible) {
        // 6d. Group alpha.
        if (m_group_alpha != nullptr) {
          const UInt32 g = m_group_alpha[index];
          m_group_alpha[index] = static_cast<Byte>(g == 0 ? sa : AlphaUnionCapped(g, sa));
          const UInt32 bc = m_blend_code;
          if (!m_overprint && m_group_alpha_copy != nullptr && single && bc != 14 && bc != 16 && bc != 17 &&
              bc != 19 && bc != 20 && bc != 22)
            m_group_alpha_copy[index] = m_group_alpha[index];
        }
        const UInt32 da = d[n];
        // A group composited over plates (code 32) has already merged its
        // inks into them: only a plain normal paint knocks them out.
        const bool normal_code = m_blend_code == Rast::kBlendNormal;
        const bool plates = m_plate_list != nullptr && m_plate_list->Count() != 0;
        if (da > 0) {
          // 6e. A destination that holds colour.
          if (m_z_buffer) {
            m_last_on_empty = false;
            m_last_overprint_opaque = false;
          }
          if (m_blend != nullptr) {
            if (!m_overprint && !single) {
              m_blend(d, src, n);
              d[n] = static_cast<Byte>(da + sa - Mul8(sa, da));
              if (plates && normal_code) KnockoutPlates(d, sa);
            } else {
              BlendPixelOverprint(d, src);
              if (da > 49 && sa > 49 && m_z_buffer)
                m_last_overprint_opaque = m_paint_kind == kPaintNativeCmyk || single;
            }
          }
        } else {
          // 6f. An empty destination.
          if (!m_overprint && !single) {
            CopyPixel(d, src);
            if (plates && normal_code) KnockoutPlates(d, sa);
          } else {
            OverprintCopy(d, src);
          }
          if (m_z_buffer) {
            m_last_on_empty = true;
            m_last_overprint_opaque = false;
          }
        }
      }
    }
  }

  // 8. Overlap tracking.
  if (m_z_buffer != nullptr && m_tracking != nullptr) m_tracking(*this, d, source_alpha, c);
}

void PixFmt::KnockoutComposite(Byte* d, const Byte* src, UInt32 sa, UInt32 c, Int32 x, Int32 y, size_t index) {
  const UInt32 n = m_alpha_index;
  if (n > 7) return;  // knockout groups hold at most five colour channels
  const UInt32 bytes = m_pixel_bytes;
  UInt32 m;

  // 7a. Shape.
  if (m_shape_source != nullptr || m_shape_from_alpha) {
    UInt32 f;
    if (m_shape_from_alpha) {
      f = sa;
    } else {
      const Int64 w = m_shape_source_width, h = m_shape_source_height;
      if (w <= 0 || h <= 0) return;
      const Int64 sx = std::clamp<Int64>(Int64{x} + m_shape_source_x, 0, w - 1);
      const Int64 sy = std::clamp<Int64>(Int64{y} + m_shape_source_y, 0, h - 1);
      f = m_shape_source[sy * w + sx];
    }
    if (f == 0) return;
    m_shape = f;
    if (m_alpha_is_shape) {
      if (m_mask_value != 255) m_shape = Mul8(m_shape, m_mask_value);
      if (m_const_alpha != 255) m_shape = Mul8(m_shape, m_const_alpha);
      if (m_shape == 0) return;
    }
    if (f < 255) {
      for (UInt32 i = 0; i < bytes; ++i) m_scratch[i] = static_cast<Byte>(std::min<UInt32>(255, src[i] * 255u / f));
      src = m_scratch;
    }
    m = m_mask_value;
  } else {
    m_shape = c;
    if (!m_alpha_is_shape) {
      // The constant alpha of a source without it in its colour is applied
      // once, with the opacity below.
      m = m_mask_value;
    } else {
      if (m_mask_value != 255) c = Mul8(c, m_mask_value);
      m_shape = c;
      if (m_const_alpha != 255) {
        m_shape = Mul8(c, m_const_alpha);
        if (m_alpha_in_colour && m_const_alpha != 0) {
          for (UInt32 i = 0; i < bytes; ++i)
            m_scratch[i] = static_cast<Byte>(std::min<UInt32>(255, src[i] * 255u / m_const_alpha));
          src = m_scratch;
        }
      }
      m = m_mask_value;
    }
  }

  // 7b. Opacity.
  if (!m_alpha_in_colour && m_const_alpha != 255) m = Mul8(m_const_alpha, m);
  if (m < 255) {
    const UInt32 a = Mul8(src[n], m);
    if (a == 0 && m_const_alpha != 0) return;
    for (UInt32 i = 0; i < n; ++i) m_scratch[i] = static_cast<Byte>(Mul8(src[i], m));
    m_scratch[n] = static_cast<Byte>(a);
    src = m_scratch;
  }

  // 7c. The element's own composite.
  const UInt32 da = d[n];
  UInt32 ea;
  if (da == 0) {
    std::memcpy(m_temp_pixel, src, n == 3 ? 4 : std::min<UInt32>(bytes, 5));
    ea = m_temp_pixel[n];
  } else {
    if (m_blend == nullptr) return;
    std::memcpy(m_temp_pixel, d, bytes);
    if (src[n] != 0) m_blend(m_temp_pixel, src, n);
    m_temp_pixel[n] = src[n];
    ea = src[n];
  }

  // 7d. Group alpha.
  UInt32 g = 0;
  if (m_group_alpha != nullptr) {
    g = Mul8(m_shape, ea) + Mul8(m_group_alpha[index], 255 - m_shape);
    m_group_alpha[index] = static_cast<Byte>(std::min<UInt32>(g, 255));
    g = m_group_alpha[index];
  }

  // 7e, f. The result pixel.
  m_result_ptr = m_knockout_result + (d - m_rbuf->buf);
  m_temp_alpha = AlphaUnionCapped(da, g);
  m_result_ptr[n] = static_cast<Byte>(m_temp_alpha);
  const UInt32 nc = std::min<UInt32>(n, 5);
  for (UInt32 i = 0; i < nc; ++i) {
    const UInt32 v = Mul8(m_shape, m_temp_pixel[i]) + Mul8(m_result_ptr[i], 255 - m_shape);
    m_result_ptr[i] = static_cast<Byte>(std::min(m_temp_alpha, v));
  }

  // 7g. The knockout shape.
  if (m_knockout_shape != nullptr && m_knockout_shape[index] != 255) {
    m_knockout_shape[index] =
        static_cast<Byte>(m_shape == 255 ? 255 : AlphaUnionCapped(m_knockout_shape[index], m_shape));
  }
}

namespace {

// FastPixel of a 4-byte pixel (three colour channels and alpha) for a colour
// whose alpha `sa` is not 0: the same arithmetic with the channel count
// fixed. Returns whether the pixel was touched at all (a zero cover leaves
// it and the mask value alone).
[[gnu::always_inline]] inline bool FastPixel4(Byte* d, const Byte* s, UInt32 sa, UInt32 cover) noexcept {
  if (cover == 0) return false;
  if (cover == 255) {
    if (sa == 255) {
      std::memcpy(d, s, 4);
      return true;
    }
    const UInt32 da = d[3];
    if (da == 0) {
      std::memcpy(d, s, 4);
      return true;
    }
    const UInt32 inv = 255 - sa;
    d[0] = static_cast<Byte>(AGG::Min255(s[0] + Mul8(d[0], inv)));
    d[1] = static_cast<Byte>(AGG::Min255(s[1] + Mul8(d[1], inv)));
    d[2] = static_cast<Byte>(AGG::Min255(s[2] + Mul8(d[2], inv)));
    d[3] = static_cast<Byte>(da + sa - Mul8(sa, da));
    return true;
  }
  const UInt32 a = Mul8(sa, cover);
  if (a == 0) return true;
  const UInt32 da = d[3];
  if (da == 0) {
    d[0] = static_cast<Byte>(Mul8(s[0], cover));
    d[1] = static_cast<Byte>(Mul8(s[1], cover));
    d[2] = static_cast<Byte>(Mul8(s[2], cover));
    d[3] = static_cast<Byte>(a);
    return true;
  }
  const UInt32 inv = 255 - a;
  d[0] = static_cast<Byte>(AGG::Min255(Mul8(s[0], cover) + Mul8(d[0], inv)));
  d[1] = static_cast<Byte>(AGG::Min255(Mul8(s[1], cover) + Mul8(d[1], inv)));
  d[2] = static_cast<Byte>(AGG::Min255(Mul8(s[2], cover) + Mul8(d[2], inv)));
  d[3] = static_cast<Byte>(da + a - Mul8(a, da));
  return true;
}

// FastPixel4 of `len` pixels under one cover, four pixels a step: the
// colour's share (its channels and alpha times the cover) is the same for
// every pixel, the destination is weighed by 255 less the resulting alpha,
// and an empty destination pixel (alpha 0) takes the share alone. The sums
// stay within 16 bits: 255 * 255 + 128 plus its eighth shift.
void ConstantCoverSpan4(Byte* p, Int32 len, const Byte* s, UInt32 sa, UInt32 cover) noexcept {
  if (cover == 0 || len <= 0) return;
  const UInt32 a = Mul8(sa, cover);
  if (a == 0) return;
  const UInt32 inv = 255 - a;
  // The share of each channel: channels times the cover, alpha a.
  const auto share = [&](UInt32 i) { return static_cast<short>(i == 3 ? a : Mul8(s[i], cover)); };
  const __m128i add = _mm_setr_epi16(share(0), share(1), share(2), share(3), share(0), share(1), share(2), share(3));
  // Colour channels weigh the destination by inv; alpha keeps da - da a.
  const __m128i weight = _mm_setr_epi16(static_cast<short>(inv), static_cast<short>(inv), static_cast<short>(inv),
                                        static_cast<short>(a), static_cast<short>(inv), static_cast<short>(inv),
                                        static_cast<short>(inv), static_cast<short>(a));
  const __m128i alpha_lane = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto half = [&](__m128i d16) {
    const __m128i t = AGG::Mul8Lanes(d16, weight);
    // Colour lanes: + t; the alpha lane: + da - t.
    const __m128i signed_t = _mm_sub_epi16(_mm_xor_si128(t, alpha_lane), alpha_lane);
    return _mm_add_epi16(_mm_and_si128(d16, alpha_lane), signed_t);
  };
  const __m128i shares = _mm_packus_epi16(add, add);
  const auto four = [&](__m128i d) {
    __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
    // Empty pixels: the share alone.
    r = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero), r);
    // The share added per byte, saturated as Min255 of the scalar sum.
    return _mm_adds_epu8(r, shares);
  };
  Int32 i = 0;
  for (; i + 4 <= len; i += 4, p += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four(d));
  }
  for (; i < len; ++i, p += 4) FastPixel4(p, s, sa, cover);
}

}  // namespace

namespace {

// FastPixel4 of four pixels `d` under their own covers (the four bytes of
// `c4`'s low word), for a colour whose alpha is not 0, in 16-bit lanes:
// each pixel's share of the colour (channels and alpha times its cover, the
// alpha share a), the destination weighed by 255 - a (its alpha by a, kept
// as da - da a), an empty pixel taking the share alone and a pixel whose
// share of alpha is 0 left as it is.
struct CoveredFour {
  __m128i colour;  // s0 s1 s2 sa, twice, in 16-bit lanes
  __m128i alpha_lane = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  __m128i full = _mm_set1_epi16(255);
  __m128i zero = _mm_setzero_si128();
  __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));

  explicit CoveredFour(const Byte* s) noexcept {
    colour = _mm_setr_epi16(s[0], s[1], s[2], s[3], s[0], s[1], s[2], s[3]);
  }
  // Two pixels: the share, and the weighed destination without it.
  void Half(__m128i d16, __m128i c16, __m128i& share, __m128i& rest) const noexcept {
    share = AGG::Mul8Lanes(colour, c16);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(share, 0xFF), 0xFF);
    const __m128i weight =
        _mm_or_si128(_mm_and_si128(alpha_lane, a), _mm_andnot_si128(alpha_lane, _mm_sub_epi16(full, a)));
    const __m128i t = AGG::Mul8Lanes(d16, weight);
    rest = _mm_add_epi16(_mm_and_si128(d16, alpha_lane), _mm_sub_epi16(_mm_xor_si128(t, alpha_lane), alpha_lane));
  }
  __m128i Blend(__m128i d, __m128i c4) const noexcept {
    const __m128i c = _mm_unpacklo_epi8(c4, zero);
    const __m128i pairs = _mm_unpacklo_epi16(c, c);
    __m128i share_lo, rest_lo, share_hi, rest_hi;
    Half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs), share_lo, rest_lo);
    Half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs), share_hi, rest_hi);
    const __m128i shares = _mm_packus_epi16(share_lo, share_hi);
    __m128i r = _mm_packus_epi16(rest_lo, rest_hi);
    r = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero), r);
    r = _mm_adds_epu8(r, shares);
    const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(shares, alpha_bytes), zero);
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
  }
};

// CoveredFour's blend over `len` pixels (a multiple of 4); whether any
// cover was not 0. Kept out of line: short spans need none of its set-up.
[[gnu::noinline]] bool CoveredFours(Byte* p, Int32 len, const Byte* color, const Byte* covers) noexcept {
  const CoveredFour four(color);
  bool touched = false;
  for (Int32 i = 0; i < len; i += 4, p += 16) {
    UInt32 c;
    std::memcpy(&c, covers + i, 4);
    if (c == 0) continue;
    touched = true;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four.Blend(d, _mm_cvtsi32_si128(static_cast<int>(c))));
  }
  return touched;
}

}  // namespace

void PixFmt::FastSolidSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers) noexcept {
  const UInt32 sa = color[3];
  if (sa == 0 || len <= 0) return;
  // A pixel is touched when its cover is not 0, whatever its share.
  bool touched = false;
  Int32 i = 0;
  if (len >= 4) {
    i = len & ~3;
    touched = CoveredFours(p, i, color, covers);
    p += 4 * static_cast<size_t>(i);
  }
  // Short spans and the last pixels one by one. The edge pixels of a shape
  // often meet the same destination under the same cover row after row
  // (the left and right edges of a line, a pixel each, in turn): the last
  // two partly covered results are kept with what they were made of.
  UInt32 colour;
  std::memcpy(&colour, color, 4);
  for (; i < len; ++i, p += 4) {
    const UInt32 c = covers[i];
    if (c == 0) continue;
    touched = true;
    if (c == 255 && sa == 255) {
      std::memcpy(p, &colour, 4);
      continue;
    }
    UInt32 d;
    std::memcpy(&d, p, 4);
    const auto same = [&](const EdgeMemo& m) { return c == m.cover && d == m.dest && colour == m.colour; };
    if (same(m_edge_memo[0])) {
      std::memcpy(p, &m_edge_memo[0].result, 4);
      continue;
    }
    if (same(m_edge_memo[1])) {
      std::memcpy(p, &m_edge_memo[1].result, 4);
      continue;
    }
    FastPixel4(p, color, sa, c);
    // The newer result first, the older one kept beside it.
    m_edge_memo[1] = m_edge_memo[0];
    EdgeMemo& memo = m_edge_memo[0];
    memo.cover = c;
    memo.dest = d;
    memo.colour = colour;
    std::memcpy(&memo.result, p, 4);
  }
  if (touched) m_mask_value = 255;
}

bool PixFmt::OnlySoftMask4() const noexcept {
  const bool plates = m_plate_list != nullptr && m_plate_list->Count() != 0;
  return m_smask != nullptr && m_pixel_bytes == 4 && m_alpha_index == 3 && !m_z_buffer && !m_overprint &&
         m_paint_kind != kPaintSinglePlate && !plates && !m_knockout_result && !m_knockout_shape && !m_group_alpha &&
         !m_alpha_is_shape && !(!m_alpha_in_colour && m_const_alpha < 255) && !m_cover_alpha_only &&
         Rast::IsPlainNormal(m_blend);
}

bool PixFmt::TrackedSpan4() const noexcept {
  const bool plates = m_plate_list != nullptr && m_plate_list->Count() != 0;
  return m_span_tracking != nullptr && m_z_buffer != nullptr && m_tracking != nullptr && m_pixel_bytes == 4 &&
         m_alpha_index == 3 && !m_overprint && m_paint_kind != kPaintSinglePlate && !plates && !m_knockout_result &&
         !m_knockout_shape && !m_group_alpha && !m_alpha_is_shape && m_blend == Rast::CompositeNothing;
}

namespace {

// Whether the alphas of the 16 packed 4-byte pixels from s are all 255
// (`opaque`) or all 0 (`empty`).
inline void SixteenAlphas(const Byte* s, bool& opaque, bool& empty) noexcept {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d)), alpha);
  const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), alpha);
  opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(all, alpha)) == 0xFFFF;
  empty = _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
}

// FastPixel4 of four packed source pixels `s` over four destination pixels
// `d` under full cover, in 16-bit lanes: each channel and the alpha is the
// source's plus the destination's weighed by 255 less the source alpha
// (for the alpha da + sa - sa da, as Mul8 rounds without ties); an empty
// destination (whatever its colour bytes) or an opaque source gives the
// source, a source of alpha 0 leaves its pixel.
inline __m128i OverFour(__m128i d, __m128i s) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // 255 - alpha in every byte of its pixel.
  __m128i inv = _mm_srli_epi32(_mm_andnot_si128(s, alpha_bytes), 24);
  inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 8));
  inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
  const __m128i lo = AGG::Mul8Lanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(inv, zero));
  const __m128i hi = AGG::Mul8Lanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(inv, zero));
  const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero);
  const __m128i r = _mm_adds_epu8(s, _mm_andnot_si128(empty, _mm_packus_epi16(lo, hi)));
  const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(s, alpha_bytes), zero);
  return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
}

// FastPixel4 of four packed source pixels `s` over `d` under their own
// covers (the four bytes of `c4`), in 16-bit lanes: the source times the
// cover (its alpha a), plus the destination weighed by 255 - a unless it
// is empty; a pixel whose a is 0 is left as it is.
inline __m128i CoveredOverFour(__m128i d, __m128i s, UInt32 c4) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_set1_epi16(255);
  const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
  const __m128i pairs = _mm_unpacklo_epi16(c, c);
  const auto half = [&](__m128i s16, __m128i d16, __m128i c16, __m128i& share, __m128i& rest) {
    share = AGG::Mul8Lanes(s16, c16);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(share, 0xFF), 0xFF);
    rest = AGG::Mul8Lanes(d16, _mm_sub_epi16(full, a));
  };
  __m128i share_lo, rest_lo, share_hi, rest_hi;
  half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(pairs, pairs), share_lo, rest_lo);
  half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(pairs, pairs), share_hi, rest_hi);
  const __m128i shares = _mm_packus_epi16(share_lo, share_hi);
  const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero);
  const __m128i r = _mm_adds_epu8(shares, _mm_andnot_si128(empty, _mm_packus_epi16(rest_lo, rest_hi)));
  const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(shares, alpha_bytes), zero);
  return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
}

// Whether the 16 bytes from m are all 255.
inline bool SixteenFull(const Byte* m) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) == 0xFFFF;
}

}  // namespace

void PixFmt::SoftMaskedSpan4(Int32 x, Int32 y, Int32 len, const Byte* colors, UInt32 color_step, const Byte* covers,
                             UInt32 cover) noexcept {
  if (len <= 0) return;
  // The mask row of y, or none when y lies outside the mask.
  const Int64 my = Int64{y} + m_smask_y;
  const Byte* mask_row = m_smask_width != 0 && m_smask_height != 0 && my >= 0 && my < m_smask_height
                             ? m_smask + static_cast<UInt64>(my) * m_smask_stride
                             : nullptr;
  Byte* p = PixPtr(x, y);
  const Int64 mx0 = Int64{x} + m_smask_x;
  // A pixel under mask value 0 is left as it is; the only trace of it is
  // m_mask_value, which becomes 0 when it would have been painted.
  const auto pass_hidden = [&](Int32 from, Int32 to) {
    if (m_mask_value == 0) return;
    for (Int32 k = from; k < to; ++k)
      if ((covers ? covers[k] : cover) != 0 && colors[static_cast<size_t>(k) * color_step + 3] != 0) {
        m_mask_value = 0;
        return;
      }
  };
  if (!mask_row && m_smask_outside == 0) {
    pass_hidden(0, len);
    return;
  }
  // One pixel as BlendPixel leaves it (inlined: it is the inner loop).
  const auto one = [&](Int32 k) __attribute__((always_inline)) {
    UInt32 c = covers ? covers[k] : cover;
    const Byte* s = colors + static_cast<size_t>(k) * color_step;
    const UInt32 sa = s[3];
    if (c == 0 || sa == 0) return;
    const Int64 at = mx0 + k;
    const UInt32 m = mask_row && at >= 0 && at < m_smask_width ? mask_row[at] : m_smask_outside;
    m_mask_value = m;
    if (m != 255) c = Mul8(c, m);
    FastPixel4(p + 4 * static_cast<size_t>(k), s, sa, c);
  };
  if constexpr (std::endian::native == std::endian::little) {
    if ((color_step == 4 || color_step == kColorRecordBytes) && mask_row) {
      // Packed source pixels (a group bitmap) or records, four at a time
      // where the mask row holds them: nothing to do where every cover or
      // every alpha is 0, the plain composite under full cover and mask,
      // only the mask value's trace under a mask of 0.
      const UInt32 same = cover * 0x01010101u;
      const bool full_cover = covers == nullptr && cover == 255;
      Int32 i = 0;
      while (i < len) {
        const Int64 mx = mx0 + i;
        if (color_step == 4 && full_cover && i + 16 <= len && mx >= 0 && mx + 16 <= m_smask_width) {
          // Sixteen pixels at once where they are all empty, or all opaque
          // under a full mask.
          bool opaque, empty;
          SixteenAlphas(colors + 4 * static_cast<size_t>(i), opaque, empty);
          if (empty) {
            i += 16;
            continue;
          }
          if (opaque && SixteenFull(mask_row + mx)) {
            std::memcpy(p + 4 * static_cast<size_t>(i), colors + 4 * static_cast<size_t>(i), 64);
            m_mask_value = 255;
            i += 16;
            continue;
          }
        }
        if (i + 4 > len || mx < 0 || mx + 4 > m_smask_width) {
          one(i++);
          continue;
        }
        UInt32 v[4], c4 = same, m4;
        for (size_t k = 0; k < 4; ++k) std::memcpy(&v[k], colors + (static_cast<size_t>(i) + k) * color_step, 4);
        if (covers) std::memcpy(&c4, covers + i, 4);
        std::memcpy(&m4, mask_row + mx, 4);
        if (c4 == 0 || ((v[0] | v[1] | v[2] | v[3]) & 0xFF000000u) == 0) {
          // Every pixel is skipped.
        } else if (m4 == 0) {
          pass_hidden(i, i + 4);
        } else if (m4 == ~UInt32{0} && c4 == ~UInt32{0}) {
          // Full mask and cover: some source alpha is not 0.
          Byte* q = p + 4 * static_cast<size_t>(i);
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
          const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(q), OverFour(d, src));
          m_mask_value = 255;
        } else {
          // Each pixel under its cover times its mask value; the mask value
          // left is that of the last pixel painted (cover and alpha not 0).
          UInt32 ce = 0;
          for (UInt32 k = 0; k < 4; ++k) {
            const UInt32 c = (c4 >> (8 * k)) & 255, m = (m4 >> (8 * k)) & 255;
            ce |= Mul8(c, m) << (8 * k);
          }
          Byte* q = p + 4 * static_cast<size_t>(i);
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
          const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(q), CoveredOverFour(d, src, ce));
          for (UInt32 k = 4; k-- > 0;)
            if (((c4 >> (8 * k)) & 255) != 0 && (v[k] >> 24) != 0) {
              m_mask_value = (m4 >> (8 * k)) & 255;
              break;
            }
        }
        i += 4;
      }
      return;
    }
  }
  for (Int32 i = 0; i < len;) {
    const Int64 mx = mx0 + i;
    if (mask_row && i + 8 <= len && mx >= 0 && mx + 8 <= m_smask_width) {
      // Eight mask bytes of 0 at a time.
      UInt64 v;
      std::memcpy(&v, mask_row + mx, 8);
      if (v == 0) {
        pass_hidden(i, i + 8);
        i += 8;
        continue;
      }
    }
    const Int32 end = i + 8 < len ? i + 8 : len;
    for (; i < end; ++i) one(i);
  }
}

void PixFmt::BlendHLine(Int32 x, Int32 y, Int32 len, const Byte* color, UInt32 cover) {
  if (len <= 0 || cover == 0) return;
  Byte* p = PixPtr(x, y);
  const UInt32 step = m_pixel_bytes;
  if (m_fast_kind) {
    if (color[m_alpha_index] == 255 && cover == 255) {
      if (step == 4) {
        // Opaque pixels are stored sixteen, then four at a time.
        UInt32 v;
        std::memcpy(&v, color, 4);
        const __m128i four = _mm_set1_epi32(static_cast<int>(v));
        Int32 i = 0;
        for (; i + 16 <= len; i += 16, p += 64) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), four);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), four);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), four);
        }
        for (; i + 4 <= len; i += 4, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
        for (; i < len; ++i, p += 4) std::memcpy(p, &v, 4);
      } else {
        for (Int32 i = 0; i < len; ++i, p += step) std::memcpy(p, color, step);
      }
      return;
    }
    if (step == 4) {
      const UInt32 sa = color[3];
      if (sa == 0) return;
      m_mask_value = 255;
      ConstantCoverSpan4(p, len, color, sa, cover);
      return;
    }
    for (Int32 i = 0; i < len; ++i, p += step) BlendPixelWithCoverage(p, color, cover);
    return;
  }
  if (OnlySoftMask4()) {
    SoftMaskedSpan4(x, y, len, color, 0, nullptr, cover);
    return;
  }
  if (TrackedSpan4()) {
    m_span_tracking(*this, x, y, len, color, 0, nullptr, cover);
    return;
  }
  if (!BlendPixelEntry(color, cover)) return;
  for (Int32 i = 0; i < len; ++i, p += step) BlendKnownPixel(p, color, cover, x + i, y);
}

void PixFmt::BlendColorSpan(Int32 x, Int32 y, Int32 len, const Byte* colors, const Byte* covers, UInt32 cover) {
  if (len <= 0) return;
  Byte* p = PixPtr(x, y);
  const UInt32 step = m_pixel_bytes;
  if (m_fast_kind) {
    if (covers) {
      for (Int32 i = 0; i < len; ++i, p += step, colors += kColorRecordBytes) FastPixel(p, colors, covers[i]);
    } else {
      for (Int32 i = 0; i < len; ++i, p += step, colors += kColorRecordBytes) FastPixel(p, colors, cover);
    }
    return;
  }
  if (OnlySoftMask4()) {
    SoftMaskedSpan4(x, y, len, colors, kColorRecordBytes, covers, cover);
    return;
  }
  if (TrackedSpan4()) {
    m_span_tracking(*this, x, y, len, colors, kColorRecordBytes, covers, cover);
    return;
  }
  for (Int32 i = 0; i < len; ++i, p += step, colors += kColorRecordBytes) {
    const UInt32 c = covers ? covers[i] : cover;
    if (BlendPixelEntry(colors, c)) BlendKnownPixel(p, colors, c, x + i, y);
  }
}

template <UInt32 kStep>
void PixFmt::FastSpan4(Byte* p, Int32 len, const Byte* src, const Byte* covers, UInt32 cover) noexcept {
  Int32 i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time: FastPixel leaves a pixel under cover 0 or of
    // alpha 0 alone and copies an opaque one under full cover.
    const UInt32 same = cover * 0x01010101u;
    const bool full_cover = covers == nullptr && cover == 255;
    for (; i + 4 <= len; i += 4) {
      if (kStep == 4 && full_cover && i + 16 <= len) {
        // Sixteen empty or opaque packed pixels at once.
        bool opaque, empty;
        SixteenAlphas(src + 4 * static_cast<size_t>(i), opaque, empty);
        if (empty || opaque) {
          if (opaque) std::memcpy(p + 4 * static_cast<size_t>(i), src + 4 * static_cast<size_t>(i), 64);
          i += 12;
          continue;
        }
      }
      UInt32 v[4], c4 = same;
      for (size_t k = 0; k < 4; ++k) std::memcpy(&v[k], src + (static_cast<size_t>(i) + k) * kStep, 4);
      if (covers) std::memcpy(&c4, covers + i, 4);
      if (c4 == 0 || ((v[0] | v[1] | v[2] | v[3]) & 0xFF000000u) == 0) continue;
      if (c4 == ~UInt32{0} && (v[0] & v[1] & v[2] & v[3]) >= 0xFF000000u) {
        std::memcpy(p + 4 * static_cast<size_t>(i), v, 16);
        continue;
      }
      if (c4 == ~UInt32{0}) {
        // Full cover: a source alpha strictly between 0 and 255 leaves the
        // mask value 255, as BlendPixelWithCoverage does.
        Byte* q = p + 4 * static_cast<size_t>(i);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i s4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), OverFour(d, s4));
        for (const UInt32 w : v)
          if ((w >> 24) - 1u < 254u) m_mask_value = 255;
        continue;
      }
      for (Int32 k = i; k < i + 4; ++k)
        FastPixel(p + 4 * static_cast<size_t>(k), src + static_cast<size_t>(k) * kStep, covers ? covers[k] : cover);
    }
  }
  for (; i < len; ++i)
    FastPixel(p + 4 * static_cast<size_t>(i), src + static_cast<size_t>(i) * kStep, covers ? covers[i] : cover);
}

bool PixFmt::BlendPixelSpan4(Int32 x, Int32 y, Int32 len, const Byte* src, const Byte* covers, UInt32 cover) {
  if (m_pixel_bytes != 4 || m_alpha_index != 3) return false;
  if (!m_fast_kind) {
    if (!OnlySoftMask4()) return false;
    SoftMaskedSpan4(x, y, len, src, 4, covers, cover);
    return true;
  }
  if (len > 0) FastSpan4<4>(PixPtr(x, y), len, src, covers, cover);
  return true;
}

void PixFmt::BlendColorHSpan4(Int32 x, Int32 y, Int32 len, const Byte* src, UInt32 cover) {
  if (m_pixel_bytes != 4) return;  // the source pixels have the destination's layout
  if (!m_fast_kind && len > 0 && TrackedSpan4()) {
    m_span_tracking(*this, x, y, len, src, 4, nullptr, cover);
    return;
  }
  if (!m_fast_kind && OnlySoftMask4()) {
    SoftMaskedSpan4(x, y, len, src, 4, nullptr, cover);
    return;
  }
  Byte* p = PixPtr(x, y);
  if (m_fast_kind && cover == 255 && m_alpha_index == 3) {
    // The fast composite copies an opaque pixel under full cover: runs of
    // them are copied at once, four alphas tested together.
    Int32 i = 0;
    while (i < len) {
      Int32 j = i;
      if constexpr (std::endian::native == std::endian::little) {
        for (UInt32 v[4]; j + 4 <= len; j += 4) {
          std::memcpy(v, src + 4 * static_cast<size_t>(j), 16);
          if ((v[0] & v[1] & v[2] & v[3]) < 0xFF000000u) break;
        }
      }
      while (j < len && src[4 * static_cast<size_t>(j) + 3] == 255) ++j;
      if (j > i) {
        std::memcpy(p + 4 * static_cast<size_t>(i), src + 4 * static_cast<size_t>(i), 4 * static_cast<size_t>(j - i));
        i = j;
        continue;
      }
      BlendPixelWithCoverage(p + 4 * static_cast<size_t>(i), src + 4 * static_cast<size_t>(i), 255);
      ++i;
    }
    return;
  }
  PackedPixels(x, y, len, p, src, 4, cover);
}

void PixFmt::PackedPixels(Int32 x, Int32 y, Int32 len, Byte* p, const Byte* src, UInt32 step, UInt32 cover) {
  if (m_fast_kind) {
    for (Int32 i = 0; i < len; ++i, p += m_pixel_bytes, src += step) FastPixel(p, src, cover);
    return;
  }
  // BlendPixel of each pixel, whose position is known.
  for (Int32 i = 0; i < len; ++i, p += m_pixel_bytes, src += step)
    if (BlendPixelEntry(src, cover)) BlendKnownPixel(p, src, cover, x + i, y);
}

void PixFmt::BlendColorHSpan5(Int32 x, Int32 y, Int32 len, const Byte* src, UInt32 cover) {
  if (m_pixel_bytes != 5) return;
  Byte* p = PixPtr(x, y);
  PackedPixels(x, y, len, p, src, 5, cover);
}

void PixFmt::CopyColorHSpan4(Int32 x, Int32 y, Int32 len, const Byte* src) {
  if (len <= 0) return;
  if (m_fast_kind && m_pixel_bytes == 4) {
    std::memcpy(PixPtr(x, y), src, static_cast<size_t>(len) * 4);
    return;
  }
  BlendColorHSpan4(x, y, len, src, 255);
}

}  // namespace PDF
}  // namespace zel
