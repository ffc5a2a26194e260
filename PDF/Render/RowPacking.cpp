/*
 * Turns rows of four-byte BGRA pixels into three-byte RGB with SSSE3 shuffles on x86, sixteen
 * pixels per pass. The exported function tests the processor and picks the filtered or plain
 * instantiation by whether a row above was given. On other processors it packs nothing and reports
 * zero.
 */
#include "PDF/Render/RowPacking.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zel {
namespace PDF {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// One 16-byte load of four BGRA pixels (less the row above when filtering)
// shuffled into 12 bytes of R, G, B.
template <bool kUp>
__attribute__((target("ssse3"))) inline __m128i LoadPicked(const Byte* src, const Byte* above, size_t at,
                                                           __m128i pick) noexcept {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
  // The subtraction wraps per byte and precedes the shuffle, so both rows are still in BGRA order
  // and the alpha difference is simply dropped.
  if constexpr (kUp) v = _mm_sub_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at)));
  return _mm_shuffle_epi8(v, pick);
}

// Four loads of 12 useful bytes each are packed into 48 output bytes.
template <bool kUp>
__attribute__((target("ssse3"))) UInt32 PackShuffled(const Byte* src, const Byte* above, Byte* dst,
                                                     UInt32 width) noexcept {
  // An index of -1 writes a zero byte, which leaves the top four bytes clear for the ORs below to
  // join neighbouring blocks.
  const __m128i pick = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  UInt32 x = 0;
  for (; x + 16 <= width; x += 16) {
    const size_t in = size_t{x} * 4;
    const __m128i a = LoadPicked<kUp>(src, above, in, pick);
    const __m128i b = LoadPicked<kUp>(src, above, in + 16, pick);
    const __m128i c = LoadPicked<kUp>(src, above, in + 32, pick);
    const __m128i e = LoadPicked<kUp>(src, above, in + 48, pick);
    Byte* out = dst + size_t{x} * 3;
    // Bytes 12 to 15 come from the start of b, whose other eight bytes open the next store.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
  }
  return x;
}

bool HasShuffle() noexcept {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

UInt32 PackRgbRowWide(const Byte* src, const Byte* above, Byte* dst, UInt32 width) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  if (HasShuffle()) return above ? PackShuffled<true>(src, above, dst, width) : PackShuffled<false>(src, nullptr, dst, width);
#else
  (void)src;
  (void)above;
  (void)dst;
  (void)width;
#endif
  return 0;
}

}  // namespace PDF
}  // namespace zel
