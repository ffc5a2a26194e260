// Keys of function-shading colours: each component quantised to steps of
// 1/kShadingColorSteps, and for DeviceCMYK the four sample bytes the
// colour engine's CMYK transform makes of those steps.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

inline constexpr double kShadingColorSteps = 4096;

// floor(v * kShadingColorSteps + 0.5) when its size is below 1e9, else 0
// (and 0 for a NaN). The floor of t is below 1e9 exactly when t is, and
// above -1e9 exactly when t >= 1 - 1e9; in that range truncation corrects
// to it.
inline Int32 QuantisedShadingStep(double v) noexcept {
  const double t = v * kShadingColorSteps + 0.5;
  if (!(t < 1e9 && t >= 1 - 1e9)) return 0;
  const Int32 i = static_cast<Int32>(t);
  return i > t ? i - 1 : i;
}

// The steps of four components into `steps`, and the word whose byte k is
// CMS::ComponentSample(steps[k] / kShadingColorSteps): all four at once.
UInt32 CmykStepsAndSampleWord(const double* values, Int32 steps[4]) noexcept;

}  // namespace PDF
}  // namespace zel
