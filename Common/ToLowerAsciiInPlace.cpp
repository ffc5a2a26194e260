#include "Common/ToLowerAsciiInPlace.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {
namespace Common {

namespace {

inline void LowerOne(char& c) noexcept {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 0x41 && b <= 0x5A) c = static_cast<char>(b + 0x20);
}

}  // namespace

void ToLowerAsciiInPlace(char* bytes, UInt32 length) noexcept {
  if (length == 0) return;
  char* p = bytes;
  char* const end = bytes + length;

#if defined(__SSE2__)
  // Single bytes up to the first 16-byte boundary (everything when the buffer
  // is that short), then aligned 16-byte blocks, then the tail.
  if (length > 16) {
    const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(p);
    const UInt32 lead = static_cast<UInt32>((16 - (addr & 15)) & 15);
    for (UInt32 i = 0; i < lead; ++i) LowerOne(*p++);
    // Signed compare trick: shifting each byte by 0x80 - 'A' maps A..Z onto
    // the 26 smallest signed values, so one compare selects them.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 0x41));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i delta = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
      __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
      __m128i moved = _mm_add_epi8(v, shift);
      __m128i upper = _mm_cmplt_epi8(moved, limit);
      v = _mm_add_epi8(v, _mm_and_si128(upper, delta));
      _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
      p += 16;
    }
  }
#endif
  while (p < end) LowerOne(*p++);
}

}  // namespace Common
}  // namespace zel
