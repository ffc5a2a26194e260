// Small numeric helpers shared by the colour spaces.
#pragma once

#include <cmath>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "SDF/Conformance.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
}  // namespace zel

namespace zel {
namespace PDF {
class Function;
namespace Color {

// The double nearest 1/255, which several buffer forms multiply by.
inline constexpr double kInv255 = 0.00392156862745098;

inline double Clamp01(double v) noexcept {
  if (!(v > 0.0)) return 0.0;  // NaN counts as 0
  return v < 1.0 ? v : 1.0;
}

inline double Clamp(double v, double lo, double hi) noexcept {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}

// A component as a sample byte: 255 × v truncated, with v clamped to [0, 1]
// so that results outside the range saturate instead of wrapping.
inline Byte ToByte(double v) noexcept { return static_cast<Byte>(static_cast<int>(255.0 * Clamp01(v))); }

// CMY from 1 - RGB with gray component replacement by the smallest of them.
void NaiveRGBToCMYK(double r, double g, double b, ColorPt& out);

// Evaluates a tint transform at the first `n` components of `in` (missing
// inputs read as 0) into `out`, which is reset to zeros and made large
// enough for the function's outputs and for `min_out` components.
void EvalTint(const Function& fn, const ColorPt& in, Int32 n, ColorPt& out, Int32 min_out);

// Records a conformance finding of `doc` when its level lies in the window.
void RecordConformance(SDF::SDFDoc* doc, SDF::Finding finding, SDF::LevelWindow levels);

// The conformance level of `doc` (0 for none or no document).
Int32 ConformanceLevel(SDF::SDFDoc* doc);

// 255 × v rounded to the nearest integer (ties to even), v clamped to [0, 1].
inline Byte ToByteRounded(double v) noexcept {
  return static_cast<Byte>(static_cast<int>(std::nearbyint(255.0 * Clamp01(v))));
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
