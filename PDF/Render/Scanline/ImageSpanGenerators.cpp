/*
 * Fills spans of device pixels from a slice of source samples. Each generator starts its
 * interpolator at the first pixel of the span, steps it once per output record and reads its
 * coordinates as fixed point: the low eight bits are the fraction, the rest the source pixel. The
 * nearest and bilinear kinds read one or four samples. The resampling kinds weigh a whole
 * footprint, whose size comes from Prepare, so that must run before Generate. Generators move the
 * accessor and interpolator they point to. The last functions build the filter table and mix two
 * finished spans.
 */
#include "PDF/Render/Scanline/ImageSpanGenerators.h"

#include <cmath>
#include <cstring>

#include "PDF/ColorHelpers.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace AGG {

namespace {

constexpr Int32 kRecord = static_cast<Int32>(PDF::kColorRecordBytes);

// A colour-table entry as a colour record (CMYK entries complemented).
inline void PutTableColor(Byte* c, PDF::ByteColorCache& table, UInt32 v) {
  // The entry size sets both the copy and the place of alpha: four-byte entries are inverted (10
  // becomes 245) with alpha at c[4], three-byte ones are copied with alpha at c[3].
  const Int32 n = table.EntrySize();
  const Byte* e = table.Get(static_cast<Byte>(v));
  if (n == 4) {
    for (Int32 j = 0; j < 4; ++j) c[j] = static_cast<Byte>(255 - e[j]);
  } else {
    std::memcpy(c, e, static_cast<size_t>(n));
  }
  c[n] = 255;
}

inline Int32 Clamp255(Int32 v) noexcept { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

// Takes the pixel that contains the sample point, so the half-pixel shift of the bilinear paths is
// absent. Colorants are copied as stored, and CMYK is inverted whatever straight_cmyk says.
void SpanImageNearest::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const ImageSourceLayout& l = m_layout;
  const bool kind3 = !l.colorants && l.channels == 3, kind4 = !l.colorants && l.channels == 4;
  if (!l.colorants && !kind3 && !kind4) return;  // no layout to copy
  const Int32 n = l.Colors();
  m_interp->Begin(x, y);
  for (Int32 i = 0; i < len; ++i, colors += kRecord, ++*m_interp) {
    Int32 sx, sy;
    m_interp->Coordinates(sx, sy);
    const Byte* p = m_source->Pixel(sx >> 8, sy >> 8);
    if (kind4) {
      for (Int32 j = 0; j < 4; ++j) colors[j] = static_cast<Byte>(255 - p[j]);
    } else {
      std::memcpy(colors, p, static_cast<size_t>(n));
    }
    colors[n] = l.has_alpha ? p[n] : 255;
  }
}

namespace {

// Bilinear direct colour of a fixed layout: `N` colour bytes, then alpha
// when the source has it; CMYK bytes complemented when asked. The layout is
// known at compile time, so the per-channel loops unroll and the pixel loop
// tests nothing but its end.
template <Int32 N, bool kAlpha, bool kComplement>
void BilinearDirect(const ImageAccessorClamp& src, SpanInterpolatorIncremental& interp, Byte* colors, Int32 len) {
  for (Int32 i = 0; i < len; ++i, colors += kRecord, ++interp) {
    Int32 sx, sy;
    interp.Coordinates(sx, sy);
    // Weights are measured between pixel centres, which lie at 128. A coordinate of 100 becomes
    // -28, which splits into pixel -1 and fraction 228, so pixel 0 weighs 228/256 and the clamped
    // edge supplies the other 28.
    sx -= 128;
    sy -= 128;
    const UInt32 fx = static_cast<UInt32>(sx & 255), fy = static_cast<UInt32>(sy & 255);
    // The four weights add up to 65536, so adding 32768 and shifting by 16 rounds to nearest. With
    // fx = 64 and fy = 0, samples 100 and 200 weigh 49152 and 16384 and give 125.
    const UInt32 w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const Byte* p[4];
    src.Quad(sx >> 8, sy >> 8, p);
    for (Int32 j = 0; j < N; ++j) {
      UInt32 s = 32768;
      for (int k = 0; k < 4; ++k) s += w[k] * (kComplement ? 255u - p[k][j] : p[k][j]);
      colors[j] = static_cast<Byte>(s >> 16);
    }
    if constexpr (kAlpha) {
      UInt32 s = 32768;
      for (int k = 0; k < 4; ++k) s += w[k] * p[k][N];
      colors[N] = static_cast<Byte>(s >> 16);
    } else {
      colors[N] = 255;
    }
  }
}

}  // namespace

void SpanImageBilinear::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const ImageSourceLayout& l = m_layout;
  const Int32 n = l.Colors();
  m_interp->Begin(x, y);
  if (!l.colorants) {
    const bool complement = n == 4 && !l.straight_cmyk;
    const ImageAccessorClamp& src = *m_source;
    SpanInterpolatorIncremental& interp = *m_interp;
    if (n == 3) {
      l.has_alpha ? BilinearDirect<3, true, false>(src, interp, colors, len)
                  : BilinearDirect<3, false, false>(src, interp, colors, len);
    } else if (n == 4) {
      if (complement)
        l.has_alpha ? BilinearDirect<4, true, true>(src, interp, colors, len)
                    : BilinearDirect<4, false, true>(src, interp, colors, len);
      else
        l.has_alpha ? BilinearDirect<4, true, false>(src, interp, colors, len)
                    : BilinearDirect<4, false, false>(src, interp, colors, len);
    } else {
      l.has_alpha ? BilinearDirect<1, true, false>(src, interp, colors, len)
                  : BilinearDirect<1, false, false>(src, interp, colors, len);
    }
    return;
  }
  // Colorants: any number of them, each sample weighed only where the
  // pixel is not transparent.
  for (Int32 i = 0; i < len; ++i, colors += kRecord, ++*m_interp) {
    Int32 sx, sy;
    m_interp->Coordinates(sx, sy);
    sx -= 128;
    sy -= 128;
    const UInt32 fx = static_cast<UInt32>(sx & 255), fy = static_cast<UInt32>(sy & 255);
    const UInt32 w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const Byte* p[4];
    m_source->Quad(sx >> 8, sy >> 8, p);
    UInt32 alpha = 0;
    for (Int32 j = 0; j < n; ++j) {
      UInt32 s = 32768;
      // The sum runs over inverted values and is inverted back below, so a skipped transparent
      // pixel counts as plate value 255. Half the weight on an opaque 55 and half on a transparent
      // pixel gives 100, stored as 155.
      for (int k = 0; k < 4; ++k)
        if (!l.has_alpha || p[k][n] != 0) s += w[k] * (255u - p[k][j]);
      colors[j] = static_cast<Byte>(255 - (s >> 16));
    }
    if (l.has_alpha) {
      for (int k = 0; k < 4; ++k) alpha += w[k] * p[k][n];
      colors[n] = static_cast<Byte>(alpha >> 16);
    } else {
      colors[n] = 255;
    }
  }
}

namespace {

// The bilinear value of one-byte samples at the interpolator's position.
inline UInt32 BilinearByte(ImageAccessorClamp& src, Int32 sx, Int32 sy) noexcept {
  sx -= 128;
  sy -= 128;
  const UInt32 fx = static_cast<UInt32>(sx & 255), fy = static_cast<UInt32>(sy & 255);
  UInt32 s = 32768;
  // The accessor is a moving cursor, so these reads must stay in this order as separate
  // statements: upper left, upper right, lower left, lower right.
  s += (256 - fx) * (256 - fy) * *src.Span(sx >> 8, sy >> 8, 2);
  s += fx * (256 - fy) * *src.NextX();
  s += (256 - fx) * fy * *src.NextY();
  s += fx * fy * *src.NextX();
  return s >> 16;
}

}  // namespace

void SpanImageBilinearGray::Generate(Byte* pairs, Int32 x, Int32 y, Int32 len) {
  m_interp->Begin(x, y);
  for (Int32 i = 0; i < len; ++i, pairs += 2, ++*m_interp) {
    Int32 sx, sy;
    m_interp->Coordinates(sx, sy);
    pairs[0] = static_cast<Byte>(BilinearByte(*m_source, sx, sy));
    pairs[1] = 255;
  }
}

void SpanImageNearestGray::Generate(Byte* pairs, Int32 x, Int32 y, Int32 len) {
  m_interp->Begin(x, y);
  for (Int32 i = 0; i < len; ++i, pairs += 2, ++*m_interp) {
    Int32 sx, sy;
    m_interp->Coordinates(sx, sy);
    pairs[0] = *m_source->Pixel(sx >> 8, sy >> 8);
    pairs[1] = 255;
  }
}

void SpanImageBilinearTable::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  m_interp->Begin(x, y);
  for (Int32 i = 0; i < len; ++i, colors += kRecord, ++*m_interp) {
    Int32 sx, sy;
    m_interp->Coordinates(sx, sy);
    // The indexes are blended, not the colours: halfway between indexes 10 and 20 the result is
    // entry 15.
    PutTableColor(colors, *m_table, BilinearByte(*m_source, sx, sy));
  }
}

// Turns the matrix into the fixed-point scales that Footprint uses. It must run again after the
// matrix, the limit or a blur changes; until it runs, the scales stand for 1.
void SpanImageResampleAffine::Prepare() noexcept {
  const Common::Matrix2D& m = *m_interp->Matrix();
  // Source pixels per device pixel along each source axis.
  double sx = std::sqrt(m.m_a * m.m_a + m.m_c * m.m_c);
  double sy = std::sqrt(m.m_b * m.m_b + m.m_d * m.m_d);
  if (!std::isfinite(sx)) sx = m_scale_limit;
  if (!std::isfinite(sy)) sy = m_scale_limit;
  // Bounds the number of source pixels read per device pixel. Scales 10 and 4 under a limit of 20
  // become 5 and 4.
  if (sx * sy > m_scale_limit) {
    sx = sx * m_scale_limit / (sx * sy);
    sy = sy * m_scale_limit / (sx * sy);
  }
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  if (sx > m_scale_limit) sx = m_scale_limit;
  if (sy > m_scale_limit) sy = m_scale_limit;
  sx *= m_blur_x;
  sy *= m_blur_y;
  auto field = [](double s, Int32& r, Int32& inv) {
    // The negated test also catches NaN. Scales under 1 stay at 256, so enlarging never narrows
    // the filter below its own width. A scale of 2.5 gives r = 640 and inv = 102.
    if (!(s >= 1)) {
      r = inv = 256;
      return;
    }
    r = static_cast<Int32>(s * 256 + 0.5);
    inv = static_cast<Int32>(256 / s + 0.5);
  };
  field(sx, m_rx, m_rx_inv);
  field(sy, m_ry, m_ry_inv);
}

// Visits the footprint row by row, moving through the source one pixel at a time and through the
// weight table by the inverse scales. The total grows with the footprint, about 4 x 16384 at scale
// 2 on both axes, so callers divide by it.
template <class F>
Int32 SpanImageResampleAffine::Footprint(ImageAccessorClamp& src, F&& f) {
  const Int32 diameter = static_cast<Int32>(m_filter->Diameter());
  const Int32 filter_scale = diameter << 8;
  const Int16* weights = m_filter->Weights();
  Int32 x, y;
  m_interp->Coordinates(x, y);
  x += 128 - ((diameter * m_rx) >> 1);
  y += 128 - ((diameter * m_ry) >> 1);
  const Int32 len_x = (diameter * m_rx + 255) >> 8;
  Int32 y_hr = ((255 - (y & 255)) * m_ry_inv) >> 8;
  // Table position of the first column. At scale 2 and coordinate 1000 the footprint starts at
  // 616, pixel 2 with fraction 104, so the walk reads table entries 75, 203, 331 and 459 for
  // pixels 2 to 5.
  const Int32 x_hr0 = ((255 - (x & 255)) * m_rx_inv) >> 8;
  Int32 total = 0;
  const Byte* p = src.Span(x >> 8, y >> 8, len_x);
  for (;;) {
    const Int32 wy = weights[y_hr];
    for (Int32 x_hr = x_hr0;;) {
      // Both factors have 14 fractional bits; the rounded shift brings their product back to 14.
      const Int32 w = (wy * weights[x_hr] + 8192) >> 14;
      f(p, w);
      total += w;
      x_hr += m_rx_inv;
      if (x_hr >= filter_scale) break;
      p = src.NextX();
    }
    y_hr += m_ry_inv;
    if (y_hr >= filter_scale) break;
    p = src.NextY();
  }
  return total;
}

void SpanImageResample::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const ImageSourceLayout& l = m_layout;
  const Int32 n = l.Colors();
  const bool complement = l.colorants || (n == 4);
  m_interp->Begin(x + 0.5, y + 0.5, len);
  for (Int32 i = 0; i < len; ++i, colors += kRecord, ++*m_interp) {
    // Room for the 32 colorants that Colors() allows, plus alpha.
    Int32 sum[33];
    for (Int32 j = 0; j < n; ++j) sum[j] = 8192;
    sum[n] = l.colorants ? 0 : 8192;
    const Int32 total = Footprint(*m_source, [&](const Byte* p, Int32 w) {
      if (l.has_alpha) sum[n] += w * p[n];
      // An inverted transparent pixel would add up to 255 of colour where nothing is painted. Its
      // weight still counts in the total, so it thins the result.
      if (complement && l.has_alpha && p[n] == 0) return;
      for (Int32 j = 0; j < n; ++j) sum[j] += w * (complement ? 255 - p[j] : p[j]);
    });
    // A zero total skips the division; the clamps below still bring the sums into byte range.
    if (total != 0)
      for (Int32 j = 0; j <= n; ++j) sum[j] /= total;
    const Int32 a = l.has_alpha ? Clamp255(sum[n]) : 255;
    for (Int32 j = 0; j < n; ++j) {
      // Keeps colour no greater than alpha, as premultiplied pixels require, even if rounding
      // pushes it over. Colorants are limited while inverted, so at alpha 100 a stored plate value
      // is at least 155.
      Int32 v = sum[j] < 0 ? 0 : sum[j] > a ? a : sum[j];
      if (l.colorants) v = 255 - v;
      colors[j] = static_cast<Byte>(v);
    }
    colors[n] = static_cast<Byte>(a);
  }
}

void SpanImageResampleTable::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  m_interp->Begin(x + 0.5, y + 0.5, len);
  // The table pointer also sets the output stride, so the caller's buffer must match: full records
  // with a table, two bytes without.
  const Int32 step = m_table ? kRecord : 2;
  for (Int32 i = 0; i < len; ++i, colors += step, ++*m_interp) {
    Int32 sum = 8192;
    const Int32 total = Footprint(*m_source, [&](const Byte* p, Int32 w) { sum += w * *p; });
    if (total != 0) sum /= total;
    const UInt32 v = static_cast<UInt32>(Clamp255(sum));
    if (m_table) {
      PutTableColor(colors, *m_table, v);
    } else {
      colors[0] = static_cast<Byte>(v);
      colors[1] = 255;
    }
  }
}

void MakeBilinearFilter(ImageFilterTable& table) {
  table.Realloc(1.0);
  Int16* w = table.Weights();
  // The middle of the table, 256 for a diameter of 2. Weights fall by 64 per entry from 16384
  // there, on both sides.
  const Int32 center = static_cast<Int32>(table.Diameter()) << 7;
  for (Int32 i = 0; i < center; ++i) {
    const double v = std::nearbyint((1.0 - i / 256.0) * 16384.0);
    w[center + i] = static_cast<Int16>(v);
    w[center - i] = static_cast<Int16>(v);
  }
  // The loop stops at w[1], so the first entry is filled from the last one. Normalize needs the
  // complete table and therefore comes last.
  w[0] = w[2 * center - 1];
  table.Normalize();
}

UInt32 LevelBlendWeight(double t) noexcept {
  if (t > 1) return 255;
  // Written as a negation so that NaN ends here and never reaches the integer cast.
  if (!(t >= 0)) return 0;
  return static_cast<UInt32>(t * 255.5);
}

void BlendLevelSpans(const Byte* a, const Byte* b, Byte* out, Int32 len, Int32 channels, Int32 step,
                     UInt32 w) noexcept {
  const Int32 iw = static_cast<Int32>(w);
  for (Int32 i = 0; i < len; ++i, a += step, b += step, out += step) {
    for (Int32 j = 0; j < channels; ++j) {
      // The double shift approximates a division by 255 and rounds down: a = 200, b = 100, w = 255
      // give d = 25500 and the result 199. Bytes past `channels` in a record are not written.
      const Int32 d = (Int32{a[j]} - Int32{b[j]}) * iw;
      out[j] = static_cast<Byte>(Int32{b[j]} + ((d + (d >> 8)) >> 8));
    }
  }
}

}  // namespace AGG
}  // namespace zel
