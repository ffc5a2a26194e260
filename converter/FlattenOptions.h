// The choices of the flattening options: which pages' complex content
// becomes a background image, how much content counts as complex, and
// when overprint is simulated while rendering it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace dravik {

enum class FlattenMode : Int32 { e_off = 0, e_fast = 1, e_simple = 2 };

// From the level that flattens the least content to the one that keeps the
// most as vector content.
enum class FlattenThreshold : Int32 { e_very_strict = 0, e_strict = 1, e_default = 2, e_keep_most = 3, e_keep_all = 4 };

// Overprint simulation: never, always, or only for PDF/X files.
enum class OverprintMode : Int32 { e_off = 0, e_on = 1, e_pdfx = 2 };

}  // namespace dravik
}  // namespace zel
