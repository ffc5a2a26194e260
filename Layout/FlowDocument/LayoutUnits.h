// Conversions between doubles and the engine's 32-bit integers (lengths in
// 1/40 pt, codes, colours). One place decides NaN, range and rounding.
#pragma once

#include <cmath>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// Nearest integer, halves to even; NaN gives 0, values beyond int32 clamp.
inline Int32 RoundToInt32(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Int32>(std::nearbyint(v));  // default mode: halves to even
}

// Truncation toward zero with the same NaN and range rules.
inline Int32 TruncToInt32(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Int32>(v);
}

// Truncation toward zero to 64 bits, keeping the low 32 bits (so 0 to
// 0xFFFFFFFF and negative codes both pass unchanged).
inline UInt32 TruncToLow32(double v) noexcept {
  if (std::isnan(v)) return 0;
  Int64 wide;
  if (v >= 9223372036854775807.0) wide = INT64_MAX;
  else if (v <= -9223372036854775808.0) wide = INT64_MIN;
  else wide = static_cast<Int64>(v);
  return static_cast<UInt32>(static_cast<UInt64>(wide));
}

// Points to layout units and back.
inline Int32 PointsToUnits(double points) noexcept { return RoundToInt32(points * 40.0); }
inline double UnitsToPoints(Int32 units) noexcept { return units * 0.025; }

}  // namespace Layout
}  // namespace zel
