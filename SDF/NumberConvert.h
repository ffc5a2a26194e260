// Checked conversions of numbers read from a file into the unsigned
// integers used for lengths, offsets, counts and object numbers. A value
// that is NaN, negative, infinite or beyond the target type is invalid:
// the conversion answers false (or throws, for the Verify forms) and never
// relies on an undefined cast.
#pragma once

#include <cmath>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

// Truncates `value` toward zero into [0, max]; false when it does not fit.
inline bool TryToUnsigned(double value, UInt64 max, UInt64& out) noexcept {
  if (!(value >= 0.0)) return false;  // negative or NaN
  double t = std::trunc(value);
  // 2^64 as a double; beyond every UInt64.
  if (t >= 18446744073709551616.0) return false;
  UInt64 v = static_cast<UInt64>(t);
  if (v > max) return false;
  out = v;
  return true;
}

inline bool TryToUInt64(double value, UInt64& out) noexcept {
  return TryToUnsigned(value, ~UInt64(0), out);
}

inline bool TryToUInt32(double value, UInt32& out) noexcept {
  UInt64 v = 0;
  if (!TryToUnsigned(value, 0xFFFFFFFFu, v)) return false;
  out = static_cast<UInt32>(v);
  return true;
}

// The value truncated into [0, max], or `fallback` when it is invalid.
inline UInt64 ToUnsignedOr(double value, UInt64 max, UInt64 fallback) noexcept {
  UInt64 v = 0;
  return TryToUnsigned(value, max, v) ? v : fallback;
}

// Truncates toward zero into a signed 32-bit integer; false when out of range
// or NaN.
inline bool TryToInt32(double value, Int32& out) noexcept {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  out = static_cast<Int32>(std::trunc(value));
  return true;
}

// Truncates toward zero into a signed 32-bit integer, saturating at the
// range ends; NaN gives 0. For numbers from a file that only need to be
// usable integers (/Rotate, /Count, line caps, rendering modes).
inline Int32 SaturateToInt32(double value) noexcept {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<Int32>(std::trunc(value));
}

}  // namespace SDF
}  // namespace zel
