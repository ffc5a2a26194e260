// The roundings of the path hinters, each written once. Hint units are
// 1/512 device pixel; a whole pixel boundary is a multiple of 512.
#pragma once

#include <cmath>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

inline constexpr Int32 kHintUnitsPerPixel = 512;
// Hint coordinates stay strictly inside this magnitude, so that the sum of
// two never overflows.
inline constexpr double kHintRange = 1047483640.0;

// floor(v + 0.5): halves go up.
inline double NearestHalfUp(double v) noexcept { return std::floor(v + 0.5); }
// The nearest integer, halves to even.
inline double NearestHalfEven(double v) noexcept { return std::nearbyint(v); }
// Outward snapping of a low and a high edge.
inline double FloorLowEdge(double v) noexcept { return std::floor(v + 0.1); }
inline double FloorHighEdge(double v) noexcept { return std::floor(v + 0.9); }

// The nearest multiple of 512, halves away from zero.
inline Int32 RoundPx(Int32 v) noexcept {
  if (v >= 0) return static_cast<Int32>((static_cast<UInt32>(v) + 256u) & ~511u);
  return -static_cast<Int32>((256u - static_cast<UInt32>(v)) & ~511u);
}
// The multiple of 512 at or below v.
inline Int32 FloorPx(Int32 v) noexcept {
  if (v >= 0) return static_cast<Int32>(static_cast<UInt32>(v) & ~511u);
  return -static_cast<Int32>((511u - static_cast<UInt32>(v)) & ~511u);
}
// (a + b) / 2 rounded toward minus infinity (an arithmetic shift).
inline Int32 MeanFloor(Int32 a, Int32 b) noexcept {
  return static_cast<Int32>((static_cast<Int64>(a) + b) >> 1);
}

// The slope limits of "nearly vertical" and "nearly horizontal": the
// tangents of about 88 and 2 degrees.
inline constexpr double kSteepSlope = 28.64;
inline constexpr double kFlatSlope = 0.035;

}  // namespace PDF
}  // namespace zel
