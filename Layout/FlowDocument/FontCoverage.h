// Cutting styled text by what the current face covers, and telling symbol
// families from text families by name.
#pragma once

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "FontSupport/CodepointRangeSet.h"

namespace zel {
namespace Layout {

// 0 text the face does not cover, 1 text it covers, 2 symbol text.
struct FontCoverageRun {
  UInt32 kind;
  StringRef text;
};

// Runs in text order. A run keeps the class of its first code point;
// spaces and ignorable code points extend the current run. Broken UTF-8
// ends the split.
FlexVector<FontCoverageRun, 8> SplitByFontCoverage(const StringRef& text,
                                                   const FontSupport::CodepointRangeSet* coverage);

// "symbol", or a name containing "wingdings", "webdings", "marlett",
// "mt extra" or "dingbat", without regard to ASCII case. Bytes that are
// not valid UTF-8 are compared as they are, so no name fails.
bool IsSymbolFontFamily(const StringRef& family);

}  // namespace Layout
}  // namespace zel
