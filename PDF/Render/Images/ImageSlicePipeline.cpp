#include "PDF/Render/Images/ImageSlicePipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Exception.h"

namespace zel {
namespace PDF {

namespace {

// Adds the `n` bytes at `src` to the column sums at `col`; `first` sets
// them instead.
void AddColumns(const Byte* src, size_t n, bool first, UInt16* col) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (first) {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i* c = reinterpret_cast<__m128i*>(col + i);
      _mm_storeu_si128(c, _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(c + 1, _mm_unpackhi_epi8(v, zero));
    }
  } else {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i* c = reinterpret_cast<__m128i*>(col + i);
      _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(v, zero)));
      _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(v, zero)));
    }
  }
#endif
  for (; i < n; ++i) col[i] = static_cast<UInt16>((first ? 0 : col[i]) + src[i]);
}

// Adds the `n` bytes at `a` and at `b` (two source rows) to the column
// sums at `col`; `first` sets them to the pair's sums instead.
void AddColumnPair(const Byte* a, const Byte* b, size_t n, bool first, UInt16* col) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    __m128i* c = reinterpret_cast<__m128i*>(col + i);
    if (!first) {
      lo = _mm_add_epi16(lo, _mm_loadu_si128(c));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(c + 1));
    }
    _mm_storeu_si128(c, lo);
    _mm_storeu_si128(c + 1, hi);
  }
#endif
  for (; i < n; ++i) col[i] = static_cast<UInt16>((first ? 0 : col[i]) + a[i] + b[i]);
}

// Adds the `n` bytes of four source rows, `stride` apart from `a`, to the
// column sums at `col`; `first` sets them to the four rows' sums instead.
void AddColumnQuad(const Byte* a, size_t stride, size_t n, bool first, UInt16* col) noexcept {
  const Byte* b = a + stride;
  const Byte* c = b + stride;
  const Byte* d = c + stride;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
  for (; i + 16 <= n; i += 16) {
    const __m128i va = load(a), vb = load(b), vc = load(c), vd = load(d);
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)),
                               _mm_add_epi16(_mm_unpacklo_epi8(vc, zero), _mm_unpacklo_epi8(vd, zero)));
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)),
                               _mm_add_epi16(_mm_unpackhi_epi8(vc, zero), _mm_unpackhi_epi8(vd, zero)));
    __m128i* o = reinterpret_cast<__m128i*>(col + i);
    if (!first) {
      lo = _mm_add_epi16(lo, _mm_loadu_si128(o));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(o + 1));
    }
    _mm_storeu_si128(o, lo);
    _mm_storeu_si128(o + 1, hi);
  }
#endif
  for (; i < n; ++i) col[i] = static_cast<UInt16>((first ? 0 : col[i]) + a[i] + b[i] + c[i] + d[i]);
}

// The sums, channel by channel, of pixels [x, end) of `ch` values each.
template <class T>
void SumPixels(const T* src, Int64 x, Int64 end, Int32 ch, UInt32* dst) noexcept {
  for (Int32 c = 0; c < ch; ++c) dst[c] = 0;
  for (const T* p = src + x * ch; x < end; ++x, p += ch)
    for (Int32 c = 0; c < ch; ++c) dst[c] += p[c];
}

// One row of box sums across from column sums (any channel count).
void SumColumnRow(const BoxLevelShape& b, Int64 rw, const UInt16* col, Int64 rows, UInt32* dst) noexcept {
  const Int64 w = b.width, fx = b.fx;
  Int64 i = 0, x = 0;
#if defined(__SSE2__)
  if (b.channels == 4 && rows * fx * 255 <= 0xFFFF) {
    // A whole box's sums (`rows` column sums of fx pixels) stay within 16
    // bits: two pixels a load added in 16-bit lanes, the halves folded and
    // widened once a box.
    const __m128i zero = _mm_setzero_si128();
    for (const Int64 boxes = w / fx; i < boxes; ++i) {
      const Int64 end = x + fx;
      __m128i sum = zero;
      for (; x + 2 <= end; x += 2)
        sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x * 4)));
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      if (x < end) {
        sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + x * 4)));
        ++x;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_unpacklo_epi16(sum, zero));
    }
  }
  if (b.channels == 1 && (fx == 2 || fx == 4)) {
    // Adjacent column sums added as the two 16-bit halves of 32-bit
    // lanes: four boxes of two a step, or two boxes of four (whose lane
    // pairs are added once more); boxes wholly inside the row only.
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const Int64 boxes = w / fx;
    const Int64 step = fx == 2 ? 4 : 2;
    for (; i + step <= boxes; i += step, x += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x));
      const __m128i pairs = _mm_add_epi32(_mm_and_si128(v, low), _mm_srli_epi32(v, 16));
      if (fx == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), pairs);
      } else {
        // Lanes 0 + 1 and 2 + 3.
        const __m128i quads = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));
        const __m128i packed = _mm_shuffle_epi32(quads, 0x08);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), packed);
      }
    }
  }
#endif
  for (; i < rw; ++i) {
    const Int64 end = std::min(w, x + fx);
    if (b.channels == 4) {
#if defined(__SSE2__)
      // Two pixels' column sums a load, widened to 32 bits and added.
      const __m128i zero = _mm_setzero_si128();
      __m128i sum = zero;
      for (; x + 2 <= end; x += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + x * 4));
        sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero)));
      }
      if (x < end) {
        sum = _mm_add_epi32(sum,
                            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + x * 4)), zero));
        ++x;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), sum);
#else
      UInt32 s[4] = {0, 0, 0, 0};
      for (; x < end; ++x)
        for (int c = 0; c < 4; ++c) s[c] += col[x * 4 + c];
      for (int c = 0; c < 4; ++c) dst[i * 4 + c] = s[c];
#endif
    } else if (b.channels == 1) {
      UInt32 v = 0;
      for (; x < end; ++x) v += col[x];
      dst[i] = v;
    } else {
      SumPixels(col, x, end, b.channels, dst + i * b.channels);
      x = end;
    }
  }
}

// One row of box sums across from one row of pixels.
void SumRow(const BoxLevelShape& b, Int64 rw, const Byte* src, UInt32* dst) noexcept {
  const Int64 w = b.width, fx = b.fx;
  if (b.channels == 4 && fx == 1) {
    for (Int64 i = 0; i < w * 4; ++i) dst[i] = src[i];
    return;
  }
  if (b.channels == 4) {
    for (Int64 i = 0, x = 0; i < rw; ++i) {
      const Byte* p = src + x * 4;
      const Byte* end = src + std::min(w, x + fx) * 4;
      x = std::min(w, x + fx);
#if defined(__SSE2__)
      // A pixel's four bytes as four 32-bit sums at once.
      const __m128i zero = _mm_setzero_si128();
      __m128i sum = zero;
      for (; p != end; p += 4) {
        Int32 px;
        std::memcpy(&px, p, 4);
        sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), zero));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), sum);
#else
      UInt32 s[4] = {0, 0, 0, 0};
      for (; p != end; p += 4)
        for (int c = 0; c < 4; ++c) s[c] += p[c];
      for (int c = 0; c < 4; ++c) dst[i * 4 + c] = s[c];
#endif
    }
  } else if (b.channels == 1) {
    for (Int64 i = 0, x = 0; i < rw; ++i) {
      UInt32 v = 0;
      const Int64 end = std::min(w, x + fx);
      for (; x < end; ++x) v += src[x];
      dst[i] = v;
    }
  } else {
    // Tints of any other count, channel by channel.
    for (Int64 i = 0, x = 0; i < rw; ++i) {
      const Int64 end = std::min(w, x + fx);
      SumPixels(src, x, end, b.channels, dst + i * b.channels);
      x = end;
    }
  }
}

// Bytes dst[0, n) set to the rounded means by `d` of sums[0, n); `kClear`
// zeroes each sum once read; `kShift`: d divides by a shift alone.
template <bool kClear, bool kShift>
void BoxMeansBy(UInt32* sums, size_t n, const BoxDivisor& d, Byte* dst) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  // Four sums a quarter, sixteen means a step, packed to bytes with
  // saturation (a mean is at most 255).
  const __m128i half = _mm_set1_epi32(static_cast<int>(d.Half()));
  const __m128i mul = _mm_set1_epi32(static_cast<int>(d.Multiplier()));
  const __m128i shift = _mm_cvtsi32_si128(d.Shift());
  const __m128i zero = _mm_setzero_si128();
  const auto quarter = [&](size_t at) {
    __m128i* p = reinterpret_cast<__m128i*>(sums + at);
    const __m128i v = _mm_add_epi32(_mm_loadu_si128(p), half);
    if (kClear) _mm_storeu_si128(p, zero);
    if (kShift) return _mm_srl_epi32(v, shift);
    // Lanes 0 and 2, then 1 and 3, multiplied to 64 bits and shifted.
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(v, mul), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), mul), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_packs_epi32(quarter(i), quarter(i + 4));
    const __m128i hi = _mm_packs_epi32(quarter(i + 8), quarter(i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const UInt32 v = d.Mean(sums[i]);
    dst[i] = static_cast<Byte>(v > 255 ? 255 : v);
    if (kClear) sums[i] = 0;
  }
}

template <bool kClear>
void BoxMeans(UInt32* sums, size_t n, const BoxDivisor& d, Byte* dst) noexcept {
  if (d.Multiplier() == 1)
    BoxMeansBy<kClear, true>(sums, n, d, dst);
  else
    BoxMeansBy<kClear, false>(sums, n, d, dst);
}

// Samples of the last box of a level row, across.
inline Int64 LastBoxColumns(const BoxLevelShape& b, Int64 rw) noexcept { return b.width - (rw - 1) * b.fx; }

// A level row from one row of sums over one source row.
void EmitSumsRow(const BoxLevelShape& b, Int64 rw, UInt32* sums, Byte* dst) noexcept {
  const Int64 ch = b.channels;
  if (b.fx == 1) {
    for (Int64 i = 0; i < rw * ch; ++i) dst[i] = static_cast<Byte>(sums[i] > 255 ? 255 : sums[i]);
    return;
  }
  if (b.fx <= BoxDivisor::kMaxCount) {
    // Every box but the last holds fx samples.
    const size_t whole = static_cast<size_t>((rw - 1) * ch);
    BoxMeans<false>(sums, whole, BoxDivisor(static_cast<UInt32>(b.fx)), dst);
    BoxMeans<false>(sums + whole, static_cast<size_t>(ch), BoxDivisor(static_cast<UInt32>(LastBoxColumns(b, rw))),
                    dst + whole);
    return;
  }
  for (Int64 i = 0; i < rw; ++i) {
    const UInt64 count = static_cast<UInt64>(std::min(b.width, (i + 1) * b.fx) - i * b.fx);
    for (Int64 c = 0; c < ch; ++c) {
      const size_t at = static_cast<size_t>(i * ch + c);
      const UInt64 v = (sums[at] + count / 2) / count;
      dst[at] = static_cast<Byte>(v > 255 ? 255 : v);
    }
  }
}

// A level row from the box row summed in `s` (its rows all in), its sums
// cleared as they are read for the next.
void EmitBoxRow(const BoxLevelShape& b, Int64 rw, bool narrow, BoxLevelSums& s, Byte* dst) noexcept {
  const Int64 ch = b.channels;
  const UInt64 rows = static_cast<UInt64>(s.acc_rows);
  s.acc_rows = 0;
  if (narrow) {
    // Every box but the last of the row holds rows × fx samples, at most
    // fx × fy.
    const size_t whole = static_cast<size_t>((rw - 1) * ch);
    BoxMeans<true>(s.narrow.data(), whole, BoxDivisor(static_cast<UInt32>(rows * static_cast<UInt64>(b.fx))), dst);
    BoxMeans<true>(s.narrow.data() + whole, static_cast<size_t>(ch),
                   BoxDivisor(static_cast<UInt32>(rows * static_cast<UInt64>(LastBoxColumns(b, rw)))), dst + whole);
    return;
  }
  for (Int64 i = 0; i < rw; ++i) {
    const Int64 cols = std::min(b.width, (i + 1) * b.fx) - i * b.fx;
    const UInt64 count = rows * static_cast<UInt64>(cols);
    for (Int64 c = 0; c < ch; ++c) {
      const size_t at = static_cast<size_t>(i * ch + c);
      const UInt64 v = (s.acc[at] + count / 2) / count;
      s.acc[at] = 0;
      dst[at] = static_cast<Byte>(v > 255 ? 255 : v);
    }
  }
}

// Adds one row of sums standing for `k` source rows to the box row.
void AddToBox(BoxLevelSums& s, bool narrow, const UInt32* row, size_t n, UInt64 k) noexcept {
  size_t i = 0;
  if (narrow) {
    // Sums of boxes of at most kMaxCount samples stay below 2^30.
    UInt32* acc = s.narrow.data();
    if (k == 1) {
#if defined(__SSE2__)
      for (; i + 8 <= n; i += 8) {
        __m128i* a = reinterpret_cast<__m128i*>(acc + i);
        const __m128i* r = reinterpret_cast<const __m128i*>(row + i);
        _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_loadu_si128(r)));
        _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_loadu_si128(r + 1)));
      }
#endif
      for (; i < n; ++i) acc[i] += row[i];
      return;
    }
    // Here k is at most fy.
    const UInt32 k32 = static_cast<UInt32>(k);
    for (; i < n; ++i) acc[i] += row[i] * k32;
    return;
  }
  UInt64* acc = s.acc.data();
  if (k == 1) {
#if defined(__SSE2__)
    // Four sums a step, each widened to 64 bits.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      __m128i* a = reinterpret_cast<__m128i*>(acc + i);
      _mm_storeu_si128(a, _mm_add_epi64(_mm_loadu_si128(a), _mm_unpacklo_epi32(v, zero)));
      _mm_storeu_si128(a + 1, _mm_add_epi64(_mm_loadu_si128(a + 1), _mm_unpackhi_epi32(v, zero)));
    }
#endif
    for (; i < n; ++i) acc[i] += row[i];
    return;
  }
  for (; i < n; ++i) acc[i] += UInt64{row[i]} * k;
}

}  // namespace

Int64 BoxLevelShape::Width() const noexcept { return (width + fx - 1) / fx; }
Int64 BoxLevelShape::Height() const noexcept { return (height + fy - 1) / fy; }

BoxDivisor::BoxDivisor(UInt32 count) noexcept : m_half(count / 2) {
  if (std::has_single_bit(count)) {
    m_shift = std::countr_zero(count);
    return;
  }
  // For a count of L bits, s = 8 + 2L and m = ceil(2^s / count) = (2^s + e)
  // / count with 0 <= e < count. A numerator n = sum + half is below
  // 256 · count, so n · m / 2^s = n / count + n · e / (count · 2^s) where
  // n · e < 256 · count² < 2^s: the excess is below 1 / count, and n / count
  // lies at least 1 / count under the next whole number, so the floors
  // agree. With L <= 22, m <= 2^(9 + L) + 1 < 2^32 and n · m < 2^62.
  m_shift = 8 + 2 * static_cast<Int32>(std::bit_width(count));
  m_mul = static_cast<UInt32>(((UInt64{1} << m_shift) + count - 1) / count);
}

void AddBoxRows(const BoxLevelShape& b, Int64 first, Int64 n, const Byte* rows, Int64 stride, BoxLevelSums& s,
                Byte* level) {
  const Int64 rw = b.Width();
  const size_t width = static_cast<size_t>(rw * b.channels);
  const size_t row_bytes = static_cast<size_t>(b.width * b.channels);
  // Boxes of up to kMaxCount samples sum in 32 bits.
  const bool narrow = b.fx * b.fy <= BoxDivisor::kMaxCount;
  if (s.row.size() < width) s.row.resize(width);
  if (narrow && s.narrow.size() != width) s.narrow.assign(width, 0);
  if (!narrow && s.acc.size() != width) s.acc.assign(width, 0);
  auto out_row = [&](Int64 source_row) { return level + static_cast<size_t>(source_row / b.fy) * width; };
  if (b.fx == 1 && b.fy == 1) {
    // Boxes of one sample: the level is the rows themselves.
    for (Int64 r = 0; r < n; ++r) std::memcpy(out_row(first + r), rows + static_cast<size_t>(r * stride), row_bytes);
    return;
  }
  if (stride == 0) {
    // Every row is the one at `rows`: its sums once, times the rows each
    // box row takes.
    SumRow(b, rw, rows, s.row.data());
    for (Int64 r = 0; r < n;) {
      const Int64 y = first + r;
      if (b.fy == 1) {
        EmitSumsRow(b, rw, s.row.data(), out_row(y));
        ++r;
        continue;
      }
      const Int64 k = std::min(n - r, b.fy - y % b.fy);
      AddToBox(s, narrow, s.row.data(), width, static_cast<UInt64>(k));
      s.acc_rows += k;
      r += k;
      if (s.acc_rows == b.fy || first + r >= b.height) EmitBoxRow(b, rw, narrow, s, out_row(first + r - 1));
    }
    return;
  }
  // Rows summed down stay within 16 bits a column and 32 bits a box.
  const Int64 cap = std::max<Int64>(1, std::min<Int64>({b.fy, 257, 0xFFFFFFFFll / (255 * b.fx)}));
  for (Int64 r = 0; r < n;) {
    const Int64 y = first + r;
    const Int64 g = std::min({b.fy - y % b.fy, n - r, cap});
    const Byte* src = rows + static_cast<size_t>(r * stride);
    if (g == 1) {
      SumRow(b, rw, src, s.row.data());
    } else {
      s.columns.resize(row_bytes);
      UInt16* col = s.columns.data();
      // Source rows four at a time, then a pair and a last one alone.
      Int64 k = 0;
      for (; k + 4 <= g; k += 4)
        AddColumnQuad(src + static_cast<size_t>(k * stride), static_cast<size_t>(stride), row_bytes, k == 0, col);
      if (k + 2 <= g) {
        AddColumnPair(src + static_cast<size_t>(k * stride), src + static_cast<size_t>((k + 1) * stride), row_bytes,
                      k == 0, col);
        k += 2;
      }
      if (k < g) AddColumns(src + static_cast<size_t>(k * stride), row_bytes, false, col);
      SumColumnRow(b, rw, col, g, s.row.data());
    }
    r += g;
    if (b.fy == 1) {
      EmitSumsRow(b, rw, s.row.data(), out_row(y));
      continue;
    }
    AddToBox(s, narrow, s.row.data(), width, 1);
    s.acc_rows += g;
    if (s.acc_rows == b.fy || first + r >= b.height) EmitBoxRow(b, rw, narrow, s, out_row(first + r - 1));
  }
}

void PremultiplyPixels(Byte* p, size_t count, const Byte* matte) noexcept {
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step in 16-bit lanes: x / 255 for x up to 255 · 255 + 127
  // is (x + 1 + (x >> 8)) >> 8; the alpha lanes keep their bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(127);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i m = matte ? _mm_set_epi16(0, matte[2], matte[1], matte[0], 0, matte[2], matte[1], matte[0]) : zero;
  auto div255 = [&](__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
  };
  auto half = [&](__m128i c) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
    __m128i q;
    if (matte) {
      // c - m (1 - a), held to [0, a].
      const __m128i t = div255(_mm_add_epi16(_mm_mullo_epi16(m, _mm_sub_epi16(full, a)), bias));
      q = _mm_min_epi16(_mm_subs_epu16(c, t), a);
    } else {
      q = div255(_mm_add_epi16(_mm_mullo_epi16(c, a), bias));
    }
    return _mm_or_si128(_mm_andnot_si128(alpha_lanes, q), _mm_and_si128(alpha_lanes, c));
  };
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(p + i * 4);
    const __m128i v = _mm_loadu_si128(at);
    // Four opaque pixels keep their bytes.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xFFFF) continue;
    _mm_storeu_si128(at, _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero))));
  }
#endif
  for (Byte* q = p + i * 4; i < count; ++i, q += 4) {
    const Int32 al = q[3];
    if (al == 255) continue;
    for (int k = 0; k < 3; ++k) {
      if (matte)
        q[k] = static_cast<Byte>(std::clamp<Int32>(Int32{q[k]} - (matte[k] * (255 - al) + 127) / 255, 0, al));
      else
        q[k] = static_cast<Byte>((q[k] * al + 127) / 255);
    }
  }
}

Int64 BoxFactor(Int64 samples, double device_length) noexcept {
  if (samples <= 1) return 1;
  if (!(device_length > 0) || !std::isfinite(device_length)) return samples;
  const double f = std::floor(static_cast<double>(samples) / device_length);
  if (!(f >= 1)) return 1;
  if (f >= static_cast<double>(samples)) return samples;
  return static_cast<Int64>(f);
}

UInt32 JpegScaleDenominator(Int64 width, Int64 height, double dev_w, double dev_h) noexcept {
  const Int64 f = std::min(BoxFactor(width, dev_w), BoxFactor(height, dev_h));
  return f >= 8 ? 8u : f >= 4 ? 4u : f >= 2 ? 2u : 1u;
}

void FitReducedBudget(Int64 width, Int64 height, Int32 step, Int64& fx, Int64& fy) noexcept {
  fx = std::clamp<Int64>(fx, 1, std::max<Int64>(width, 1));
  fy = std::clamp<Int64>(fy, 1, std::max<Int64>(height, 1));
  for (int guard = 0; guard < 128; ++guard) {
    const double bytes = std::ceil(static_cast<double>(width) / static_cast<double>(fx)) *
                         std::ceil(static_cast<double>(height) / static_cast<double>(fy)) * step;
    if (bytes <= static_cast<double>(kMaxReducedBytes)) return;
    // Grow the factor of the longer reduced side first, so boxes stay square.
    const double rw = static_cast<double>(width) / static_cast<double>(fx);
    const double rh = static_cast<double>(height) / static_cast<double>(fy);
    if (rw >= rh && fx < width)
      fx = std::min(width, fx + (fx + 1) / 2);
    else if (fy < height)
      fy = std::min(height, fy + (fy + 1) / 2);
    else if (fx < width)
      fx = std::min(width, fx + (fx + 1) / 2);
    else
      return;
  }
}

}  // namespace PDF
}  // namespace zel
