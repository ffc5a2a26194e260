// Keys of function-shading colours: each component quantised to steps of
// 1/kShadingColorSteps, and for DeviceCMYK the four sample bytes the
// colour engine's CMYK transform makes of those steps.
#pragma once

#include <vector>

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

// The words of CmykStepsAndSampleWord of `count` colours of four
// components each, `values` holding them one after the other.
void CmykSampleWords(const double* values, UInt32 count, UInt32* words) noexcept;

// Whether CmykSampleWords may use 256-bit registers where the processor has
// them (the default); both ways give the same words. Process-wide.
void AllowWideSampleWords(bool allowed) noexcept;

// The three output bytes a four-to-three transform gave for sample words,
// kept over the shadings of one render: shadings of one function (or of
// neighbouring colours) share most of their words, each of which costs the
// transform far more than a look-up. One entry per slot, the later word
// replacing the earlier; the transform whose results these are is named
// by the caller with the colour engine's generation (so that a transform
// made later at the same address is another), and a memo of another
// transform holds nothing for it.
class ShadingSampleMemo {
 public:
  static constexpr UInt32 kSlotBits = 19;

  // True with the bytes stored for `word` under `transform`.
  bool Find(const void* transform, UInt32 generation, UInt32 word, Byte rgb[3]) const noexcept;
  // Keeps the bytes of `word`; a memo of another transform is emptied first.
  void Store(const void* transform, UInt32 generation, UInt32 word, const Byte rgb[3]);

 private:
  static UInt32 Slot(UInt32 word) noexcept { return (word * 2654435761u) >> (32 - kSlotBits); }
  const void* m_transform = nullptr;
  UInt32 m_generation = 0;
  // Per slot: bit 63 set when used, bytes at bits 32 to 55, the word below.
  std::vector<UInt64> m_slots;
};

}  // namespace PDF
}  // namespace zel
