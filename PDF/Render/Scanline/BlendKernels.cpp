/*
 * Composites one premultiplied source pixel onto a backdrop pixel, with a kernel for each blend
 * mode. A caller translates a mode number into a blend code, then exchanges that code and the
 * channel count for a function pointer. Normal, Multiply, Screen and Difference run a vector loop
 * on long pixels that do not overlap and finish the remaining channels in a scalar loop. The
 * non-separable modes share one template that removes the alpha, builds a new colour from
 * luminosity and saturation, and composites it back. The kernels keep no state between calls, and
 * they read each alpha from the byte after the last colour channel.
 */
#include "PDF/Render/Scanline/BlendKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace PDF {
namespace Rast {

using AGG::Div255;
using AGG::Mul8;

namespace {

// x / 255 rounded, for signed sums (a negative sum stays negative).
inline Int32 Div255S(Int32 x) noexcept {
  // The shifts round downwards for negative values too, so the formula needs no sign test: x =
  // -255 gives t = -127, then (-127 - 1) >> 8 = -1.
  const Int32 t = x + 128;
  return (t + (t >> 8)) >> 8;
}

inline Byte Clamp255(Int32 v) noexcept { return static_cast<Byte>(v < 0 ? 0 : v > 255 ? 255 : v); }

// True when the n bytes of both pixels and their alphas do not overlap.
inline bool Apart(const Byte* d, const Byte* s, UInt32 n) noexcept {
  // Each pixel spans n + 1 bytes, because the alpha is read as well. With n = 16, addresses 1000
  // and 1017 are apart, while 1000 and 1016 are not. Overlapping pixels stay on the scalar loop,
  // where a byte written early can be read again later; a 16-byte load would miss that.
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(d), b = reinterpret_cast<std::uintptr_t>(s);
  return a + n + 1 <= b || b + n + 1 <= a;
}

// ---------------------------------------------------------------------------
// Vector forms (16 channels at a time), giving the scalar bytes.

// (x + 128 + ((x + 128) >> 8)) >> 8 on 16-bit lanes holding x <= 65025.
inline __m128i Div255Epu16(__m128i x) noexcept {
  // The bound matters because the lanes are unsigned 16-bit: 65025 + 128 = 65153, and adding 65153
  // >> 8 = 254 gives 65407, which still fits and shifts down to 255.
  const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// The same on 32-bit lanes.
inline __m128i Div255Epi32(__m128i x) noexcept {
  const __m128i t = _mm_add_epi32(x, _mm_set1_epi32(128));
  return _mm_srai_epi32(_mm_add_epi32(t, _mm_srai_epi32(t, 8)), 8);
}

// Packs the low bytes of two vectors of eight 16-bit lanes.
inline __m128i PackLowBytes(__m128i lo, __m128i hi) noexcept {
  // The mask makes the pack truncate like the scalar cast to Byte. Without it the pack would
  // saturate, turning a lane of 300 into 255 instead of 44.
  const __m128i mask = _mm_set1_epi16(0xFF);
  return _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
}

UInt32 NormalVector(Byte* d, const Byte* s, UInt32 n, UInt32 sa) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i inv = _mm_set1_epi16(static_cast<short>(255 - sa));
  // Returns how many channels were done, a multiple of 16, and the caller finishes the rest. For n
  // = 37 that is 32 here and 5 in the scalar loop.
  UInt32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), inv));
    const __m128i hi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), inv));
    // The saturating add stands for the scalar min with 255.
    const __m128i r = _mm_adds_epu8(_mm_packus_epi16(lo, hi), sv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
  return i;
}

UInt32 ScreenVector(Byte* d, const Byte* s, UInt32 n) noexcept {
  const __m128i zero = _mm_setzero_si128();
  UInt32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i out[2];
    // Half 0 widens the low eight bytes to 16 bits and half 1 the high eight, since the products
    // need more than a byte.
    for (int h = 0; h < 2; ++h) {
      const __m128i d16 = h ? _mm_unpackhi_epi8(dv, zero) : _mm_unpacklo_epi8(dv, zero);
      const __m128i s16 = h ? _mm_unpackhi_epi8(sv, zero) : _mm_unpacklo_epi8(sv, zero);
      const __m128i prod = Div255Epu16(_mm_mullo_epi16(d16, s16));
      out[h] = _mm_sub_epi16(_mm_add_epi16(d16, s16), prod);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), PackLowBytes(out[0], out[1]));
  }
  return i;
}

UInt32 DifferenceVector(Byte* d, const Byte* s, UInt32 n, UInt32 sa, UInt32 da) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sa16 = _mm_set1_epi16(static_cast<short>(sa));
  const __m128i da16 = _mm_set1_epi16(static_cast<short>(da));
  // SSE2 compares 16-bit lanes only as signed, and these products reach 65025. Flipping the top
  // bit keeps the unsigned order: 40000 becomes 7232 and 100 becomes -32668, so 100 is still the
  // smaller.
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  UInt32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i d16 = h ? _mm_unpackhi_epi8(dv, zero) : _mm_unpacklo_epi8(dv, zero);
      const __m128i s16 = h ? _mm_unpackhi_epi8(sv, zero) : _mm_unpacklo_epi8(sv, zero);
      const __m128i a = _mm_mullo_epi16(s16, da16);
      const __m128i b = _mm_mullo_epi16(d16, sa16);
      // Unsigned minimum through the signed one.
      const __m128i m = _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
      const __m128i r = Div255Epu16(m);
      out[h] = _mm_sub_epi16(_mm_add_epi16(d16, s16), _mm_add_epi16(r, r));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), PackLowBytes(out[0], out[1]));
  }
  return i;
}

UInt32 MultiplyVector(Byte* d, const Byte* s, UInt32 n, UInt32 sa, UInt32 da) noexcept {
  const __m128i zero = _mm_setzero_si128();
  // Both factors are the same for the whole pixel; only d is added per channel to form the second
  // weight.
  const __m128i inv_sa = _mm_set1_epi16(static_cast<short>(255 - sa));
  const __m128i dd = _mm_set1_epi16(static_cast<short>(255 - da));
  UInt32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i out16[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i d16 = h ? _mm_unpackhi_epi8(dv, zero) : _mm_unpacklo_epi8(dv, zero);
      const __m128i s16 = h ? _mm_unpackhi_epi8(sv, zero) : _mm_unpacklo_epi8(sv, zero);
      const __m128i w16 = _mm_add_epi16(d16, dd);  // d + 255 - da
      // Pairs (d, s) x (255 - sa, d + 255 - da), summed in 32 bits.
      const __m128i ds_lo = _mm_unpacklo_epi16(d16, s16), ds_hi = _mm_unpackhi_epi16(d16, s16);
      const __m128i fw_lo = _mm_unpacklo_epi16(inv_sa, w16), fw_hi = _mm_unpackhi_epi16(inv_sa, w16);
      // The sum can outgrow 16 bits. With d = s = 255 and both alphas 0 it is 65025 + 130050 =
      // 195075, hence the 32-bit lanes.
      const __m128i r_lo = Div255Epi32(_mm_madd_epi16(ds_lo, fw_lo));
      const __m128i r_hi = Div255Epi32(_mm_madd_epi16(ds_hi, fw_hi));
      // Quotients such as 765 survive this signed pack unchanged, and the unsigned pack at the
      // store then caps them at 255, as Clamp255 does.
      out16[h] = _mm_packs_epi32(r_lo, r_hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(out16[0], out16[1]));
  }
  return i;
}

// ---------------------------------------------------------------------------
// Non-separable modes.

// Luminosity of B, G, R values (channel 0 blue).
inline Int32 Lum(const Int32* c) noexcept { return (c[2] * 77 + c[1] * 151 + c[0] * 28 + 128) >> 8; }

// The rounded weighted difference Lum(to) - Lum(from).
inline Int32 LumShift(const Int32* to, const Int32* from) noexcept {
  // The weights add up to 256, so a uniform change of every channel comes back exactly. Weighting
  // the differences rounds once, where subtracting two Lum results would round twice.
  return ((to[2] - from[2]) * 77 + (to[1] - from[1]) * 151 + (to[0] - from[0]) * 28 + 128) >> 8;
}

inline void MinMax(const Int32* c, Int32& lo, Int32& hi) noexcept {
  lo = std::min({c[0], c[1], c[2]});
  hi = std::max({c[0], c[1], c[2]});
}

inline Int32 Scale16(Int64 f, Int32 v, Int32 about) noexcept {
  // f is a 16.16 fixed-point factor in which 65536 means 1. Half of the distance from 100 to 200
  // is (32768 * 100 + 32768) >> 16 = 50, giving 150.
  return about + static_cast<Int32>((f * (v - about) + 32768) >> 16);
}

// Brings a candidate whose channels left 0..255 back around luminosity L.
void ClipColor(Int32* c, Int32 L, bool above) noexcept {
  Int32 lo, hi;
  MinMax(c, lo, hi);
  if (lo >= 0 && hi <= 255) return;
  Int64 e;
  if (above) {
    // Scaling about L puts the highest channel on 255 and keeps the luminosity close to L. With L
    // = 200 and hi = 300 the factor is 55/100, so 300 becomes 255. Only one end needs care: the
    // callers shift in-range channels by one amount, so a positive shift can overrun only the top.
    // The equality tests keep zero out of the divisor.
    e = hi == L ? 0 : (Int64{255 - L} << 16) / (hi - L);
  } else {
    e = L == lo ? 0 : Int64{L} * 65536 / (L - lo);
  }
  for (int i = 0; i < 3; ++i) c[i] = Scale16(e, c[i], L);
}

// Scales a candidate's saturation to `range` about its own luminosity.
void SetSaturation(Int32* c, Int32 range) noexcept {
  Int32 lo, hi;
  MinMax(c, lo, hi);
  // A grey candidate has no spread to scale and stays as it is, which also avoids dividing by
  // zero.
  if (hi == lo) return;
  const Int64 h = (Int64{range} << 16) / (hi - lo);
  const Int32 I = Lum(c);
  // Channels 50, 100, 150 (B, G, R) with range 50 have luminosity 110 and factor one half; they
  // become 80, 105, 130, a spread of 50.
  for (int i = 0; i < 3; ++i) c[i] = Scale16(h, c[i], I);
  MinMax(c, lo, hi);
  if (lo >= 0 && hi <= 255) return;
  const Int64 p = lo < 0 ? Int64{I} * 65536 / (I - lo) : 65536;
  const Int64 q = hi >= 256 ? (Int64{255 - I} << 16) / (hi - I) : 65536;
  // Both ends can overrun here, so the stronger of the two reductions is applied once to all
  // channels, which brings both ends in and keeps the channels' proportions about I.
  const Int64 m = std::min(p, q);
  for (int i = 0; i < 3; ++i) c[i] = Scale16(m, c[i], I);
}

enum class NonSep { kHue, kSaturation, kColor, kLuminosity };

template <NonSep kMode>
void NonSeparable(Byte* d, const Byte* s, UInt32 n) {
  // Channel counts without an RGB reading fall back to Normal.
  if (n != 3 && n != 4) {
    CompositeNormalN(d, s, n);
    return;
  }
  const Int32 sa = s[n], da = d[n];
  if (da == 0) {
    // Nothing to blend with: the source as it is.
    for (UInt32 i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
  // CompositeNormalN returns at once for a zero source alpha, so the backdrop stays untouched.
  // Beyond this point both alphas are nonzero, which the divisions in unpremul rely on.
  if (sa == 0) {
    CompositeNormalN(d, s, n);
    return;
  }
  // Channel order B, G, R; for four channels the complemented C, M, Y in
  // the exchanged order 2, 1, 0.
  const UInt32 map[3] = {n == 4 ? 2u : 0u, 1u, n == 4 ? 0u : 2u};
  // Recovers the plain colour, rounding down: 64 at alpha 128 gives 64 * 255 / 128 = 127. The cap
  // covers a channel larger than its alpha.
  const auto unpremul = [](Int32 v, Int32 a) { return a == 255 ? v : std::min(255, v * 255 / a); };
  Int32 b[3], sv[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = unpremul(d[map[i]], da);
    sv[i] = unpremul(s[map[i]], sa);
  }

  Int32 c[3];
  switch (kMode) {
    case NonSep::kHue:
    case NonSep::kColor: {
      // The source moved to the backdrop's luminosity.
      const Int32 t = LumShift(b, sv);
      // One shift for all channels changes the luminosity and leaves their differences alone. The
      // sign of t then tells ClipColor which end may have overrun.
      for (int i = 0; i < 3; ++i) c[i] = sv[i] + t;
      ClipColor(c, Lum(b), t > 0);
      if (kMode == NonSep::kHue) {
        Int32 lo, hi;
        MinMax(b, lo, hi);
        // Hue goes one step further than Color: the shifted source also takes the backdrop's
        // spread between highest and lowest channel.
        SetSaturation(c, hi - lo);
      }
      break;
    }
    case NonSep::kSaturation: {
      // The backdrop keeps its own hue and luminosity and takes only the source's channel spread.
      for (int i = 0; i < 3; ++i) c[i] = b[i];
      Int32 lo, hi;
      MinMax(sv, lo, hi);
      SetSaturation(c, hi - lo);
      break;
    }
    case NonSep::kLuminosity: {
      // The mirror image of Color: the backdrop is shifted to the source's luminosity.
      const Int32 t = LumShift(sv, b);
      for (int i = 0; i < 3; ++i) c[i] = b[i] + t;
      ClipColor(c, Lum(sv), t > 0);
      break;
    }
  }

  const UInt32 k = Mul8(static_cast<UInt32>(sa), static_cast<UInt32>(da));
  // The alpha of the union of both pixels. Capping each channel at it keeps the result
  // premultiplied, with no colour above the combined alpha.
  const Int32 a = da + sa - static_cast<Int32>(Mul8(static_cast<UInt32>(da), static_cast<UInt32>(sa)));
  const auto composite = [&](UInt32 ch, Int32 v) {
    // base holds the parts where only one pixel covers, and blended weights the new colour by the
    // overlap k. With both alphas 128, d = s = 64 and v = 100, base is 64 and blended is 25, so
    // the channel becomes 89.
    const Int32 base = Div255S(d[ch] * (255 - sa) + s[ch] * (255 - da));
    const Int32 blended = static_cast<Int32>(Div255(k * static_cast<UInt32>(Clamp255(v))));
    const Int32 r = std::min<Int32>(Clamp255(base) + blended, 255);
    d[ch] = static_cast<Byte>(std::min(r, a));
  };
  for (int i = 0; i < 3; ++i) composite(map[i], c[i]);
  if (n == 4) {
    // The black channel: the source's for Luminosity, the backdrop's else.
    const Int32 v = kMode == NonSep::kLuminosity ? unpremul(s[3], sa) : unpremul(d[3], da);
    composite(3, v);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Separable kernels

void CompositeNormalNScalar(Byte* d, const Byte* s, UInt32 n) {
  const UInt32 sa = s[n];
  if (sa == 0 || n == 0) return;
  // The source is already multiplied by its alpha, so only the backdrop is weighted. With sa =
  // 128, s = 100 and d = 200, the backdrop keeps about 100 and the result is 200.
  for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(std::min<UInt32>(255, s[i] + Mul8(d[i], 255 - sa)));
}

void CompositeNormalN(Byte* d, const Byte* s, UInt32 n) {
  const UInt32 sa = s[n];
  if (sa == 0 || n == 0) return;
  UInt32 i = 0;
  if (n >= 16 && Apart(d, s, n)) i = NormalVector(d, s, n, sa);
  for (; i < n; ++i) d[i] = static_cast<Byte>(std::min<UInt32>(255, s[i] + Mul8(d[i], 255 - sa)));
}

void CompositeNormal1(Byte* d, const Byte* s, UInt32) {
  // The forms for 1, 3 and 4 channels ignore the count argument and read the alpha at a fixed
  // offset, so each may be used only for pixels of exactly its own size.
  const UInt32 sa = s[1];
  if (sa == 0) return;
  d[0] = static_cast<Byte>(std::min<UInt32>(255, s[0] + Mul8(d[0], 255 - sa)));
}

void CompositeNormal3(Byte* d, const Byte* s, UInt32) {
  const UInt32 sa = s[3];
  if (sa == 0) return;
  const UInt32 inv = 255 - sa;
  d[0] = static_cast<Byte>(std::min<UInt32>(255, s[0] + Mul8(d[0], inv)));
  d[1] = static_cast<Byte>(std::min<UInt32>(255, s[1] + Mul8(d[1], inv)));
  d[2] = static_cast<Byte>(std::min<UInt32>(255, s[2] + Mul8(d[2], inv)));
}

void CompositeNormal4(Byte* d, const Byte* s, UInt32) {
  const UInt32 sa = s[4];
  if (sa == 0) return;
  const UInt32 inv = 255 - sa;
  d[0] = static_cast<Byte>(std::min<UInt32>(255, s[0] + Mul8(d[0], inv)));
  d[1] = static_cast<Byte>(std::min<UInt32>(255, s[1] + Mul8(d[1], inv)));
  d[2] = static_cast<Byte>(std::min<UInt32>(255, s[2] + Mul8(d[2], inv)));
  d[3] = static_cast<Byte>(std::min<UInt32>(255, s[3] + Mul8(d[3], inv)));
}

void BlendMultiplyScalar(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  if (da == 0 && n) d[0] = 0;
  // Source and backdrop outside the overlap plus s * d within it, factored into two products. For
  // opaque pixels with s = d = 128 this leaves 128 * 128 / 255 = 64.
  for (UInt32 i = 0; i < n; ++i) d[i] = Clamp255(Div255S(d[i] * (255 - sa) + s[i] * (d[i] + 255 - da)));
}

void BlendMultiply(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  if (da == 0 && n) d[0] = 0;
  UInt32 i = 0;
  if (n >= 16 && Apart(d, s, n)) i = MultiplyVector(d, s, n, static_cast<UInt32>(sa), static_cast<UInt32>(da));
  for (; i < n; ++i) d[i] = Clamp255(Div255S(d[i] * (255 - sa) + s[i] * (d[i] + 255 - da)));
}

void BlendScreenScalar(Byte* d, const Byte* s, UInt32 n) {
  // In premultiplied form Screen needs neither alpha, and the result cannot pass 255: 128 and 128
  // give 256 - 64 = 192.
  for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(d[i] + s[i] - Mul8(s[i], d[i]));
}

void BlendScreen(Byte* d, const Byte* s, UInt32 n) {
  UInt32 i = 0;
  if (n >= 16 && Apart(d, s, n)) i = ScreenVector(d, s, n);
  for (; i < n; ++i) d[i] = static_cast<Byte>(d[i] + s[i] - Mul8(s[i], d[i]));
}

void BlendDifferenceScalar(Byte* d, const Byte* s, UInt32 n) {
  // Multiplying each colour by the other pixel's alpha puts both on one scale, so the minimum
  // compares true colours. Opaque 200 and 50 give 250 - 2 * 50 = 150.
  const UInt32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i)
    d[i] = static_cast<Byte>(d[i] + s[i] - 2 * Div255(std::min(s[i] * da, d[i] * sa)));
}

void BlendDifference(Byte* d, const Byte* s, UInt32 n) {
  const UInt32 sa = s[n], da = d[n];
  UInt32 i = 0;
  if (n >= 16 && Apart(d, s, n)) i = DifferenceVector(d, s, n, sa, da);
  for (; i < n; ++i) d[i] = static_cast<Byte>(d[i] + s[i] - 2 * Div255(std::min(s[i] * da, d[i] * sa)));
}

void BlendOverlay(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    const Int32 rest = sc * (255 - da) + dc * (255 - sa);
    // The backdrop picks the case: below half its alpha the overlap is multiplied, otherwise
    // screened. For opaque pixels and sc = 128, dc = 64 gives 64 and dc = 192 gives 192.
    const Int32 x = 2 * dc < da ? 2 * sc * dc + rest : da * sa - 2 * (da - dc) * (sa - sc) + rest;
    d[i] = Clamp255(Div255S(x));
  }
}

void BlendDarken(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  if (da == 0 && n) d[0] = 0;
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    // sa * dc against da * sc compares dc / da with sc / sa without dividing. The smaller product
    // is already the overlap's share of the result.
    d[i] = Clamp255(Div255S(std::min(sa * dc, da * sc) + dc * (255 - sa) + sc * (255 - da)));
  }
}

void BlendLighten(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    d[i] = Clamp255(Div255S(std::max(sa * dc, da * sc) + dc * (255 - sa) + sc * (255 - da)));
  }
}

void BlendColorDodge(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    // A black backdrop stays black in the overlap however bright the source is, so only the source
    // outside the backdrop remains.
    if (dc == 0) {
      d[i] = Clamp255(Div255S(sc * (255 - da)));
      continue;
    }
    Int32 x = sc * (255 - da) + dc * (255 - sa) + 128;
    // The sum test asks whether the dodged quotient stays below 1; otherwise the overlap counts in
    // full as da * sa. The second test keeps the divisor positive. Opaque dc = 64 and sc = 128
    // give 64 * 65025 / 127 = 32768, which rounds to 129.
    if (dc * sa + da * sc < da * sa && sc < sa)
      x += dc * sa * sa / (sa - sc);
    else
      x += da * sa;
    x += x / 256;
    d[i] = x > 65535 ? 255 : Clamp255(x >> 8);
  }
}

void BlendColorBurn(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    // A backdrop channel already at 255 is left as it is.
    if (dc == 255) continue;
    const Int32 f = dc * sa + da * sc;
    // The overlap contributes only when dc / da + sc / sa exceeds 1; otherwise it burns to black
    // and the uncovered parts remain. Opaque dc = 200 and sc = 128 give 18615 * 255 / 128 = 37084,
    // which ends as 145.
    if (da * sa < f) {
      const Int32 x = sc != 0 ? dc * (255 - sa) + sc * (255 - da) + 128 + (f - da * sa) * sa / sc
                              : dc * (255 - sa) + 128;
      const Int32 y = x + (x >> 8);
      d[i] = y > 65535 ? 255 : Clamp255(y >> 8);
    } else {
      d[i] = Clamp255(Div255S(dc * (255 - sa) + sc * (255 - da)));
    }
  }
}

void BlendHardLight(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    const Int32 rest = sc * (255 - da) + dc * (255 - sa) + 128;
    // Overlay's formula with the test on the source instead of the backdrop. The 128 inside rest
    // and the next line do the rounding of Div255S in place.
    Int32 x = 2 * sc < sa ? 2 * sc * dc + rest : da * sa - 2 * (da - dc) * (sa - sc) + rest;
    x += x >> 8;
    d[i] = x > 65535 ? 255 : Clamp255(x >> 8);
  }
}

void BlendExclusion(Byte* d, const Byte* s, UInt32 n) {
  const Int32 sa = s[n], da = d[n];
  for (UInt32 i = 0; i < n; ++i) {
    const Int32 dc = d[i], sc = s[i];
    // The alphas cancel out, since sc * da + sc * (255 - da) is 255 * sc and likewise for dc. What
    // remains is sc + dc - 2 * sc * dc / 255, so 128 and 128 give 127.
    d[i] = Clamp255(Div255S(sc * da + dc * sa - 2 * sc * dc + sc * (255 - da) + dc * (255 - sa)));
  }
}

void CompositeSoftLight(Byte* d, const Byte* s, UInt32 n) {
  if (n == 0) return;
  // This guard also keeps zero from dividing dc when m is formed below.
  if (d[n] == 0) {
    for (UInt32 i = 0; i < n; ++i) d[i] = s[i];
    return;
  }
  if (s[n] == 0) {
    CompositeNormalNScalar(d, s, n);
    return;
  }
  const double sa = s[n] / 255.0, da = d[n] / 255.0;
  for (UInt32 i = 0; i < n; ++i) {
    const double sc = s[i] / 255.0, dc = d[i] / 255.0, m = dc / da;
    double t;
    // The first case darkens and the other two lighten, with m the backdrop colour freed of its
    // alpha. At 2 * sc == sa the factor vanishes and t is dc * sa, so the cases meet without a
    // jump.
    if (2 * sc < sa)
      t = dc * (sa + (2 * sc - sa) * (1 - m));
    else if (8 * dc <= da)
      t = dc * (sa + (2 * sc - sa) * (1 - m) * (3 - 8 * m));
    else
      t = dc * sa + (2 * sc - sa) * (da * std::sqrt(m) - dc);
    const double v = (t + sc * (1 - da) + dc * (1 - sa)) * 255 + 0.5;
    // The added 0.5 makes the truncating cast round to nearest, and the bounds are tested first so
    // the cast sees only values a byte can hold.
    d[i] = v >= 255 ? 255 : v > 0 ? static_cast<Byte>(v) : 0;
  }
}

// Plain functions around the template, so that each mode has an address of type BlendFn.
void BlendHue(Byte* d, const Byte* s, UInt32 n) { NonSeparable<NonSep::kHue>(d, s, n); }
void BlendSaturation(Byte* d, const Byte* s, UInt32 n) { NonSeparable<NonSep::kSaturation>(d, s, n); }
void BlendColor(Byte* d, const Byte* s, UInt32 n) { NonSeparable<NonSep::kColor>(d, s, n); }
void BlendLuminosity(Byte* d, const Byte* s, UInt32 n) { NonSeparable<NonSep::kLuminosity>(d, s, n); }

void CompositeNothing(Byte*, const Byte*, UInt32) {}

BlendFn SelectBlendCallback(UInt32 code, UInt32 n) noexcept {
  switch (code) {
    case kBlendNormal:
    case kBlendGroupPlates:
      // The choice depends on n, so the returned kernel must be called with the same n. Group
      // plates get the ordinary Normal kernels here.
      return n == 1 ? CompositeNormal1 : n == 3 ? CompositeNormal3 : n == 4 ? CompositeNormal4 : CompositeNormalN;
    case kBlendMultiply:
      return BlendMultiply;
    case kBlendScreen:
      return BlendScreen;
    case kBlendOverlay:
      return BlendOverlay;
    case kBlendDarken:
      return BlendDarken;
    case kBlendLighten:
      return BlendLighten;
    case kBlendColorDodge:
      return BlendColorDodge;
    case kBlendColorBurn:
      return BlendColorBurn;
    case kBlendHardLight:
      return BlendHardLight;
    case kBlendSoftLight:
      return CompositeSoftLight;
    case kBlendDifference:
      return BlendDifference;
    case kBlendExclusion:
      return BlendExclusion;
    case kBlendLuminosity:
      return n == 3 || n == 4 ? BlendLuminosity : CompositeNormalN;
    case kBlendHue:
      return n == 3 || n == 4 ? BlendHue : CompositeNormalN;
    case kBlendSaturation:
      return n == 3 || n == 4 ? BlendSaturation : CompositeNormalN;
    case kBlendColor:
      return n == 3 || n == 4 ? BlendColor : CompositeNormalN;
    default:
      // An unknown code still composites as Normal, but through the general routine, which
      // IsPlainNormal does not recognise even for three channels.
      return CompositeNormalN;
  }
}

bool IsPlainNormal(BlendFn f) noexcept {
  // CompositeNormalN is left out although its formula is the same.
  return f == CompositeNormal1 || f == CompositeNormal3 || f == CompositeNormal4;
}

UInt32 BlendCodeOfMode(Int32 mode) noexcept {
  // Indexed by mode number, whose order differs from that of the codes: mode 4 is Difference and
  // mode 11 is Overlay.
  static constexpr UInt32 kCodes[17] = {kBlendNormal,     kBlendNormal,     kBlendMultiply,   kBlendScreen,
                                        kBlendDifference, kBlendDarken,     kBlendLighten,    kBlendColorDodge,
                                        kBlendColorBurn,  kBlendExclusion,  kBlendHardLight,  kBlendOverlay,
                                        kBlendSoftLight,  kBlendLuminosity, kBlendHue,        kBlendSaturation,
                                        kBlendColor};
  return mode >= 0 && mode <= 16 ? kCodes[mode] : kBlendNormal;
}

}  // namespace Rast
}  // namespace PDF
}  // namespace zel
