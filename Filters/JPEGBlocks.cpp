/*
 * Does the per-block arithmetic of a JPEG encoder: turning rows of 16 four-byte pixels into Y, Cb
 * and Cr, halving chroma, spotting flat blocks and single-colour rows, and transforming and
 * quantizing 8 x 8 blocks. Each operation has a portable form and, where the build allows, SSE2
 * and AVX2 forms that regroup the same integer arithmetic. The public functions at the end call
 * through one shared table, g_kernels, which starts as a compile-time default and is replaced
 * during start-up by the best form the processor supports. Divisors::Set must fill a Divisors
 * before a transform uses it, because the forms read different arrays of it.
 */
#include "Filters/JPEGBlocks.h"

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif
#endif

namespace zel {
namespace Filters {
namespace JPEGBlocks {

namespace {

// The transform's multipliers: cosine factors with 13 fraction bits. The
// first pass (rows) keeps 2 bits more than its input; the second (columns)
// takes them out again.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
// A factor of 4433 stands for 4433 / 8192, about 0.5411. Every factor here, and every sum of them
// that the vector forms build, must fit a signed 16-bit value, because the vector multiply takes
// 16-bit operands. The largest single factor is 25172.
constexpr Int32 k0298631336 = 2446;
constexpr Int32 k0390180644 = 3196;
constexpr Int32 k0541196100 = 4433;
constexpr Int32 k0765366865 = 6270;
constexpr Int32 k0899976223 = 7373;
constexpr Int32 k1175875602 = 9633;
constexpr Int32 k1501321110 = 12299;
constexpr Int32 k1847759065 = 15137;
constexpr Int32 k1961570560 = 16069;
constexpr Int32 k2053119869 = 16819;
constexpr Int32 k2562915447 = 20995;
constexpr Int32 k3072711026 = 25172;

// Adding half the divisor before the arithmetic shift rounds to nearest, with halves going up:
// Descale(6, 2) is 8 >> 2 = 2 and Descale(-6, 2) is -4 >> 2 = -1. The vector forms add the same
// rounding term, so they agree on negative values too. n must be at least 1.
constexpr Int32 Descale(Int32 x, int n) { return (x + (Int32{1} << (n - 1))) >> n; }

// One 8-point transform of d[0], d[step], ... d[7 step] in place.
template <bool kFirst>
inline void Transform8(Int32* d, int step) {
  // All eight inputs are read into sums and differences before the first write, which is what lets
  // the transform work in place. The sums lead to the even outputs, the differences to the odd
  // ones.
  const Int32 tmp0 = d[0] + d[7 * step], tmp7 = d[0] - d[7 * step];
  const Int32 tmp1 = d[step] + d[6 * step], tmp6 = d[step] - d[6 * step];
  const Int32 tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
  const Int32 tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];

  const Int32 tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const Int32 tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  // Products carry 13 fraction bits. The first pass shifts out 11 and so leaves its 2 extra bits
  // in the result; the second shifts out 15, the 13 of its own products and the 2 left by the
  // first pass.
  constexpr int kOdd = kFirst ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  if (kFirst) {
    d[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
    d[4 * step] = (tmp10 - tmp11) * (1 << kPass1Bits);
  } else {
    d[0] = Descale(tmp10 + tmp11, kPass1Bits);
    d[4 * step] = Descale(tmp10 - tmp11, kPass1Bits);
  }
  // Outputs 2 and 6 share this product, which saves one multiplication. Multiplied out, output 2
  // is tmp12 x 4433 + tmp13 x 10703, the form Transform8Lanes uses.
  const Int32 e = (tmp12 + tmp13) * k0541196100;
  d[2 * step] = Descale(e + tmp13 * k0765366865, kOdd);
  d[6 * step] = Descale(e - tmp12 * k1847759065, kOdd);

  // z1 to z5 are products shared between the four odd outputs. z3 and z4 already contain z5, so z5
  // has to be formed before them.
  const Int32 z1 = -(tmp4 + tmp7) * k0899976223;
  const Int32 z2 = -(tmp5 + tmp6) * k2562915447;
  const Int32 z5 = (tmp4 + tmp6 + tmp5 + tmp7) * k1175875602;
  const Int32 z3 = -(tmp4 + tmp6) * k1961570560 + z5;
  const Int32 z4 = -(tmp5 + tmp7) * k0390180644 + z5;
  d[7 * step] = Descale(tmp4 * k0298631336 + z1 + z3, kOdd);
  d[5 * step] = Descale(tmp5 * k2053119869 + z2 + z4, kOdd);
  d[3 * step] = Descale(tmp6 * k3072711026 + z2 + z3, kOdd);
  d[step] = Descale(tmp7 * k1501321110 + z1 + z4, kOdd);
}

// Works on the magnitude and puts the sign back, so c and -c give opposite results. With a table
// entry of 16 the divisor is 128 and half is 64: c = -200 gives a = 264, q = 2 and the result -2.
inline Int16 Quantize(Int32 c, UInt32 half, UInt64 recip) {
  // Rounded to the nearest multiple of the divisor, halves away from zero.
  const UInt64 a = static_cast<UInt64>(c < 0 ? -c : c) + half;
  // Multiplying by the rounded-up reciprocal replaces a division. For a divisor of 24 the
  // reciprocal is 178956971, and a = 24 gives 4294967304 >> 32 = 1; with 178956970 the product
  // would stay just under 2^32 and give 0. The product needs 64 bits.
  const Int32 q = static_cast<Int32>((a * recip) >> 32);
  return static_cast<Int16>(c < 0 ? -q : q);
}

#if defined(__SSE2__)

// The 8 x 8 16-bit values of r[0 .. 8) transposed in place.
inline void Transpose(__m128i* r) {
  // Three rounds of interleaving, by 16, 32 and 64 bits. After the first two, b0 holds columns 0
  // and 1 of rows 0 to 3 and b4 the same columns of rows 4 to 7; joining their low halves gives
  // column 0.
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Two 16-bit multipliers for the pair (a, b) of each 32-bit lane.
inline __m128i Pair(Int32 ka, Int32 kb) {
  // The low half of a lane multiplies a and the high half b. ka is masked because the sign bits of
  // a negative value would otherwise overwrite kb: Pair(1, -1) is 0xFFFF0001.
  return _mm_set1_epi32(static_cast<int>((static_cast<UInt32>(kb) << 16) | (static_cast<UInt32>(ka) & 0xFFFFu)));
}

// a x ka + b x kb for the 8 lanes of a and b, descaled by kN bits, as
// 16-bit values. Multiplication distributes exactly over the integers, so
// the library's products and sums regroup into these without change.
template <int kN>
inline __m128i Rotate(__m128i a, __m128i b, __m128i k) {
  const __m128i round = _mm_set1_epi32(1 << (kN - 1));
  // Interleaving puts a and b side by side, so one multiply-add yields a x ka + b x kb in 32 bits.
  // lo covers lanes 0 to 3 and hi lanes 4 to 7, and the final pack puts them back in that order.
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), kN), _mm_srai_epi32(_mm_add_epi32(hi, round), kN));
}
// a x ka + b x kb + c x kc + d x kd, descaled by kN bits.
template <int kN>
inline __m128i Rotate4(__m128i ab_lo, __m128i ab_hi, __m128i cd_lo, __m128i cd_hi, __m128i k1, __m128i k2) {
  // The caller passes the inputs already interleaved because the four odd outputs use the same
  // pairs and differ only in their multipliers.
  const __m128i round = _mm_set1_epi32(1 << (kN - 1));
  const __m128i lo = _mm_add_epi32(_mm_madd_epi16(ab_lo, k1), _mm_madd_epi16(cd_lo, k2));
  const __m128i hi = _mm_add_epi32(_mm_madd_epi16(ab_hi, k1), _mm_madd_epi16(cd_hi, k2));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), kN), _mm_srai_epi32(_mm_add_epi32(hi, round), kN));
}

// The 8-point transform across d[0 .. 8), lane by lane. Sums and
// differences stay within 16 bits for 8-bit samples; products are formed
// in 32 bits.
template <bool kFirst>
inline void Transform8Lanes(__m128i* d) {
  // Here d[i] holds input i of eight separate transforms, so one call does the work of eight calls
  // of Transform8. As there, each input is read before any output is stored.
  const __m128i tmp0 = _mm_add_epi16(d[0], d[7]), tmp7 = _mm_sub_epi16(d[0], d[7]);
  const __m128i tmp1 = _mm_add_epi16(d[1], d[6]), tmp6 = _mm_sub_epi16(d[1], d[6]);
  const __m128i tmp2 = _mm_add_epi16(d[2], d[5]), tmp5 = _mm_sub_epi16(d[2], d[5]);
  const __m128i tmp3 = _mm_add_epi16(d[3], d[4]), tmp4 = _mm_sub_epi16(d[3], d[4]);
  const __m128i tmp10 = _mm_add_epi16(tmp0, tmp3), tmp13 = _mm_sub_epi16(tmp0, tmp3);
  const __m128i tmp11 = _mm_add_epi16(tmp1, tmp2), tmp12 = _mm_sub_epi16(tmp1, tmp2);
  constexpr int kOdd = kFirst ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  if (kFirst) {
    d[0] = _mm_slli_epi16(_mm_add_epi16(tmp10, tmp11), kPass1Bits);
    d[4] = _mm_slli_epi16(_mm_sub_epi16(tmp10, tmp11), kPass1Bits);
  } else {
    // The multiply by 1 and 1, or 1 and -1, serves only to widen: the sum and its rounding term
    // are formed in 32 bits and narrowed after the shift.
    d[0] = Rotate<kPass1Bits>(tmp10, tmp11, Pair(1, 1));
    d[4] = Rotate<kPass1Bits>(tmp10, tmp11, Pair(1, -1));
  }
  // These are the products of Transform8 multiplied out per input: tmp12 x 4433 + tmp13 x 10703
  // here, and tmp12 x -10704 + tmp13 x 4433 for output 6. Rounding happens once, at the end, in
  // both forms, so the results are equal.
  d[2] = Rotate<kOdd>(tmp12, tmp13, Pair(k0541196100, k0541196100 + k0765366865));
  d[6] = Rotate<kOdd>(tmp12, tmp13, Pair(k0541196100 - k1847759065, k0541196100));

  // Each odd output as one sum of products of tmp4 .. tmp7.
  const __m128i p45l = _mm_unpacklo_epi16(tmp4, tmp5), p45h = _mm_unpackhi_epi16(tmp4, tmp5);
  const __m128i p67l = _mm_unpacklo_epi16(tmp6, tmp7), p67h = _mm_unpackhi_epi16(tmp6, tmp7);
  constexpr Int32 a = k1175875602;
  // The multiplier of each input collects every term of Transform8 it appears in. For output 7,
  // tmp4 occurs in its own product, in z1, in z3 and in z5, giving 2446 - 7373 - 16069 + 9633 =
  // -11363. A change to a factor or a term there has to be carried over here and to the 256-bit
  // form.
  d[7] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair(k0298631336 - k0899976223 - k1961570560 + a, a),
                       Pair(a - k1961570560, a - k0899976223));
  d[5] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair(a, k2053119869 - k2562915447 - k0390180644 + a),
                       Pair(a - k2562915447, a - k0390180644));
  d[3] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair(a - k1961570560, a - k2562915447),
                       Pair(k3072711026 - k2562915447 - k1961570560 + a, a));
  d[1] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair(a - k0899976223, a - k0390180644),
                       Pair(a, k1501321110 - k0899976223 - k0390180644 + a));
}

#endif

// Rows go first, then columns, as in the vector forms; since the first pass rounds, swapping them
// could change results. The output is row by row, lowest frequency first, and 8 times the scale
// JPEG uses. A block filled with 10 gives 320 in column 0 after the rows and 640 after the
// columns, where JPEG's value is 80; a divisor of 128 then yields 5, as 80 / 16 does.
void TransformBlockPortable(const Int16* samples, int stride, const Divisors& div, Int16* out) {
  Int32 ws[64];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) ws[r * 8 + c] = samples[r * stride + c];
  for (int r = 0; r < 8; ++r) Transform8<true>(ws + r * 8, 1);
  for (int c = 0; c < 8; ++c) Transform8<false>(ws + c, 8);
  for (int i = 0; i < 64; ++i) out[i] = Quantize(ws[i], div.m_half[i], div.m_recip[i]);
}

// stride counts samples, not bytes. The differences from the first sample are gathered with OR, so
// a single differing bit anywhere in the block leaves diff non-zero.
bool FlatBlockPortable(const Int16* samples, int stride) {
  const Int16 v = samples[0];
  unsigned diff = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) diff |= unsigned(samples[r * stride + c] ^ v);
  return diff == 0;
}

// Pixels are blue, green, red and an ignored fourth byte, and each row must have 64 readable
// bytes. The output is packed at 16 values a row. Luma is centred on zero here but chroma is not:
// HalveRows takes 128 off after averaging, so chroma meant for it must not be centred earlier.
void ConvertRows16Portable(const Byte* const* rows, int n, Int16* y, Int16* cb, Int16* cr) {
  for (int r = 0; r < n; ++r) {
    const Byte* p = rows[r];
    for (int i = 0; i < 16; ++i, p += 4) {
      int yy = 0, u = 0, v = 0;
      ToYCbCr(p[2], p[1], p[0], yy, u, v);
      y[16 * r + i] = static_cast<Int16>(yy - 128);
      cb[16 * r + i] = static_cast<Int16>(u);
      cr[16 * r + i] = static_cast<Int16>(v);
    }
  }
}

// colour holds blue in the low byte, then green, then red. Its top byte must be zero, since it
// takes part in the comparison while the fourth byte of a pixel does not. With n = 0 the answer is
// true.
bool SameColour16Portable(const Byte* const* rows, int n, UInt32 colour) {
  UInt32 diff = 0;
  for (int r = 0; r < n; ++r) {
    const Byte* p = rows[r];
    for (int i = 0; i < 16; ++i, p += 4) diff |= (UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16) ^ colour;
  }
  return diff == 0;
}

// Averages 2 x 2 squares of 16-wide rows into 8-wide ones. The rounding term alternates between 1
// and 2 so that exact halves do not drift one way: a sum of 402 (100.5) gives 403 >> 2 = 100 in an
// even column and 404 >> 2 = 101 in an odd one, stored as -28 and -27.
void HalveRowsPortable(const Int16* in, int pairs, Int16* out) {
  for (int r = 0; r < pairs; ++r, in += 32, out += 8)
    for (int c = 0; c < 8; ++c)
      out[c] = static_cast<Int16>(((in[2 * c] + in[2 * c + 1] + in[16 + 2 * c] + in[17 + 2 * c] + 1 + (c & 1)) >> 2) -
                                  128);
}

#if defined(__SSE2__)

// Gives the coefficients in the same row-by-row order as the portable form. Transform8Lanes works
// across vectors, not within one, hence the transposition before each pass; the second one also
// leaves the result in the right orientation for storing.
void TransformBlockSSE2(const Int16* samples, int stride, const Divisors& div, Int16* out) {
  __m128i d[8];
  for (int r = 0; r < 8; ++r) d[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + r * stride));
  // Rows: each vector one column of the block, the lanes its rows.
  Transpose(d);
  Transform8Lanes<true>(d);
  // Columns: each vector one row of first-pass outputs, the lanes columns.
  Transpose(d);
  Transform8Lanes<false>(d);
  const __m128i zero = _mm_setzero_si128();
  for (int u = 0; u < 8; ++u) {
    const __m128i c = d[u];
    // s is 0 or -1 in each lane, and (c ^ s) - s negates where it is -1: c = -200 becomes 199 + 1
    // = 200. The same step on the quotient restores the sign, so halves round away from zero as in
    // Quantize.
    const __m128i s = _mm_srai_epi16(c, 15);
    const __m128i a = _mm_sub_epi16(_mm_xor_si128(c, s), s);
    const __m128i lo = _mm_add_epi32(_mm_unpacklo_epi16(a, zero),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(div.m_half + 8 * u)));
    const __m128i hi = _mm_add_epi32(_mm_unpackhi_epi16(a, zero),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(div.m_half + 8 * u + 4)));
    // Both operands are integers below 2^24 whose quotient, correctly
    // rounded, truncates to the integer quotient: a gap of at least 1 / d
    // below the next integer outweighs the rounding.
    const __m128i qlo = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(lo), _mm_load_ps(div.m_div + 8 * u)));
    // These aligned loads fault on an address that is not a multiple of 16, so m_div has to keep
    // 16-byte alignment within Divisors. m_half is read with unaligned loads and has no such need.
    const __m128i qhi = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(hi), _mm_load_ps(div.m_div + 8 * u + 4)));
    const __m128i q = _mm_packs_epi32(qlo, qhi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * u), _mm_sub_epi16(_mm_xor_si128(q, s), s));
  }
}

bool FlatBlockSSE2(const Int16* samples, int stride) {
  const __m128i v = _mm_set1_epi16(samples[0]);
  // Busy blocks mostly differ within their first row: a cheap way out.
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)))) != 0xFFFF)
    return false;
  // Row 0 has already been found equal, so the loop starts at row 1. It gathers all differences
  // and tests once, instead of branching at each row.
  __m128i acc = _mm_setzero_si128();
  for (int r = 1; r < 8; ++r)
    acc = _mm_or_si128(acc, _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + r * stride))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) == 0xFFFF;
}

bool SameColour16SSE2(const Byte* p, UInt32 colour) {
  // On a little-endian machine the mask keeps blue, green and red and drops the fourth byte. Only
  // the pixels are masked, so colour must come with a zero top byte.
  const __m128i mask = _mm_set1_epi32(0xFFFFFF), c = _mm_set1_epi32(static_cast<int>(colour));
  __m128i acc = _mm_setzero_si128();
  for (int g = 0; g < 4; ++g)
    acc = _mm_or_si128(
        acc, _mm_xor_si128(c, _mm_and_si128(mask, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) == 0xFFFF;
}

bool SameColourRowsSSE2(const Byte* const* rows, int n, UInt32 colour) {
  for (int r = 0; r < n; ++r)
    if (!SameColour16SSE2(rows[r], colour)) return false;
  return true;
}

// Y, Cb and Cr of 4 pixels (blue, green, red, x), one 32-bit lane each.
struct Ycc128 {
  __m128i y, cb, cr;
};
// Repeats the 16-bit fixed-point conversion four pixels at a time. Blue sits in the low half of
// each lane of br and red in the high half, which is the order the multiplier pairs follow.
inline Ycc128 Convert4(__m128i x) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i br = _mm_and_si128(x, _mm_set1_epi32(0x00FF00FF));  // blue and red, one 16-bit pair a pixel
  const __m128i gg = _mm_and_si128(_mm_srli_epi32(x, 8), low);
  const __m128i bb = _mm_and_si128(x, low), rr = _mm_srli_epi32(br, 16);
  // This is 128 plus a rounding term one short of a half. Pure blue shows why: 255 x 32768 +
  // 8388608 + 32767 is 16777215, which shifts down to 255; a full half would give 256, past the
  // range of a byte.
  const __m128i offset = _mm_set1_epi32((128 << 16) + (1 << 15) - 1);
  // Multipliers past 16 bits split into a 16-bit part and a shift.
  const __m128i y =
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, Pair(7471, 19595)), _mm_madd_epi16(gg, Pair(38470 - 32768, 0))),
                    _mm_add_epi32(_mm_slli_epi32(gg, 15), _mm_set1_epi32(1 << 15)));
  // The blue weight is 32768, one more than a signed 16-bit value holds, so 32767 goes in the pair
  // and bb is added once more. The weights 32768, -11059 and -21709 add up to 0, so a grey pixel
  // gives exactly 128. Cr does the same with red.
  const __m128i cb =
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, Pair(32767, -11059)), _mm_madd_epi16(gg, Pair(-21709, 0))),
                    _mm_add_epi32(bb, offset));
  const __m128i cr =
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(br, Pair(-5329, 32767)), _mm_madd_epi16(gg, Pair(-27439, 0))),
                    _mm_add_epi32(rr, offset));
  return {_mm_srai_epi32(y, 16), _mm_srai_epi32(cb, 16), _mm_srai_epi32(cr, 16)};
}

void ConvertRows16SSE2(const Byte* const* rows, int n, Int16* y, Int16* cb, Int16* cr) {
  const __m128i centre = _mm_set1_epi16(128);
  for (int r = 0; r < n; ++r) {
    const Byte* p = rows[r];
    UInt32 first = 0;
    // memcpy reads the pixel without assuming that the row is aligned. Clearing the top byte meets
    // the requirement SameColour16SSE2 has for its colour.
    std::memcpy(&first, p, 4);
    first &= 0xFFFFFFu;
    if (SameColour16SSE2(p, first)) {
      // One colour across the row: converted once.
      int yy = 0, u = 0, v = 0;
      // ToYCbCr and Convert4 must agree to the last bit, otherwise the values of a pixel would
      // depend on whether its neighbours have the same colour.
      ToYCbCr(p[2], p[1], p[0], yy, u, v);
      const __m128i yv = _mm_set1_epi16(static_cast<Int16>(yy - 128)), uv = _mm_set1_epi16(static_cast<Int16>(u)),
                    vv = _mm_set1_epi16(static_cast<Int16>(v));
      for (int h = 0; h < 2; ++h) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 16 * r + 8 * h), yv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + 16 * r + 8 * h), uv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + 16 * r + 8 * h), vv);
      }
      continue;
    }
    for (int h = 0; h < 2; ++h) {
      const Ycc128 a = Convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * h)));
      const Ycc128 b = Convert4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * h + 16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 16 * r + 8 * h), _mm_sub_epi16(_mm_packs_epi32(a.y, b.y), centre));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + 16 * r + 8 * h), _mm_packs_epi32(a.cb, b.cb));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + 16 * r + 8 * h), _mm_packs_epi32(a.cr, b.cr));
    }
  }
}

void HalveRowsSSE2(const Int16* in, int pairs, Int16* out) {
  // _mm_set_epi32 lists the highest lane first, so even columns get 1 and odd columns 2, matching
  // 1 + (c & 1) in the portable form.
  const __m128i ones = _mm_set1_epi16(1), bias = _mm_set_epi32(2, 1, 2, 1), centre = _mm_set1_epi16(128);
  for (int r = 0; r < pairs; ++r, in += 32, out += 8) {
    __m128i h[2];
    for (int i = 0; i < 2; ++i) {
      // Adds the two rows vertically; the multiply by ones below then adds neighbouring columns,
      // giving four-sample sums in 32-bit lanes.
      const __m128i s = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 + 8 * i)));
      h[i] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(s, ones), bias), 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi16(_mm_packs_epi32(h[0], h[1]), centre));
  }
}

void TransformPairSSE2(const Int16* a, const Int16* b, int stride, const Divisors& div, Int16* oa, Int16* ob) {
  TransformBlockSSE2(a, stride, div, oa);
  TransformBlockSSE2(b, stride, div, ob);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZEL_JPEG_AVX2 1
// Lets single functions use AVX2 while the rest is built for the baseline processor. Such a
// function may run only after Supported has confirmed AVX2, which UseForm sees to by checking
// before it fills the table.
#define ZEL_AVX2 __attribute__((target("avx2")))

// The 256-bit forms: each 128-bit half does what the 128-bit forms do, on
// a second block or on the next pixels.

ZEL_AVX2 inline void Transpose(__m256i* r) {
  const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  r[0] = _mm256_unpacklo_epi64(b0, b4);
  r[1] = _mm256_unpackhi_epi64(b0, b4);
  r[2] = _mm256_unpacklo_epi64(b1, b5);
  r[3] = _mm256_unpackhi_epi64(b1, b5);
  r[4] = _mm256_unpacklo_epi64(b2, b6);
  r[5] = _mm256_unpackhi_epi64(b2, b6);
  r[6] = _mm256_unpacklo_epi64(b3, b7);
  r[7] = _mm256_unpackhi_epi64(b3, b7);
}

ZEL_AVX2 inline __m256i Pair256(Int32 ka, Int32 kb) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<UInt32>(kb) << 16) | (static_cast<UInt32>(ka) & 0xFFFFu)));
}

template <int kN>
ZEL_AVX2 inline __m256i Rotate(__m256i a, __m256i b, __m256i k) {
  const __m256i round = _mm256_set1_epi32(1 << (kN - 1));
  const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k);
  const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k);
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), kN),
                            _mm256_srai_epi32(_mm256_add_epi32(hi, round), kN));
}
template <int kN>
ZEL_AVX2 inline __m256i Rotate4(__m256i ab_lo, __m256i ab_hi, __m256i cd_lo, __m256i cd_hi, __m256i k1, __m256i k2) {
  const __m256i round = _mm256_set1_epi32(1 << (kN - 1));
  const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(ab_lo, k1), _mm256_madd_epi16(cd_lo, k2));
  const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(ab_hi, k1), _mm256_madd_epi16(cd_hi, k2));
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), kN),
                            _mm256_srai_epi32(_mm256_add_epi32(hi, round), kN));
}

template <bool kFirst>
ZEL_AVX2 inline void Transform8Lanes(__m256i* d) {
  const __m256i tmp0 = _mm256_add_epi16(d[0], d[7]), tmp7 = _mm256_sub_epi16(d[0], d[7]);
  const __m256i tmp1 = _mm256_add_epi16(d[1], d[6]), tmp6 = _mm256_sub_epi16(d[1], d[6]);
  const __m256i tmp2 = _mm256_add_epi16(d[2], d[5]), tmp5 = _mm256_sub_epi16(d[2], d[5]);
  const __m256i tmp3 = _mm256_add_epi16(d[3], d[4]), tmp4 = _mm256_sub_epi16(d[3], d[4]);
  const __m256i tmp10 = _mm256_add_epi16(tmp0, tmp3), tmp13 = _mm256_sub_epi16(tmp0, tmp3);
  const __m256i tmp11 = _mm256_add_epi16(tmp1, tmp2), tmp12 = _mm256_sub_epi16(tmp1, tmp2);
  constexpr int kOdd = kFirst ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
  if (kFirst) {
    d[0] = _mm256_slli_epi16(_mm256_add_epi16(tmp10, tmp11), kPass1Bits);
    d[4] = _mm256_slli_epi16(_mm256_sub_epi16(tmp10, tmp11), kPass1Bits);
  } else {
    d[0] = Rotate<kPass1Bits>(tmp10, tmp11, Pair256(1, 1));
    d[4] = Rotate<kPass1Bits>(tmp10, tmp11, Pair256(1, -1));
  }
  d[2] = Rotate<kOdd>(tmp12, tmp13, Pair256(k0541196100, k0541196100 + k0765366865));
  d[6] = Rotate<kOdd>(tmp12, tmp13, Pair256(k0541196100 - k1847759065, k0541196100));
  const __m256i p45l = _mm256_unpacklo_epi16(tmp4, tmp5), p45h = _mm256_unpackhi_epi16(tmp4, tmp5);
  const __m256i p67l = _mm256_unpacklo_epi16(tmp6, tmp7), p67h = _mm256_unpackhi_epi16(tmp6, tmp7);
  constexpr Int32 a = k1175875602;
  d[7] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair256(k0298631336 - k0899976223 - k1961570560 + a, a),
                       Pair256(a - k1961570560, a - k0899976223));
  d[5] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair256(a, k2053119869 - k2562915447 - k0390180644 + a),
                       Pair256(a - k2562915447, a - k0390180644));
  d[3] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair256(a - k1961570560, a - k2562915447),
                       Pair256(k3072711026 - k2562915447 - k1961570560 + a, a));
  d[1] = Rotate4<kOdd>(p45l, p45h, p67l, p67h, Pair256(a - k0899976223, a - k0390180644),
                       Pair256(a, k1501321110 - k0899976223 - k0390180644 + a));
}

// Two blocks with the same divisors, one in each half.
ZEL_AVX2 void TransformPairAVX2(const Int16* a, const Int16* b, int stride, const Divisors& div, Int16* oa,
                                Int16* ob) {
  // The lower half of each vector holds a row of block a and the upper half the same row of block
  // b. No step until the final stores moves data between halves, so the blocks never mix.
  __m256i d[8];
  for (int r = 0; r < 8; ++r)
    d[r] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + r * stride))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + r * stride)), 1);
  Transpose(d);
  Transform8Lanes<true>(d);
  Transpose(d);
  Transform8Lanes<false>(d);
  const __m256i zero = _mm256_setzero_si256();
  for (int u = 0; u < 8; ++u) {
    const __m256i c = d[u];
    const __m256i s = _mm256_srai_epi16(c, 15);
    const __m256i m = _mm256_sub_epi16(_mm256_xor_si256(c, s), s);
    const __m256i half_lo =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(div.m_half + 8 * u)));
    const __m256i half_hi =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(div.m_half + 8 * u + 4)));
    const __m256 div_lo = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(div.m_div + 8 * u));
    const __m256 div_hi = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(div.m_div + 8 * u + 4));
    // Unpacking and the later packing both work within a half, so they cancel out and, unlike in
    // Pack16, no reordering is needed. The broadcasts above give both blocks the same four
    // divisors and roundings.
    const __m256i lo = _mm256_add_epi32(_mm256_unpacklo_epi16(m, zero), half_lo);
    const __m256i hi = _mm256_add_epi32(_mm256_unpackhi_epi16(m, zero), half_hi);
    const __m256i qlo = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(lo), div_lo));
    const __m256i qhi = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(hi), div_hi));
    const __m256i q = _mm256_sub_epi16(_mm256_xor_si256(_mm256_packs_epi32(qlo, qhi), s), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(oa + 8 * u), _mm256_castsi256_si128(q));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + 8 * u), _mm256_extracti128_si256(q, 1));
  }
}

// Y, Cb and Cr of 8 pixels (blue, green, red, x), one 32-bit lane each.
struct Ycc256 {
  __m256i y, cb, cr;
};
// The weights, the offset and the split multipliers must stay equal to those of Convert4, so that
// both vector forms give the same colours.
ZEL_AVX2 inline Ycc256 Convert8(__m256i x) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i br = _mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF));  // blue and red, one 16-bit pair a pixel
  const __m256i gg = _mm256_and_si256(_mm256_srli_epi32(x, 8), low);
  const __m256i bb = _mm256_and_si256(x, low), rr = _mm256_srli_epi32(br, 16);
  const __m256i offset = _mm256_set1_epi32((128 << 16) + (1 << 15) - 1);
  // Multipliers past 16 bits split into a 16-bit part and a shift.
  const __m256i y = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(br, Pair256(7471, 19595)), _mm256_madd_epi16(gg, Pair256(38470 - 32768, 0))),
      _mm256_add_epi32(_mm256_slli_epi32(gg, 15), _mm256_set1_epi32(1 << 15)));
  const __m256i cb = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(br, Pair256(32767, -11059)), _mm256_madd_epi16(gg, Pair256(-21709, 0))),
      _mm256_add_epi32(bb, offset));
  const __m256i cr = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(br, Pair256(-5329, 32767)), _mm256_madd_epi16(gg, Pair256(-27439, 0))),
      _mm256_add_epi32(rr, offset));
  return {_mm256_srai_epi32(y, 16), _mm256_srai_epi32(cb, 16), _mm256_srai_epi32(cr, 16)};
}

// 16 values from two sets of 8 lanes, in order: packing works within each
// half, so the quarters come out as 0, 2, 1, 3 and are put back.
ZEL_AVX2 inline __m256i Pack16(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

ZEL_AVX2 void ConvertRows16AVX2(const Byte* const* rows, int n, Int16* y, Int16* cb, Int16* cr) {
  const __m256i mask = _mm256_set1_epi32(0xFFFFFF);
  for (int r = 0; r < n; ++r) {
    const Byte* p = rows[r];
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // The first pixel is spread with its fourth byte included. That byte is masked out of the
    // differences afterwards, so it cannot make a plain row look mixed.
    const __m256i c = _mm256_broadcastd_epi32(_mm256_castsi256_si128(x0));
    const __m256i diff = _mm256_and_si256(_mm256_or_si256(_mm256_xor_si256(c, x0), _mm256_xor_si256(c, x1)), mask);
    if (_mm256_testz_si256(diff, diff)) {
      // One colour across the row: converted once.
      int yy = 0, u = 0, v = 0;
      ToYCbCr(p[2], p[1], p[0], yy, u, v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 16 * r), _mm256_set1_epi16(static_cast<Int16>(yy - 128)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + 16 * r), _mm256_set1_epi16(static_cast<Int16>(u)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + 16 * r), _mm256_set1_epi16(static_cast<Int16>(v)));
      continue;
    }
    const Ycc256 a = Convert8(x0), b = Convert8(x1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + 16 * r),
                        _mm256_sub_epi16(Pack16(a.y, b.y), _mm256_set1_epi16(128)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + 16 * r), Pack16(a.cb, b.cb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + 16 * r), Pack16(a.cr, b.cr));
  }
}

ZEL_AVX2 bool SameColourRowsAVX2(const Byte* const* rows, int n, UInt32 colour) {
  const __m256i mask = _mm256_set1_epi32(0xFFFFFF), c = _mm256_set1_epi32(static_cast<int>(colour));
  for (int r = 0; r < n; ++r) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r]));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + 32));
    const __m256i diff = _mm256_and_si256(_mm256_or_si256(_mm256_xor_si256(x0, c), _mm256_xor_si256(x1, c)), mask);
    if (!_mm256_testz_si256(diff, diff)) return false;
  }
  return true;
}

// Turns two adjacent 16-wide rows into eight averages in 32-bit lanes. They are not yet centred;
// the caller packs them and takes off 128.
ZEL_AVX2 inline __m256i HalvePair(const Int16* in) {
  const __m256i s = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16)));
  const __m256i bias = _mm256_set_epi32(2, 1, 2, 1, 2, 1, 2, 1);
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(s, _mm256_set1_epi16(1)), bias), 2);
}

// Each step takes two row pairs, 64 values in and 16 out, because a packed 256-bit vector holds
// two output rows.
ZEL_AVX2 void HalveRowsAVX2(const Int16* in, int pairs, Int16* out) {
  const __m256i centre = _mm256_set1_epi16(128);
  int r = 0;
  for (; r + 2 <= pairs; r += 2, in += 64, out += 16) {
    // Packing works within each half: the quarters come out as 0, 2, 1, 3.
    const __m256i h = _mm256_permute4x64_epi64(_mm256_packs_epi32(HalvePair(in), HalvePair(in + 32)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi16(h, centre));
  }
  if (r < pairs) {
    // An odd pair is left over. It is packed with itself, and after the reordering the lower half
    // holds its eight values in order; only that half is stored, so nothing is written past the
    // last output row.
    const __m256i one = HalvePair(in);
    const __m256i h = _mm256_permute4x64_epi64(_mm256_packs_epi32(one, one), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(_mm256_sub_epi16(h, centre)));
  }
}

#undef ZEL_AVX2
#endif

#endif  // __SSE2__

void TransformPairPortable(const Int16* a, const Int16* b, int stride, const Divisors& div, Int16* oa, Int16* ob) {
  TransformBlockPortable(a, stride, div, oa);
  TransformBlockPortable(b, stride, div, ob);
}

// The operations of the form in use.
struct Kernels {
  // The signatures match the public functions, which pass their arguments straight on. Every entry
  // must be filled, as the callers do not test for null.
  void (*transform)(const Int16*, int, const Divisors&, Int16*);
  void (*pair)(const Int16*, const Int16*, int, const Divisors&, Int16*, Int16*);
  bool (*flat)(const Int16*, int);
  void (*convert)(const Byte* const*, int, Int16*, Int16*, Int16*);
  bool (*same)(const Byte* const*, int, UInt32);
  void (*halve)(const Int16*, int, Int16*);
};

// Answers for both the build and the machine: a form counts only if its code was compiled in and,
// for AVX2, the processor reports it.
bool Supported(Form form) {
  switch (form) {
    case Form::kPortable: return true;
#if defined(__SSE2__)
    case Form::kSSE2: return true;
#if defined(ZEL_JPEG_AVX2)
    case Form::kAVX2:
      __builtin_cpu_init();  // may run before the library's own start-up
      return __builtin_cpu_supports("avx2") != 0;
#endif
#endif
    // Forms left out of this build end up here, so BestForm can ask about any of them without
    // conditional code of its own.
    default: return false;
  }
}

// Starts from the portable set and overrides it step by step. It does not check the processor, so
// UseForm has to ask Supported first. Being constexpr, it can also fill g_kernels at compile time.
constexpr Kernels KernelsOf(Form form) {
  Kernels k{&TransformBlockPortable, &TransformPairPortable, &FlatBlockPortable,
            &ConvertRows16Portable,  &SameColour16Portable,  &HalveRowsPortable};
#if defined(__SSE2__)
  if (form != Form::kPortable)
    k = {&TransformBlockSSE2, &TransformPairSSE2, &FlatBlockSSE2, &ConvertRows16SSE2, &SameColourRowsSSE2, &HalveRowsSSE2};
#if defined(ZEL_JPEG_AVX2)
  // Only four entries change. Single-block transforms and the flat test handle one 128-bit row at
  // a time and keep their SSE2 versions.
  if (form == Form::kAVX2) {
    k.pair = &TransformPairAVX2;
    k.convert = &ConvertRows16AVX2;
    k.same = &SameColourRowsAVX2;
    k.halve = &HalveRowsAVX2;
  }
#endif
#endif
  return k;
}

// The order of the list is the order of preference, so a faster form has to stand before a slower
// one.
Form BestForm() {
  for (Form f : {Form::kAVX2, Form::kSSE2})
    if (Supported(f)) return f;
  return Form::kPortable;
}

#if defined(__SSE2__)
// Needs no processor check: with __SSE2__ defined, the compiler is already free to use SSE2
// anywhere in the build.
constexpr Form kBaseForm = Form::kSSE2;
#else
constexpr Form kBaseForm = Form::kPortable;
#endif
// Fixed before any code runs; the best form replaces it at start-up.
constinit Form g_form = kBaseForm;
// Constant initialization means that static initializers elsewhere can call these functions before
// the best form is chosen. The table is an ordinary object without a lock, so UseForm must not run
// while another thread is using the functions.
constinit Kernels g_kernels = KernelsOf(kBaseForm);

}  // namespace

// quant must be in the row-by-row order of the transform's output, not in zigzag order, since
// entry i divides coefficient i. The portable form uses m_half and m_recip, the vector forms
// m_half and m_div, so all three are filled whichever form is active.
void Divisors::Set(const UInt16* quant) {
  for (int i = 0; i < 64; ++i) {
    // The factor 8 removes the extra scale the two passes leave in the coefficients. An entry of 0
    // is taken as 1, which keeps the reciprocal below from dividing by zero. d is a multiple of 8,
    // so d / 2 is exact.
    const UInt32 d = UInt32{quant[i] ? quant[i] : UInt16{1}} * 8;
    m_div[i] = static_cast<float>(d);
    m_half[i] = d / 2;
    // floor(x / d) == (x * m) >> 32 for every x below 2^21 (x stays below
    // 2^17 here): m overshoots 2^32 / d by at most 1.
    m_recip[i] = (UInt64{1} << 32) / d + 1;
  }
}


// An unsupported form returns false and leaves the current one in place. The form and its table
// change together, so CurrentForm names the set in use.
bool UseForm(Form form) {
  if (!Supported(form)) return false;
  g_form = form;
  g_kernels = KernelsOf(form);
  return true;
}
Form CurrentForm() { return g_form; }

namespace {
// Exists for its initializer, which switches to the best form during start-up; the stored result
// is not read.
[[maybe_unused]] const bool g_best_chosen = UseForm(BestForm());
}  // namespace

// The table is read on every call, so a change made by UseForm takes effect from the next call on.
void TransformBlock(const Int16* samples, int stride, const Divisors& div, Int16* out) {
  g_kernels.transform(samples, stride, div, out);
}
void TransformPair(const Int16* a, const Int16* b, int stride, const Divisors& div, Int16* oa, Int16* ob) {
  g_kernels.pair(a, b, stride, div, oa, ob);
}
bool FlatBlock(const Int16* samples, int stride) { return g_kernels.flat(samples, stride); }
void ConvertRows16(const Byte* const* rows, int n, Int16* y, Int16* cb, Int16* cr) {
  g_kernels.convert(rows, n, y, cb, cr);
}
bool SameColour16(const Byte* const* rows, int n, UInt32 colour) { return g_kernels.same(rows, n, colour); }
void HalveRows(const Int16* in, int pairs, Int16* out) { g_kernels.halve(in, pairs, out); }

}  // namespace JPEGBlocks
}  // namespace Filters
}  // namespace zel
