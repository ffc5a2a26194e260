// Process-wide reverse lookups over the built-in glyph tables: glyph name
// to Mac OS Roman code, and Unicode value to glyph-list name. Each map is
// built once on first request and emptied at library termination.
#pragma once

#include <cstring>
#include <map>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace Fnt {

struct GlyphNameLess {
  bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) < 0; }
};

using MacRomanCodeMap = std::map<const char*, UInt8, GlyphNameLess>;
using GlyphNameMap = std::map<UInt16, const char*>;

// The first code of each name wins ("space" is 32, not 202).
const MacRomanCodeMap& GetMacRomanNameToCodeMap();
// The name that comes first in byte order wins for each value.
const GlyphNameMap& GetGlyphListCodeToNameMap();
// Empties both maps; the next request builds them again.
void ClearGlyphNameMaps();

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
