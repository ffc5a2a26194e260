// Queries over the array of a DeviceN colour space
// [/DeviceN names alternate tint attributes]: colorant positions, the
// NChannel subtype and the attribute dictionaries.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Color {

// True for exactly "Cyan", "Magenta", "Yellow" and "Black".
bool IsProcessColorant(const char* name) noexcept;

// The 1-based position of `name` among the first `num_comps` colorant
// names, or 0.
Int32 GetColorantIndex(SDF::Obj* devicen, Int32 num_comps, const char* name);

// The attributes (element 4) say Subtype /NChannel.
bool IsNChannel(SDF::Obj* devicen);

// The attributes' "MixingHints" or "Colorants" dictionary, or null.
SDF::Obj* GetMixingHints(SDF::Obj* devicen);
SDF::Obj* GetColorants(SDF::Obj* devicen);

}  // namespace Color
}  // namespace PDF
}  // namespace zel
