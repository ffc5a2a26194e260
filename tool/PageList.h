// Parsers of two option texts: the list of pages to convert ("1,3-5,odd",
// "8-", "2-9even" ...) and the user crop box ("x1,y1,x2,y2").
#pragma once

#include <set>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace dravik {

// Empties `pages` and fills it from `list`; throws Common::Exception on a
// zero page or a bad range, keeping the numbers added before it. A range
// never adds more numbers than the document has pages, so "2000000000-"
// cannot exhaust memory.
void ParsePages(const std::string& list, std::set<Int32>& pages, Int32 page_count);

// True when the text holds four numbers, which are then left normalised in
// `rect`.
bool ParseCropOption(const std::string& text, Common::Rect& rect);

}  // namespace dravik
}  // namespace zel
