// The engine's single-byte Unicode table (256 slots of the global record,
// each an optional replacement text for a byte code), the expansion of
// engine text through it, and two small font tests of font matching.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokChars.h"

namespace zel {
namespace SDF {
class Obj;
}

// Clears the 256 slots, then fills the codes at which PDFDocEncoding
// departs from Latin-1 (code 31 holds U+007E). 0, or the recorded error.
UInt32 qzUnicodeTablesInit();
void qzUnicodeTablesFree();
// A new heap string with every character of a set slot expanded to the
// slot's units; null when out of memory.
QZChars* qzCharsToUnicode(const QZChars* in);
// The lowest code whose slot starts with the value, or -1.
Int32 qzUnicodeTableFind(UInt16 value);

// True when the font dictionary's Encoding is a name containing "Identity".
bool qzFontIsIdentityEncoded(SDF::Obj* font_dict);
// The OR of the style flags of every keyword in the name, ignoring case.
UInt32 qzFontNameStyleFlags(const char* name);

}  // namespace zel
