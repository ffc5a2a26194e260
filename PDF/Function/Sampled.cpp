#include "PDF/Function/Sampled.h"

#include <type_traits>

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>
#include <cstring>
#include <cmath>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/BitStreamReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Funct {

namespace {

[[noreturn]] void Fail(const char* condition, Int32 line, const char* message) {
  throw Common::Exception(condition, line, __FILE__, "Sampled", message, Common::Exception::Code(0));
}

}  // namespace

Sampled::Sampled(SDF::Obj* obj) : FunctionImpl(obj) {
  if (!m_clip_to_range) Fail("m_clip_to_range", __LINE__, "Sampled function is missing the range");
  const UInt32 m = static_cast<UInt32>(m_input_sz);
  const UInt32 n = static_cast<UInt32>(m_output_sz);
  if (m_input_sz > kMaxInputs) Fail("m_input_sz <= 16", __LINE__, "Sampled function has too many inputs.");
  // Each evaluation reads n * 2^m corners.
  if ((UInt64{n} << m) > kMaxCornerReads)
    Fail("n << m <= kMaxCornerReads", __LINE__, "Sampled function has too many inputs.");

  SDF::Obj* size = obj->Get("Size")->second;
  if (!(size->Size() == m)) Fail("arr->Size() == m_input_sz", __LINE__, "The function has invalid sample size.");
  // The table size is counted in 64 bits against a cap, so no product wraps.
  UInt64 count = n;
  m_size.reserve(m);
  for (UInt32 i = 0; i < m; ++i) {
    const double v = size->GetAt(i)->GetNumber();
    if (!(v >= 1 && v <= static_cast<double>(kMaxSamples)))
      Fail("Size[i] >= 1", __LINE__, "The function has invalid sample size.");
    m_size.push_back(static_cast<Int32>(v));
    count *= static_cast<UInt64>(m_size.back());
    if (count > kMaxSamples) Fail("N <= kMaxSamples", __LINE__, "The function has too many samples.");
  }

  if (SDF::Obj* encode = obj->FindObj("Encode")) {
    const UInt32 arr_sz = encode->Size();
    if (!(arr_sz == 2 * m)) Fail("arr_sz == 2*m_input_sz", __LINE__, "The function has invalid Encode array.");
    ReadNumberArray(encode, m_encode, arr_sz);
  } else {
    for (UInt32 i = 0; i < m; ++i) {
      m_encode.push_back(0);
      m_encode.push_back(m_size[i] - 1);
    }
  }

  // An empty Domain interval would make the scale infinite: every input of
  // such a dimension encodes to the Encode minimum instead.
  m_encode_scale.reserve(m);
  for (UInt32 i = 0; i < m; ++i) {
    const double width = m_domain[2 * i + 1] - m_domain[2 * i];
    const double scale = (m_encode[2 * i + 1] - m_encode[2 * i]) * (1 / width);
    m_encode_scale.push_back(width != 0 && std::isfinite(scale) ? scale : 0.0);
  }

  if (SDF::Obj* decode = obj->FindObj("Decode")) {
    if (!(decode->Size() == 2 * n)) Fail("arr->Size() == 2*m_output_sz", __LINE__, "The function has invalid Decode array.");
    ReadNumberArray(decode, m_decode, 2 * n);
  } else {
    m_decode = m_range;
  }

  const double bits = obj->Get("BitsPerSample")->second->GetNumber();
  if (!(bits >= 1 && bits <= 32)) Fail("bps >= 1 && bps <= 32", __LINE__, "The function has invalid BitsPerSample.");
  const Int32 b = static_cast<Int32>(bits);

  Filters::Filter::Ptr data = obj->GetDecodedStream();
  Filters::BitStreamReader reader(data.get(), b);
  const double max_value = b >= 32 ? 4294967295.0 : static_cast<double>((UInt64{1} << b) - 1);
  const double inv = 1 / max_value;
  // Grown as the samples arrive, so a short stream costs no more memory than
  // the bytes it really has.
  const UInt32 total = static_cast<UInt32>(count);
  m_samples.reserve(total < 65536u ? total : 65536u);
  for (UInt32 s = 0; s < total; ++s) m_samples.push_back(reader.GetSample(b) * inv);
  m_complete = m_samples.size() == total;

  m_strides.reserve(m);
  UInt32 stride = n;
  for (UInt32 i = 0; i < m; ++i) {
    m_strides.push_back(stride);
    stride *= static_cast<UInt32>(m_size[i]);
  }

  if (m_input_sz >= kCachedInputs) m_cache = std::make_unique<FunctionEvalCache>(m_domain, n);
}

Sampled::~Sampled() = default;

void Sampled::Eval(const double* in, double* out) const {
  if (m_cache) {
    m_cache->Eval(in, out, [this](const double* x, double* y) { Compute(x, y); });
    return;
  }
  Compute(in, out);
}

void Sampled::Encode(const double* in, UInt32 i, UInt32& lo, UInt32& hi, double& f, double& g) const noexcept {
  double e = (in[i] - m_domain[2 * i]) * m_encode_scale[i] + m_encode[2 * i];
  const Int32 last = m_size[i] - 1;
  // Not-a-number inputs take the first sample, like inputs below the table.
  if (!(e >= 0)) {
    lo = 0;
    e = 0;
  } else if (e > last) {
    lo = static_cast<UInt32>(last);
    e = last;
  } else {
    lo = static_cast<UInt32>(e);
  }
  hi = lo + 1 >= static_cast<UInt32>(m_size[i]) ? lo : lo + 1;
  f = e - lo;
  g = 1 - f;
}

namespace {

// One input's encoding, read once per batch: Encode's arithmetic on local
// copies of its numbers.
struct InputAxis {
  double d0, scale, e0, last;
  UInt32 size;
  UInt64 stride;

  void Encode(double x, UInt64& lo, UInt64& hi, double& f, double& g) const noexcept {
    double e = (x - d0) * scale + e0;
    UInt32 l;
    if (!(e >= 0)) {
      l = 0;
      e = 0;
    } else if (e > last) {
      l = static_cast<UInt32>(last);
      e = last;
    } else {
      l = static_cast<UInt32>(e);
    }
    const UInt32 h = l + 1 >= size ? l : l + 1;
    f = e - l;
    g = 1 - f;
    lo = UInt64{l} * stride;
    hi = UInt64{h} * stride;
  }
};

// One output's decoding and clipping, read once per batch.
struct OutputAxis {
  double base, span, lo, hi;
  bool clip;

  double Decode(double v) const noexcept {
    const double y = base + v * span;
    if (!clip) return y;
    if (!(y >= lo)) return lo;
    if (y > hi) return hi;
    return y;
  }
};

// OutputAxis::Decode of two outputs at once: base + v * span, then below
// the minimum (or not a number) the minimum, above the maximum the maximum.
struct OutputPair {
  __m128d base, span, lo, hi;
  bool clip = false;

  OutputPair() = default;
  OutputPair(const OutputAxis& a, const OutputAxis& b)
      : base(_mm_setr_pd(a.base, b.base)),
        span(_mm_setr_pd(a.span, b.span)),
        lo(_mm_setr_pd(a.lo, b.lo)),
        hi(_mm_setr_pd(a.hi, b.hi)),
        clip(a.clip) {}

  __m128d Decode(__m128d v) const noexcept {
    const __m128d y = _mm_add_pd(base, _mm_mul_pd(v, span));
    if (!clip) return y;
    const __m128d above = _mm_cmpgt_pd(y, hi);
    const __m128d upper = _mm_or_pd(_mm_and_pd(above, hi), _mm_andnot_pd(above, y));
    const __m128d inside = _mm_cmpge_pd(y, lo);
    return _mm_or_pd(_mm_and_pd(inside, upper), _mm_andnot_pd(inside, lo));
  }
};

#if defined(__x86_64__) || defined(__i386__)
std::atomic<bool> g_wide_allowed{true};

bool WideRegisters() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wide_allowed.load(std::memory_order_relaxed);
}

// The two-input, four-output loop of EvalMany with the four outputs in one
// 256-bit register: the same products, sums and clipping, lane by lane,
// as the two-register loop (no fused multiply-add: the target has none).
[[gnu::target("avx2")]] void BilinearFourWide(const InputAxis* axis, const OutputAxis* outputs,
                                               const double* samples, const double* in, UInt32 in_stride,
                                               UInt32 count, double* out, UInt32 out_stride) noexcept {
  const __m256d base = _mm256_setr_pd(outputs[0].base, outputs[1].base, outputs[2].base, outputs[3].base);
  const __m256d span = _mm256_setr_pd(outputs[0].span, outputs[1].span, outputs[2].span, outputs[3].span);
  const __m256d lo = _mm256_setr_pd(outputs[0].lo, outputs[1].lo, outputs[2].lo, outputs[3].lo);
  const __m256d hi = _mm256_setr_pd(outputs[0].hi, outputs[1].hi, outputs[2].hi, outputs[3].hi);
  const bool clip = outputs[0].clip;
  // Points along a device row of an upright shading share their second
  // input: its encoding is kept while the input's bits stay the same.
  UInt64 held = 0;
  bool have = false;
  UInt64 y0 = 0, y1 = 0;
  double f1 = 0, g1 = 0;
  for (UInt32 p = 0; p < count; ++p, in += in_stride, out += out_stride) {
    UInt64 x0, x1;
    double f0, g0;
    axis[0].Encode(in[0], x0, x1, f0, g0);
    UInt64 bits;
    std::memcpy(&bits, in + 1, sizeof bits);
    if (!have || bits != held) {
      axis[1].Encode(in[1], y0, y1, f1, g1);
      held = bits;
      have = true;
    }
    const double* r0 = samples + y0;
    const double* r1 = samples + y1;
    const __m256d vg0 = _mm256_set1_pd(g0), vf0 = _mm256_set1_pd(f0);
    const __m256d vg1 = _mm256_set1_pd(g1), vf1 = _mm256_set1_pd(f1);
    const __m256d v0 =
        _mm256_add_pd(_mm256_mul_pd(vg0, _mm256_loadu_pd(r0 + x0)), _mm256_mul_pd(vf0, _mm256_loadu_pd(r0 + x1)));
    const __m256d v1 =
        _mm256_add_pd(_mm256_mul_pd(vg0, _mm256_loadu_pd(r1 + x0)), _mm256_mul_pd(vf0, _mm256_loadu_pd(r1 + x1)));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(vg1, v0), _mm256_mul_pd(vf1, v1));
    __m256d y = _mm256_add_pd(base, _mm256_mul_pd(v, span));
    if (clip) {
      // Above the maximum the maximum; below the minimum, or not a number,
      // the minimum.
      const __m256d inside = _mm256_cmp_pd(y, lo, _CMP_GE_OQ);
      y = _mm256_blendv_pd(lo, _mm256_blendv_pd(y, hi, _mm256_cmp_pd(y, hi, _CMP_GT_OQ)), inside);
    }
    _mm256_storeu_pd(out, y);
  }
}
#endif

}  // namespace

void Sampled::AllowWideRegisters(bool allowed) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  g_wide_allowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}

void Sampled::EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const {
  const UInt32 m = static_cast<UInt32>(m_input_sz);
  const UInt32 n = static_cast<UInt32>(m_output_sz);
  if (m_cache || m < 1 || m > 2 || !m_complete || n > kBatchOutputs) {
    FunctionImpl::EvalMany(in, in_stride, count, out, out_stride);
    return;
  }
  InputAxis axis[2];
  for (UInt32 i = 0; i < m; ++i) {
    const Int32 last = m_size[i] - 1;
    axis[i] = InputAxis{m_domain[2 * i], m_encode_scale[i], m_encode[2 * i], static_cast<double>(last),
                        static_cast<UInt32>(m_size[i]), m_strides[i]};
  }
  OutputAxis outputs[kBatchOutputs];
  for (UInt32 j = 0; j < n; ++j) {
    outputs[j] = OutputAxis{m_decode[2 * j], m_decode[2 * j + 1] - m_decode[2 * j], 0, 0, m_clip_to_range};
    if (m_clip_to_range) {
      outputs[j].lo = m_range[2 * j];
      outputs[j].hi = m_range[2 * j + 1];
    }
  }
  // Outputs 0-1 and 2-3 decoded two at a time.
  OutputPair pair[2];
  if (n == 4)
    for (UInt32 h = 0; h < 2; ++h) pair[h] = OutputPair(outputs[2 * h], outputs[2 * h + 1]);
  const double* samples = m_samples.data();
  if (m == 1) {
    for (UInt32 p = 0; p < count; ++p, in += in_stride, out += out_stride) {
      UInt64 a, b;
      double f, g;
      axis[0].Encode(in[0], a, b, f, g);
      for (UInt32 j = 0; j < n; ++j) out[j] = outputs[j].Decode(g * samples[a + j] + f * samples[b + j]);
    }
    return;
  }
  // Two inputs: the output count fixed at compile time for the usual
  // colour spaces, so the loop over outputs unrolls (the same arithmetic).
  const auto bilinear = [&](auto outputs_count) {
    const UInt32 k = outputs_count.value ? outputs_count.value : n;
    for (UInt32 p = 0; p < count; ++p, in += in_stride, out += out_stride) {
      UInt64 x0, x1, y0, y1;
      double f0, g0, f1, g1;
      axis[0].Encode(in[0], x0, x1, f0, g0);
      axis[1].Encode(in[1], y0, y1, f1, g1);
      const double* r0 = samples + y0;
      const double* r1 = samples + y1;
      if constexpr (outputs_count.value == 4) {
        // Two outputs per register: the same products and sums, in the
        // same order, as the loop below.
        const __m128d vg0 = _mm_set1_pd(g0), vf0 = _mm_set1_pd(f0);
        const __m128d vg1 = _mm_set1_pd(g1), vf1 = _mm_set1_pd(f1);
        for (UInt32 j = 0; j < 4; j += 2) {
          const __m128d v0 = _mm_add_pd(_mm_mul_pd(vg0, _mm_loadu_pd(r0 + x0 + j)),
                                        _mm_mul_pd(vf0, _mm_loadu_pd(r0 + x1 + j)));
          const __m128d v1 = _mm_add_pd(_mm_mul_pd(vg0, _mm_loadu_pd(r1 + x0 + j)),
                                        _mm_mul_pd(vf0, _mm_loadu_pd(r1 + x1 + j)));
          const __m128d v = _mm_add_pd(_mm_mul_pd(vg1, v0), _mm_mul_pd(vf1, v1));
          _mm_storeu_pd(out + j, pair[j / 2].Decode(v));
        }
      } else {
        for (UInt32 j = 0; j < k; ++j) {
          const double v0 = g0 * r0[x0 + j] + f0 * r0[x1 + j];
          const double v1 = g0 * r1[x0 + j] + f0 * r1[x1 + j];
          out[j] = outputs[j].Decode(g1 * v0 + f1 * v1);
        }
      }
    }
  };
  if (n == 4) {
#if defined(__x86_64__) || defined(__i386__)
    if (WideRegisters()) {
      BilinearFourWide(axis, outputs, samples, in, in_stride, count, out, out_stride);
      return;
    }
#endif
    bilinear(std::integral_constant<UInt32, 4>{});
  } else if (n == 3)
    bilinear(std::integral_constant<UInt32, 3>{});
  else if (n == 1)
    bilinear(std::integral_constant<UInt32, 1>{});
  else
    bilinear(std::integral_constant<UInt32, 0>{});
}

void Sampled::Compute(const double* in, double* out) const {
  const UInt32 m = static_cast<UInt32>(m_input_sz);
  const UInt32 n = static_cast<UInt32>(m_output_sz);
  // One and two inputs (the usual shading functions) interpolate directly,
  // without the corner arrays.
  if ((m == 1 || m == 2) && m_complete && n <= kBatchOutputs) {
    EvalMany(in, m, 1, out, n);
    return;
  }

  // The sample of output j at a corner whose first sample is `at`; a short
  // table repeats its first sample (or gives 0 when it has none).
  const UInt64 total = m_samples.size();
  const double* samples = m_samples.data();
  const auto sample = [&](UInt64 at) { return at < total ? samples[at] : (total ? samples[0] : 0.0); };
  const auto decode = [&](UInt32 j, double v) {
    out[j] = ClipOutput(j, m_decode[2 * j] + v * (m_decode[2 * j + 1] - m_decode[2 * j]));
  };

  const UInt32 corners = UInt32{1} << m;
  FlexVector<UInt32, 16> lo, hi;
  FlexVector<double, 8> f, g;
  lo.Resize(m);
  hi.Resize(m);
  f.Resize(m);
  g.Resize(m);
  for (UInt32 i = 0; i < m; ++i) Encode(in, i, lo[i], hi[i], f[i], g[i]);

  // The first sample of every corner, once for all outputs.
  FlexVector<UInt64, 256> first;
  FlexVector<double, 256> v;
  first.Resize(corners);
  v.Resize(corners);
  for (UInt32 c = 0; c < corners; ++c) {
    UInt64 index = 0;
    for (UInt32 i = 0; i < m; ++i) index += UInt64{(c >> i) & 1u ? hi[i] : lo[i]} * m_strides[i];
    first[c] = index;
  }
  for (UInt32 j = 0; j < n; ++j) {
    for (UInt32 c = 0; c < corners; ++c) v[c] = sample(first[c] + j);
    for (UInt32 i = 0, count = corners; i < m; ++i) {
      count /= 2;
      for (UInt32 p = 0; p < count; ++p) v[p] = g[i] * v[2 * p] + f[i] * v[2 * p + 1];
    }
    decode(j, v[0]);
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
