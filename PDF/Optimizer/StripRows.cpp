#include "PDF/Optimizer/StripRows.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zel {
namespace PDF {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step: four 16-byte loads of four BGRA pixels each (less
// the row above when filtering) are shuffled into 12 bytes of R, G, B
// apiece and packed into 48 output bytes. Returns the pixels done.
template <bool kUp>
__attribute__((target("ssse3"))) inline __m128i LoadPicked(const Byte* src, const Byte* above, size_t at,
                                                           __m128i pick) noexcept {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
  if constexpr (kUp) v = _mm_sub_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + at)));
  return _mm_shuffle_epi8(v, pick);
}

template <bool kUp>
__attribute__((target("ssse3"))) UInt32 PackShuffled(const Byte* src, const Byte* above, Byte* dst,
                                                     UInt32 width) noexcept {
  const __m128i pick = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  auto load = [&](size_t at) __attribute__((target("ssse3"))) { return LoadPicked<kUp>(src, above, at, pick); };
  UInt32 x = 0;
  for (; x + 16 <= width; x += 16) {
    const size_t in = size_t{x} * 4;
    const __m128i a = load(in), b = load(in + 16), c = load(in + 32), e = load(in + 48);
    Byte* out = dst + size_t{x} * 3;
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

void PackStripRow(const Byte* src, const Byte* above, Byte* dst, UInt32 width) noexcept {
  UInt32 x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasShuffle()) x = above ? PackShuffled<true>(src, above, dst, width) : PackShuffled<false>(src, nullptr, dst, width);
#endif
  const Byte* s = src + size_t{x} * 4;
  Byte* d = dst + size_t{x} * 3;
  if (above) {
    const Byte* a = above + size_t{x} * 4;
    for (; x < width; ++x, s += 4, a += 4, d += 3) {
      d[0] = static_cast<Byte>(s[2] - a[2]);
      d[1] = static_cast<Byte>(s[1] - a[1]);
      d[2] = static_cast<Byte>(s[0] - a[0]);
    }
  } else {
    for (; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

Byte* PaperBuffer::Prepare(size_t bytes) {
  if (bytes > m_size) {
    m_data.reset();
    m_size = 0;
    m_white = 0;
    m_data.reset(new Byte[bytes]);
    m_size = bytes;
  }
  if (m_white < bytes) {
    std::memset(m_data.get() + m_white, 255, bytes - m_white);
    m_white = bytes;
  }
  return m_data.get();
}

Byte* PaperBuffer::PrepareAround(UInt32 width, UInt32 rows, UInt32 x0, UInt32 y0, UInt32 x1, UInt32 y1) {
  const size_t row = size_t{width} * 4;
  x1 = x1 < width ? x1 : width;
  y1 = y1 < rows ? y1 : rows;
  if (x0 >= x1 || y0 >= y1) return Prepare(row * rows);
  // What is white already stays; the rest is cleared around the rectangle.
  size_t known = m_white;
  if (row * rows > m_size) {
    m_data.reset();
    m_size = 0;
    m_data.reset(new Byte[row * rows]);
    m_size = row * rows;
    known = 0;
  }
  Byte* data = m_data.get();
  m_white = 0;
  auto clear = [&](size_t from, size_t to) {
    if (from < known) from = known < to ? known : to;
    if (from < to) std::memset(data + from, 255, to - from);
  };
  clear(0, row * y0);
  for (UInt32 y = y0; y < y1; ++y) {
    clear(row * y, row * y + size_t{x0} * 4);
    clear(row * y + size_t{x1} * 4, row * (y + 1));
  }
  clear(row * y1, row * rows);
  return data;
}

Byte* ScratchBytes::Get(size_t bytes) {
  if (bytes > m_size) {
    m_data.reset();
    m_size = 0;
    m_data.reset(new Byte[bytes]);
    m_size = bytes;
  }
  return m_data.get();
}

}  // namespace PDF
}  // namespace zel
