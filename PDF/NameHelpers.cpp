/*
 * Cuts dotted names into parts and packs glyph ids into a bit set, in two independent functions
 * without shared state.
 */
#include "PDF/NameHelpers.h"

#include <algorithm>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

std::vector<UString> SplitDottedName(const UString& text) {
  const std::string utf8 = text.ConvertToUtf8();
  std::vector<UString> parts;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t dot = utf8.find('.', at);
    const std::size_t end = dot == std::string::npos ? utf8.size() : dot;
    // For "a..b" the second dot is found at `at` itself, so no part is added.
    if (end > at) parts.push_back(UString::FromUtf8StdString(utf8.substr(at, end - at)));
    at = end + 1;
  }
  return parts;
}

void MakeGlyphIdBitSet(const std::set<UInt16>& glyphs, std::vector<Byte>& out) {
  ZEL_VERIFY(!glyphs.empty(), "The glyph set is empty");
  const std::size_t size = (static_cast<std::size_t>(*glyphs.rbegin()) + 8) / 8;
  out.assign(size, 0);
  // Ids 0 and 9 give two bytes, 0x80 and 0x40.
  for (UInt16 g : glyphs) out[g / 8] |= static_cast<Byte>(0x80u >> (g % 8));
}

}  // namespace PDF
}  // namespace zel
