#include "Filters/JPXSamples.h"

#include <algorithm>

#include <emmintrin.h>

namespace zel {
namespace Filters {
namespace jpx {

SampleMap MakeSampleMap(UInt32 precision, bool is_signed, Int32 target) noexcept {
  const Int32 prec = std::clamp<Int32>(static_cast<Int32>(precision), 1, 31);
  target = std::clamp<Int32>(target, 1, 8);
  SampleMap m;
  // The unsigned range is [0, 2^prec - 1]; a signed sample is moved by
  // 2^(prec-1), so it is kept within [-2^(prec-1), 2^(prec-1) - 1].
  const Int64 max_value = (Int64{1} << prec) - 1;
  m.offset = is_signed ? static_cast<Int32>(Int64{1} << (prec - 1)) : 0;
  m.lo = -m.offset;
  m.hi = static_cast<Int32>(max_value - m.offset);
  if (prec > target) m.right = prec - target;
  if (prec < target) m.left = target - prec;
  return m;
}

namespace {

template <Int32 N>
void PackFixed(const Int32* const* planes, const SampleMap* maps, std::size_t count, Byte* out) noexcept {
  if constexpr (N == 1) {
    const SampleMap m = maps[0];
    const Int32* p = planes[0];
    for (std::size_t x = 0; x < count; ++x) out[x] = m(p[x]);
  } else {
    // Component by component, so each loop keeps its map in registers.
    for (Int32 c = 0; c < N; ++c) {
      const SampleMap m = maps[c];
      const Int32* p = planes[c];
      Byte* o = out + c;
      for (std::size_t x = 0; x < count; ++x) o[x * N] = m(p[x]);
    }
  }
}

// An unsigned 8-bit component read at 8 bits: the sample clamped to 0..255.
bool IsPlainByte(const SampleMap& m) noexcept {
  return m.lo == 0 && m.hi == 255 && m.offset == 0 && m.right == 0 && m.left == 0;
}

// Samples clamped to 0..255 into bytes, sixteen at a time: the two
// saturating packs clamp to the signed 16-bit range and then to 0..255,
// which together clamp every 32-bit sample to 0..255.
void ClampToBytes(const Int32* p, std::size_t count, Byte* out) noexcept {
  std::size_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 4));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 8));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 12));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  const SampleMap plain = MakeSampleMap(8, false, 8);
  for (; x < count; ++x) out[x] = plain(p[x]);
}

// Every component plain bytes: each clamped alone, a block at a time, then
// interleaved.
void PackPlainBytes(const Int32* const* planes, Int32 n, std::size_t count, Byte* out) noexcept {
  if (n == 1) {
    ClampToBytes(planes[0], count, out);
    return;
  }
  constexpr std::size_t kBlock = 512;
  Byte block[4][kBlock];
  for (std::size_t x0 = 0; x0 < count; x0 += kBlock) {
    const std::size_t len = count - x0 < kBlock ? count - x0 : kBlock;
    for (Int32 c = 0; c < n; ++c) ClampToBytes(planes[c] + x0, len, block[c]);
    Byte* o = out + x0 * static_cast<std::size_t>(n);
    if (n == 3) {
      for (std::size_t x = 0; x < len; ++x, o += 3) {
        o[0] = block[0][x];
        o[1] = block[1][x];
        o[2] = block[2][x];
      }
    } else {
      for (std::size_t x = 0; x < len; ++x, o += n)
        for (Int32 c = 0; c < n; ++c) o[c] = block[c][x];
    }
  }
}

}  // namespace

void PackSamples(const Int32* const* planes, const SampleMap* maps, Int32 n, std::size_t count, Byte* out) noexcept {
  if (n >= 1 && n <= 4 && std::all_of(maps, maps + n, IsPlainByte)) {
    PackPlainBytes(planes, n, count, out);
    return;
  }
  switch (n) {
    case 1: PackFixed<1>(planes, maps, count, out); return;
    case 2: PackFixed<2>(planes, maps, count, out); return;
    case 3: PackFixed<3>(planes, maps, count, out); return;
    case 4: PackFixed<4>(planes, maps, count, out); return;
    default: break;
  }
  const std::size_t stride = static_cast<std::size_t>(n);
  for (Int32 c = 0; c < n; ++c) {
    const SampleMap m = maps[c];
    const Int32* p = planes[c];
    Byte* o = out + c;
    for (std::size_t x = 0; x < count; ++x) o[x * stride] = m(p[x]);
  }
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
