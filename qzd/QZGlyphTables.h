// The engine's sorted glyph-name table and, for Unicode values, the number
// of the first glyph name that stands for each (generated tables).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

inline constexpr UInt32 kQZGlyphNameCount = 4539;
inline constexpr UInt32 kQZGlyphListCount = 4201;

struct QZGlyphListEntry {
  UInt16 name;     // index into kQZGlyphNames
  UInt16 unicode;
};

extern const char* const kQZGlyphNames[kQZGlyphNameCount];
extern const QZGlyphListEntry kQZGlyphList[kQZGlyphListCount];

// The glyph name at index (0 to 4,538), or null.
const char* qzGlyphNameByIndex(UInt32 index);
// The name number of the first entry with the value, or -1.
Int32 qzGlyphListFindUnicode(UInt32 value);

}  // namespace zel
