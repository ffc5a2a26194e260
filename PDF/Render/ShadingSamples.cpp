#include "PDF/Render/ShadingSamples.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>

namespace zel {
namespace PDF {

namespace {

// QuantisedShadingStep of two components, in 32-bit lanes 0 and 1.
inline __m128i StepsOfTwo(__m128d v) noexcept {
  const __m128d t = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(kShadingColorSteps)), _mm_set1_pd(0.5));
  const __m128d in_range = _mm_and_pd(_mm_cmplt_pd(t, _mm_set1_pd(1e9)), _mm_cmpge_pd(t, _mm_set1_pd(1 - 1e9)));
  const __m128i truncated = _mm_cvttpd_epi32(t);
  const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), t);
  // The 64-bit masks narrowed to 32-bit lanes 0 and 1; adding an all-ones
  // lane takes one off.
  const __m128i above32 = _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0));
  const __m128i in_range32 = _mm_shuffle_epi32(_mm_castpd_si128(in_range), _MM_SHUFFLE(3, 3, 2, 0));
  return _mm_and_si128(_mm_add_epi32(truncated, above32), in_range32);
}

// int(255 * step / kShadingColorSteps) of the steps in lanes 0 and 1.
inline __m128i ScaledOfTwo(__m128i steps) noexcept {
  const __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(steps), _mm_set1_pd(1 / kShadingColorSteps));
  return _mm_cvttpd_epi32(_mm_mul_pd(_mm_set1_pd(255.0), x));
}

#if defined(__x86_64__) || defined(__i386__)
std::atomic<bool> g_wide_allowed{true};

bool WideRegisters() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wide_allowed.load(std::memory_order_relaxed);
}

// CmykStepsAndSampleWord's words with the four components of a colour in
// one register. The step is the floor of t inside the range (which is what
// truncation and its correction give there) and 0 outside it or for NaN.
[[gnu::target("avx2")]] void SampleWordsWide(const double* values, UInt32 count, UInt32* words) noexcept {
  const __m256d steps_per_unit = _mm256_set1_pd(kShadingColorSteps), half = _mm256_set1_pd(0.5);
  const __m256d top = _mm256_set1_pd(1e9), bottom = _mm256_set1_pd(1 - 1e9);
  const __m256d unit = _mm256_set1_pd(1 / kShadingColorSteps), full_scale = _mm256_set1_pd(255.0);
  const __m128i last = _mm_set1_epi32(static_cast<Int32>(kShadingColorSteps) - 1);
  for (UInt32 p = 0; p < count; ++p, values += 4) {
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(values), steps_per_unit), half);
    const __m256d in_range = _mm256_and_pd(_mm256_cmp_pd(t, top, _CMP_LT_OQ), _mm256_cmp_pd(t, bottom, _CMP_GE_OQ));
    const __m128i steps = _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_floor_pd(t), in_range));
    const __m128i scaled =
        _mm256_cvttpd_epi32(_mm256_mul_pd(full_scale, _mm256_mul_pd(_mm256_cvtepi32_pd(steps), unit)));
    const __m128i positive = _mm_cmpgt_epi32(steps, _mm_setzero_si128());
    const __m128i full = _mm_cmpgt_epi32(steps, last);
    const __m128i samples = _mm_or_si128(_mm_and_si128(full, _mm_set1_epi32(255)),
                                         _mm_andnot_si128(full, _mm_and_si128(positive, scaled)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(samples, samples), _mm_setzero_si128());
    words[p] = static_cast<UInt32>(_mm_cvtsi128_si32(bytes));
  }
}
#endif

}  // namespace

void CmykSampleWords(const double* values, UInt32 count, UInt32* words) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  if (WideRegisters()) {
    SampleWordsWide(values, count, words);
    return;
  }
#endif
  Int32 steps[4];
  for (UInt32 p = 0; p < count; ++p) words[p] = CmykStepsAndSampleWord(values + 4 * static_cast<size_t>(p), steps);
}

void AllowWideSampleWords(bool allowed) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  g_wide_allowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}

UInt32 CmykStepsAndSampleWord(const double* values, Int32 steps[4]) noexcept {
  const __m128i steps4 =
      _mm_unpacklo_epi64(StepsOfTwo(_mm_loadu_pd(values)), StepsOfTwo(_mm_loadu_pd(values + 2)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(steps), steps4);
  // A step of 0 or less is sample 0, one of kShadingColorSteps or more 255
  // (the fraction is then at most 0 or at least 1), others are scaled. The
  // division by a power of two is exact, so it equals the multiplication.
  const __m128i scaled = _mm_unpacklo_epi64(ScaledOfTwo(steps4), ScaledOfTwo(_mm_shuffle_epi32(steps4, _MM_SHUFFLE(1, 0, 3, 2))));
  const __m128i positive = _mm_cmpgt_epi32(steps4, _mm_setzero_si128());
  const __m128i full = _mm_cmpgt_epi32(steps4, _mm_set1_epi32(static_cast<Int32>(kShadingColorSteps) - 1));
  const __m128i samples = _mm_or_si128(_mm_and_si128(full, _mm_set1_epi32(255)),
                                       _mm_andnot_si128(full, _mm_and_si128(positive, scaled)));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(samples, samples), _mm_setzero_si128());
  return static_cast<UInt32>(_mm_cvtsi128_si32(bytes));
}

bool ShadingSampleMemo::Find(const void* transform, UInt32 generation, UInt32 word, Byte rgb[3]) const noexcept {
  if (transform != m_transform || generation != m_generation || m_slots.empty()) return false;
  const UInt64 e = m_slots[Slot(word)];
  if (!(e >> 63) || static_cast<UInt32>(e) != word) return false;
  rgb[0] = static_cast<Byte>(e >> 32);
  rgb[1] = static_cast<Byte>(e >> 40);
  rgb[2] = static_cast<Byte>(e >> 48);
  return true;
}

void ShadingSampleMemo::Store(const void* transform, UInt32 generation, UInt32 word, const Byte rgb[3]) {
  if (transform != m_transform || generation != m_generation || m_slots.empty()) {
    m_slots.assign(std::size_t{1} << kSlotBits, 0);
    m_transform = transform;
    m_generation = generation;
  }
  m_slots[Slot(word)] = (UInt64{1} << 63) | (UInt64{rgb[2]} << 48) | (UInt64{rgb[1]} << 40) |
                        (UInt64{rgb[0]} << 32) | word;
}

}  // namespace PDF
}  // namespace zel
