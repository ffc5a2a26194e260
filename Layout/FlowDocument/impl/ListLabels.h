// Numbering one list item: its level kept inside its list style's levels,
// counted, and its label built from the counters of its level and those
// above it.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iListStyle;
class ListCounter;

// A level past the style's levels is its last level; a negative one is 0.
// -1 when the style has no level at all.
Int32 ClampListLevel(Int32 level, UInt32 level_count) noexcept;

// Counts the item and answers its label; "" (nothing counted) for a style
// without levels.
std::string NumberListItem(ListCounter& counter, const iListStyle& style, Int32 level, bool restart,
                           StringRef locale);

}  // namespace Layout
}  // namespace zel
