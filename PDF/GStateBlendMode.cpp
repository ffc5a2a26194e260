// Blend-mode and rendering-intent names.
#include <cstring>

#include "PDF/GState.h"

namespace zel {
namespace PDF {

namespace {
// Indexed by BlendMode value, so the order has to follow the enum: entry 0 is Compatible, entry 16
// is Color. The candidate lists in BlendModeFromName hold these same indices.
const char* const kBlendNames[17] = {"Compatible", "Normal",     "Multiply",  "Screen",     "Difference", "Darken",
                                     "Lighten",    "ColorDodge", "ColorBurn", "Exclusion",  "HardLight",  "Overlay",
                                     "SoftLight",  "Luminosity", "Hue",       "Saturation", "Color"};
}  // namespace

Int32 BlendModeFromName(const char* name) noexcept {
  // The tests run left to right, so name[1] is read only when name[0] is not the terminator. A
  // one-character name is turned away here as well.
  if (!name || !name[0] || !name[1]) return -1;
  // Candidates by first character, in the order they are tried.
  static const Int32 kC[] = {0, 7, 8, 16, -1}, kD[] = {4, 5, -1}, kE[] = {9, -1}, kH[] = {10, 14, -1},
                     kL[] = {6, 13, -1}, kM[] = {2, -1}, kN[] = {1, -1}, kO[] = {11, -1}, kS[] = {3, 12, 15, -1};
  const Int32* cand = nullptr;
  switch (name[0]) {
    case 'C': cand = kC; break;
    case 'D': cand = kD; break;
    case 'E': cand = kE; break;
    case 'H': cand = kH; break;
    case 'L': cand = kL; break;
    case 'M': cand = kM; break;
    case 'N': cand = kN; break;
    case 'O': cand = kO; break;
    case 'S': cand = kS; break;
    default: return -1;
  }
  // Each list ends in -1, which stops the walk. "Saturation" picks kS and is compared with entries
  // 3 (Screen) and 12 (SoftLight) before 15 matches.
  for (; *cand >= 0; ++cand)
    if (!std::strcmp(name, kBlendNames[*cand])) return *cand;
  return -1;
}

std::string BlendModeName(Int32 mode) {
  // The range test keeps the index inside the table, so the -1 of a failed lookup comes back as an
  // empty string.
  return mode >= 0 && mode <= 16 ? std::string(kBlendNames[mode]) : std::string();
}

Int32 RenderingIntentFromName(const char* name) noexcept {
  // Null counts as an unknown name; strcmp must not be given it.
  if (!name) return e_other_intent;
  if (!std::strcmp(name, "AbsoluteColorimetric")) return e_absolute_colorimetric;
  if (!std::strcmp(name, "RelativeColorimetric")) return e_relative_colorimetric;
  if (!std::strcmp(name, "Saturation")) return e_saturation;
  if (!std::strcmp(name, "Perceptual")) return e_perceptual;
  return e_other_intent;
}

}  // namespace PDF
}  // namespace zel
