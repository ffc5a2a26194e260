// The integer arithmetic that every stage of the scanline renderer shares:
// the rounded 8-bit product, the union of two alphas, the product of two
// covers, and the conversion of device coordinates to 24.8 subpixels.
// Each rule is written once here; the stages call these helpers.
#pragma once

#include <emmintrin.h>

#include <cmath>

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

// Geometry is 24.8 fixed point: 256 subpixels per pixel.
inline constexpr Int32 kSubpixelShift = 8;
inline constexpr Int32 kSubpixelScale = 1 << kSubpixelShift;
inline constexpr Int32 kSubpixelMask = kSubpixelScale - 1;

// Subpixel coordinates are kept within +-2^30 (about 4.2 million pixels), so
// that sums and differences of two of them never leave 32 bits.
inline constexpr double kMaxSubpixel = 1073741823.0;

// The 8-bit product a*b/255, rounded to nearest.
inline constexpr UInt32 Mul8(UInt32 a, UInt32 b) noexcept {
  const UInt32 t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// A sum of products brought back to 8 bits with the same rounding.
inline constexpr UInt32 Div255(UInt32 x) noexcept {
  const UInt32 t = x + 128;
  return (t + (t >> 8)) >> 8;
}

#if defined(__SSE2__)
// Div255 on eight 16-bit lanes, each holding at most 65025. With t = x +
// 128 below 2^16, (t + (t >> 8)) >> 8 equals (t x 257) >> 16, the high half
// of one unsigned product.
inline __m128i Div255Lanes(__m128i x) noexcept {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Mul8 on eight 16-bit lanes holding bytes.
inline __m128i Mul8Lanes(__m128i a, __m128i b) noexcept { return Div255Lanes(_mm_mullo_epi16(a, b)); }
#endif

// The union of two alphas, a + b - ab.
inline constexpr UInt32 AlphaUnion(UInt32 a, UInt32 b) noexcept { return a + b - Mul8(a, b); }

// The same, limited to 255.
inline constexpr UInt32 AlphaUnionCapped(UInt32 a, UInt32 b) noexcept {
  const UInt32 u = AlphaUnion(a, b);
  return u > 255 ? 255 : u;
}

// Two covers combined: the product shifted right by 8, except that two full
// covers stay full.
inline constexpr UInt32 CoverProduct(UInt32 c1, UInt32 c2) noexcept {
  const UInt32 p = c1 * c2;
  return p == 65025 ? 255 : p >> 8;
}

inline constexpr UInt32 Min255(UInt32 v) noexcept { return v > 255 ? 255 : v; }

// Rounds to the nearest 32-bit integer, halves to even. The value is first
// limited to the 32-bit range (NaN counts as 0), so it never wraps.
inline Int32 RoundToInt32Even(double v) noexcept {
  if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
  if (!(v < 2147483647.0)) return 2147483647;
  // The vector unit rounds by its default mode: to nearest, ties to even.
  return _mm_cvtsd_si32(_mm_set_sd(v));
}

// std::floor, std::ceil and std::nearbyint (in the default rounding mode)
// with the same results, signed zeros included, but without a library call
// for values inside the 32-bit range (the base instruction set has no
// rounding instruction, so the library is called otherwise).
inline double FloorExact(double v) noexcept {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return std::floor(v);
  const double t = static_cast<double>(static_cast<Int32>(v));
  if (t == v) return v;
  return t > v ? t - 1 : t;
}
inline double CeilExact(double v) noexcept {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return std::ceil(v);
  const double t = static_cast<double>(static_cast<Int32>(v));
  if (t == v) return v;
  if (t < v) return t + 1;
  return t == 0 ? -0.0 : t;  // v in (-1, 0) rounds up to -0
}
inline double NearbyIntExact(double v) noexcept {
  constexpr double kTwo52 = 4503599627370496.0;
  if (!(std::fabs(v) < kTwo52)) return std::nearbyint(v);
  // Adding 2^52 of the same sign leaves no fraction bits: the sum is
  // rounded to an integer, halves to even.
  const double big = std::copysign(kTwo52, v);
  return std::copysign((v + big) - big, v);
}

// A device coordinate in pixels as a 24.8 subpixel value (round to nearest,
// ties to even), limited to +-kMaxSubpixel; NaN gives 0.
inline Int32 ToSubpixel(double v) noexcept {
  double s = v * kSubpixelScale;
  if (!(s > -kMaxSubpixel)) s = s != s ? 0.0 : -kMaxSubpixel;
  if (!(s < kMaxSubpixel)) s = kMaxSubpixel;
  return _mm_cvtsd_si32(_mm_set_sd(s));
}

// Additions that wrap instead of overflowing: cell covers and areas of
// shapes with very many overlapping edges lose meaning but stay defined.
inline constexpr Int32 WrapAdd(Int32 a, Int32 b) noexcept {
  return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}
inline constexpr Int32 WrapSub(Int32 a, Int32 b) noexcept {
  return static_cast<Int32>(static_cast<UInt32>(a) - static_cast<UInt32>(b));
}
inline constexpr Int32 WrapShl(Int32 a, Int32 s) noexcept {
  return static_cast<Int32>(static_cast<UInt32>(a) << s);
}

}  // namespace AGG
}  // namespace zel
