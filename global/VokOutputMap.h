// The output character map: for each 16-bit code an optional replacement
// text written in its place when engine text goes out, with the escape
// convention and the output encoding. Code U+E502 shares entry 0.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"
#include "global/Istr.h"
#include "global/VokChars.h"

namespace zel {

struct VOKPrefs;

struct VOKOutputMap {
  istr replacements[65536];  // owned; null for none
  char escape_start[20];
  char escape_end[20];
  Byte flags;  // as the output settings' flags
  char encoding[64];
};

// A new empty map (null when out of memory).
VOKOutputMap* vokOutputMapCreate();
// Stores a copy of text as the replacement of code (null removes it).
UInt32 vokOutputMapSet(VOKOutputMap* map, UInt16 code, cistr text);

// The fallback gets a code the map lacks and returns a new istr or null.
using VokOutputFallback = istr (*)(UInt16 code, void* user);
// Maps the input's characters into the output (bounded by its capacity);
// 0, or 1 with error 1 when the output ran out of room.
UInt32 vokOutputMapApply(const VOKOutputMap* map, QZChars* out, const QZChars* in, VokOutputFallback fallback,
                         void* user);
Int32 vokOutputMapFind(const VOKOutputMap* map, cistr text);
Int32 vokOutputMapGet(const VOKOutputMap* map, UInt16 code, istr buffer, std::size_t size);
void vokOutputMapFree(VOKOutputMap* map);
void vokOutputMapToPrefs(const VOKOutputMap* map, VOKPrefs* prefs);

}  // namespace zel
