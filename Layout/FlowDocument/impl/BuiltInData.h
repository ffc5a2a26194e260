// The data blocks the program carries for layout, ready before any
// document exists: the box font library's container, the packed font
// library's container, and the layout resources (hyphenation dictionaries
// by language) in the same chunked container format. Their content is the
// libraries' business; a block may be empty (this build ships none of the
// three with content), and a library over an empty block is not made.
#pragma once

#include "Common/StringRef.h"

namespace zel {
namespace Layout {

StringRef BuiltInBoxFontData() noexcept;
StringRef BuiltInPackedFontData() noexcept;
StringRef BuiltInLayoutResourceData() noexcept;

}  // namespace Layout
}  // namespace zel
