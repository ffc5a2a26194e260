// Built-in glyph tables of the simple fonts: the Adobe glyph list, the
// dingbats glyph list, the single-byte base encodings and the fold of
// private-use code points that some font programs use for small capitals,
// old-style figures and the like.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace Fnt {

// The names of both glyph lists, NUL-terminated one after another.
extern const char kGlyphListNames[];

// One glyph-list name with up to four UTF-16 values (unused ones zero). The
// name is an offset into kGlyphListNames rather than a pointer, so the lists
// stay read-only data that start-up does not relocate.
struct GlyphListEntry {
  UInt32 name_at;
  UInt16 values[4];
  const char* Name() const noexcept { return kGlyphListNames + name_at; }
};

// Both lists are sorted by name in byte order.
extern const GlyphListEntry kAdobeGlyphList[];
extern const UInt32 kAdobeGlyphListCount;
extern const GlyphListEntry kZapfDingbatsGlyphList[];
extern const UInt32 kZapfDingbatsGlyphListCount;

// 256 glyph names each, null for an unassigned code.
extern const char* const kStandardEncoding[256];
extern const char* const kMacRomanEncoding[256];
extern const char* const kWinAnsiEncoding[256];
extern const char* const kMacExpertEncoding[256];
extern const char* const kSymbolEncoding[256];
extern const char* const kZapfDingbatsEncoding[256];

// The entry of `name` in a sorted list by bisection, or null.
const GlyphListEntry* FindGlyphListEntry(const GlyphListEntry* list, UInt32 count, const char* name);
inline const GlyphListEntry* FindInAdobeGlyphList(const char* name) {
  return FindGlyphListEntry(kAdobeGlyphList, kAdobeGlyphListCount, name);
}
inline const GlyphListEntry* FindInZapfDingbatsGlyphList(const char* name) {
  return FindGlyphListEntry(kZapfDingbatsGlyphList, kZapfDingbatsGlyphListCount, name);
}

// Base-encoding tables by encoding type: 1 Standard, 2 WinAnsi, 3 MacRoman,
// 4 MacExpert; null for any other type.
const char* const* GetBaseEncodingTable(Int32 encoding_type);

// The replacement of a private-use value in U+F634..U+F8EA, or the value
// itself when it has none.
UInt32 FoldPrivateUse(UInt32 value);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
