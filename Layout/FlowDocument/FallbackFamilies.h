// The order in which the font fallback tries ten well-known families when a
// style's family has no font: families sharing words with it come first.
#pragma once

#include "Common/FlexVector.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// The ten candidate names, best first; the views are static texts. Words
// are runs of non-space bytes, compared with case.
FlexVector<StringRef, 16> RankFallbackFamilies(const StringRef& requested);

}  // namespace Layout
}  // namespace zel
