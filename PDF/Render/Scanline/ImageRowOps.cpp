#include "PDF/Render/Scanline/ImageRowOps.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace SIMD {

namespace {

inline __m128i Load(const Byte* p) noexcept { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
// Output rows are written past the cache: the other pipeline thread reads
// them, so every loop ends with a store fence.
inline void Stream(Byte* p, __m128i v) noexcept { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Ahead(const Byte* p) noexcept { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_NTA); }

// The vertical averages of 16 bytes of two rows.
inline __m128i Vertical(const Byte* u, const Byte* l) noexcept { return _mm_avg_epu8(Load(u), Load(l)); }

// 16 one-byte pixels to 8: the average of each even and odd byte, as words.
inline __m128i PairWords1(__m128i v) noexcept {
  const __m128i even = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
  const __m128i odd = _mm_srli_epi16(v, 8);
  return _mm_avg_epu16(even, odd);
}

// 8 two-byte pixels to 4, the results in the low half of each 32-bit lane,
// sign-extended so that a signed pack keeps their bit patterns.
inline __m128i PairLanes2(__m128i v) noexcept {
  const __m128i r = _mm_avg_epu8(v, _mm_srli_epi32(v, 16));
  return _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
}

// 4 four-byte pixels to 2, in the low 64 bits.
inline __m128i PairPixels4(__m128i v) noexcept {
  const __m128i r = _mm_avg_epu8(v, _mm_srli_si128(v, 4));
  return _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

bool HasSSE() noexcept { return Common::HasSSE2() != 0; }

void BlendRowsRGBA(const Byte* first, UInt32 wa, const Byte* second, UInt32 wb, Byte* out, UInt32 blocks) noexcept {
  if (!HasSSE()) return;
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_set1_epi16(static_cast<short>(wa & 0xFFFF));
  const __m128i b = _mm_set1_epi16(static_cast<short>(wb & 0xFFFF));
  for (UInt32 i = 0; i < blocks; ++i) {
    const size_t at = size_t{i} * 16;
    const __m128i f = Load(first + at), s = Load(second + at);
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), a), _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), b)),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), a), _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), b)),
        8);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(lo, hi));
  }
}

void HalveRows1(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept {
  if (!HasSSE()) return;
  for (UInt32 i = 0; i < blocks; ++i) {
    const Byte* u = upper + size_t{i} * 32;
    const Byte* l = lower + size_t{i} * 32;
    Ahead(u + 256);
    Ahead(l + 256);
    const __m128i a = PairWords1(Vertical(u, l));
    const __m128i b = PairWords1(Vertical(u + 16, l + 16));
    Stream(out + size_t{i} * 16, _mm_packus_epi16(a, b));
  }
  _mm_sfence();
}

void HalveRows2(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept {
  if (!HasSSE()) return;
  for (UInt32 i = 0; i < blocks; ++i) {
    const Byte* u = upper + size_t{i} * 32;
    const Byte* l = lower + size_t{i} * 32;
    Ahead(u + 256);
    Ahead(l + 256);
    const __m128i a = PairLanes2(Vertical(u, l));
    const __m128i b = PairLanes2(Vertical(u + 16, l + 16));
    Stream(out + size_t{i} * 16, _mm_packs_epi32(a, b));
  }
  _mm_sfence();
}

void HalveRows3(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept {
  if (!HasSSE()) return;
  alignas(16) Byte v[96];
  alignas(16) Byte r[48];
  for (UInt32 i = 0; i < blocks; ++i) {
    const Byte* u = upper + size_t{i} * 96;
    const Byte* l = lower + size_t{i} * 96;
    Ahead(u + 384);
    Ahead(l + 384);
    // Vertical averages in the vector unit, then each pair of 3-byte pixels.
    for (int k = 0; k < 6; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(v + 16 * k), Vertical(u + 16 * k, l + 16 * k));
    for (int p = 0; p < 16; ++p)
      for (int c = 0; c < 3; ++c) r[p * 3 + c] = static_cast<Byte>((v[p * 6 + c] + v[p * 6 + 3 + c] + 1) >> 1);
    Byte* o = out + size_t{i} * 48;
    for (int k = 0; k < 3; ++k) Stream(o + 16 * k, Load(r + 16 * k));
  }
  _mm_sfence();
}

void HalveRows4(const Byte* upper, const Byte* lower, Byte* out, UInt32 blocks) noexcept {
  if (!HasSSE()) return;
  for (UInt32 i = 0; i < blocks; ++i) {
    const Byte* u = upper + size_t{i} * 64;
    const Byte* l = lower + size_t{i} * 64;
    Ahead(u + 256);
    Ahead(l + 256);
    const __m128i p0 = PairPixels4(Vertical(u, l));
    const __m128i p1 = PairPixels4(Vertical(u + 16, l + 16));
    const __m128i p2 = PairPixels4(Vertical(u + 32, l + 32));
    const __m128i p3 = PairPixels4(Vertical(u + 48, l + 48));
    Byte* o = out + size_t{i} * 32;
    Stream(o, _mm_unpacklo_epi64(p0, p1));
    Stream(o + 16, _mm_unpacklo_epi64(p2, p3));
  }
  _mm_sfence();
}

void CopyRow(Byte* dst, const Byte* src, UInt32 n) noexcept {
  if (!HasSSE()) return;
  if (n <= 32) {
    std::memcpy(dst, src, n);
    return;
  }
  // Head up to the destination's 16-byte boundary, whole blocks past the
  // cache, then the tail.
  const UInt32 head = static_cast<UInt32>((16 - (reinterpret_cast<std::uintptr_t>(dst) & 15)) & 15);
  std::memcpy(dst, src, head);
  UInt32 i = head;
  for (; i + 16 <= n; i += 16) Stream(dst + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  _mm_sfence();
  std::memcpy(dst + i, src + i, n - i);
}

}  // namespace SIMD
}  // namespace zel
