/*
 * Blends, interpolates and repacks pixel rows in integer arithmetic, directly in the caller's
 * buffers, and keeps no state between calls. The span blend clips first and then weighs pixel by
 * pixel, while the row interpolators cap their weight and pass a byte count to one shared loop.
 * The bitmap conversion runs top row first within a single buffer and updates the bitmap's
 * description last. The stream helpers move raw bytes through a filter.
 */
#include "PDF/Render/Scanline/RasterRoutines.h"

#include <emmintrin.h>

#include <cstring>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "PDF/Render/RowPacking.h"

namespace zel {
namespace AGG {

void Gray8BlendColorHSpan(const Gray8Target& t, Int32 x, Int32 y, Int32 len, const Byte* pairs,
                          const Byte* covers, UInt32 cover) noexcept {
  // Pairs advance two bytes per skipped pixel and covers one. A null covers pointer must stay
  // null, since it selects the global cover below.
  if (x < t.clip_x1) {
    const Int32 d = t.clip_x1 - x;
    len -= d;
    if (len <= 0) return;
    pairs += 2 * size_t(d);
    if (covers) covers += d;
    x = t.clip_x1;
  }
  // Also true when the span ends exactly on clip_x2, where the recomputed length is unchanged.
  if (x + len > t.clip_x2) {
    len = t.clip_x2 - x + 1;
    if (len <= 0) return;
  }
  Byte* p = t.buffer + Int64{y} * t.stride + x;
  for (Int32 i = 0; i < len; ++i, ++p, pairs += 2) {
    const UInt32 v = pairs[0], a = pairs[1];
    UInt32 w;
    if (covers)
      w = ((covers[i] + 1u) * a) >> 8;
    else
      w = cover == 255 ? a : ((cover + 1u) * a) >> 8;
    if (w == 0) continue;
    // Full weight is copied because the blend divides by 256: 255 over 0 would give 255 * 255 >> 8
    // = 254.
    if (w == 255) {
      *p = static_cast<Byte>(v);
      continue;
    }
    // Signed, since the value may be darker than the target: 100 over 200 at weight 128 gives
    // (51200 - 12800) >> 8 = 150.
    const Int32 target = *p;
    *p = static_cast<Byte>((target * 256 + static_cast<Int32>(w) * (static_cast<Int32>(v) - target)) >> 8);
  }
}

}  // namespace AGG

namespace SIMD {

namespace {

// Needs a <= 256, or 256 - a wraps; the callers cap it. Each block is loaded before it is stored,
// so out may equal an input row.
void LerpBytes(UInt32 a, const Byte* first, const Byte* second, Byte* out, size_t n) noexcept {
  size_t i = 0;
  if (n > 15) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(256 - a));
    for (; i + 16 <= n; i += 16) {
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
      // a f + (256 - a) s stays below 65536 in 16-bit lanes.
      const __m128i lo = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), wa), _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wb)),
          8);
      const __m128i hi = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), wa), _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), wb)),
          8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
  }
  for (; i < n; ++i) out[i] = static_cast<Byte>((a * first[i] + (256 - a) * second[i]) >> 8);
}

}  // namespace

void LerpRows1(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept {
  LerpBytes(a > 256 ? 256 : a, first, second, out, n);
}
void LerpRows4(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept {
  // Widened before multiplying, so the byte count cannot wrap at 32 bits where size_t is 64 bits
  // wide.
  LerpBytes(a > 256 ? 256 : a, first, second, out, size_t{n} * 4);
}
void LerpRows5(UInt32 a, const Byte* first, const Byte* second, Byte* out, UInt32 n) noexcept {
  LerpBytes(a > 256 ? 256 : a, first, second, out, size_t{n} * 5);
}

}  // namespace SIMD

namespace PDF {

namespace {

// The weights 76, 150 and 29 add up to 255 and each product is rounded on its own, so white gives
// exactly 255 and the sum fits a byte.
Byte Gray(Byte b, Byte g, Byte r) noexcept {
  const auto part = [](UInt32 x) { return (x + (x >> 8)) >> 8; };
  return static_cast<Byte>(part(76u * r + 128) + part(150u * g + 128) + part(29u * b + 128));
}

}  // namespace

void ConvertBgraRows(BgraBitmap& bm, Int32 kind) noexcept {
  // The abort byte is read once, before any row changes, so a started conversion runs to its end.
  if (bm.abort != nullptr && *bm.abort) return;
  if (bm.bytes == nullptr) return;
  if (kind == 0) {
    for (UInt32 y = 0; y < bm.height; ++y) {
      Byte* p = bm.bytes + UInt64{y} * bm.stride;
      for (UInt32 x = 0; x < bm.width; ++x, p += 4) {
        const Byte t = p[0];
        p[0] = p[2];
        p[2] = t;
      }
    }
    return;
  }
  UInt32 bytes_per_pixel;
  switch (kind) {
    case 2:
    case 3:
      bytes_per_pixel = 3;
      break;
    case 4:
      bytes_per_pixel = 1;
      break;
    case 5:
      bytes_per_pixel = 2;
      break;
    default:
      return;
  }
  // Five pixels of 3 bytes take 15, rounded up to 16. Packing in place relies on the old stride
  // being at least this long, so that writes stay behind the rows still to be read.
  const UInt64 packed = (UInt64{bm.width} * bytes_per_pixel + 3) & ~UInt64{3};
  for (UInt32 y = 0; y < bm.height; ++y) {
    const Byte* src = bm.bytes + UInt64{y} * bm.stride;
    Byte* dst = bm.bytes + UInt64{y} * packed;
    Byte* const row_end = dst + packed;
    // Each pixel is read before the packed row can reach it; the vector
    // packer loads each step's pixels before it stores.
    UInt32 x = 0;
    if (kind == 2) {
      // Returns how many pixels it packed; the loop below finishes the rest.
      x = PackRgbRowWide(src, nullptr, dst, bm.width);
      src += UInt64{x} * 4;
      dst += UInt64{x} * 3;
    }
    for (; x < bm.width; ++x, src += 4) {
      const Byte b = src[0], g = src[1], r = src[2], a = src[3];
      switch (kind) {
        case 2:
          *dst++ = r;
          *dst++ = g;
          *dst++ = b;
          break;
        case 3:
          *dst++ = b;
          *dst++ = g;
          *dst++ = r;
          break;
        case 4:
          *dst++ = Gray(b, g, r);
          break;
        default:
          *dst++ = Gray(b, g, r);
          *dst++ = a;
          break;
      }
    }
    // The row's padding is zero, not left-over pixel bytes.
    while (dst < row_end) *dst++ = 0;
  }
  // Set only after the loop, which still needs the old stride to find its source rows.
  bm.stride = static_cast<UInt32>(packed);
  bm.byte_length = UInt64{bm.height} * packed;
}

void ReadRasterRows(Filters::FilterReader& reader, UInt32 width, UInt32 stride, UInt32 rows, Byte* buffer) {
  const UInt64 total = UInt64{rows} * stride;
  UInt64 filled = 0;
  for (UInt32 r = 0; r < rows; ++r) {
    Byte* row = buffer + UInt64{r} * stride;
    const size_t got = reader.Read(row, width);
    filled = UInt64{r} * stride + got;
    if (got < width) {
      // With width 10, stride 12 and 3 rows, 4 bytes read in row 1 give filled = 16, and the last
      // 20 of 36 bytes are set. Padding after complete rows is left as it was.
      std::memset(buffer + filled, 0xFF, static_cast<size_t>(total - filled));
      return;
    }
  }
}

void WriteZeroWord(Filters::FilterWriter& writer) {
  const Byte zero[4] = {0, 0, 0, 0};
  writer.WriteBuffer(zero, 4);
}

}  // namespace PDF
}  // namespace zel
