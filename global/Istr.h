// The text engine's 16-bit strings (istr: zero-terminated UTF-16 code
// units), their conversions to and from C text, UTF-8 and 32-bit units,
// the output encoding with numeric escapes for what it cannot hold, and the
// character classes word breaking and hyphenation use. Null strings are
// accepted wherever a result for "nothing" is obvious.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {

using istr = UInt16*;
using cistr = const UInt16*;

// Private units inside engine text.
inline constexpr UInt16 kVokSpaceMark = 0xE500;    // white space
inline constexpr UInt16 kVokRemovedMark = 0xE501;  // white space; a removed or unshowable character
inline constexpr UInt16 kVokSplitMark = 0xE502;    // split marker at a text's edge

std::size_t istrlen(cistr s);
int istrcmp(cistr a, cistr b);
int istrcmpN(cistr a, cistr b, std::size_t n);
istr istrchr(cistr s, UInt32 value);
istr istrstr(cistr s, cistr needle);
std::size_t istrcpy(istr dest, cistr src);
std::size_t istrcpyN(istr dest, cistr src, std::size_t n);
std::size_t istrReplaceChar(istr s, UInt16 old_value, UInt16 new_value);
istr istrdup(cistr s);
std::size_t vokStrlen(const char* s);
const char* vokStristr(const char* s, const char* needle);
// A printable rendering in the calling thread's debug buffer.
const char* istrDebugText(cistr s);

// C text to istr: a leading FE FF or FF FE reads the rest as UTF-16 of that
// byte order; otherwise each byte is one unit.
istr istrFromC(const char* s);
std::size_t istrcpyFromC(istr dest, const char* s);
// istr to 8-bit text in size bytes; units above 255 become escapes of the
// output settings. 0, or 1 (error 1) when an escape did not fit.
UInt32 istrtoc(char* dest, std::size_t size, cistr s);

// UTF-8 conversions. Four-byte sequences become surrogate pairs (or one
// 32-bit unit); a pair is written as one four-byte sequence and a lone
// surrogate as U+FFFD.
istr utf8toistrAlloc(const char* utf8);
UInt32* utf8towcharAlloc(const char* utf8);
char* istrtoUTF8Alloc(cistr s);
char* wchartoUTF8Alloc(const UInt32* s);
char* wchartoUTF8(char* dest, std::size_t size, const UInt32* s);
std::size_t wcharlen(const UInt32* s);

// Output settings of the calling thread.
inline constexpr UInt32 kVokDecimalEscapes = 1u << 3;
inline constexpr UInt32 kVokUtf8Output = 1u << 4;
void vokSetOutputEscapes(UInt32 flags, const char* prefix, const char* suffix);
UInt32 vokGetOutputFlags();
const char* vokGetEscapePrefix();
const char* vokGetEscapeSuffix();
UInt32 vokSetOutputEncoding(const char* name);
void vokCloseOutputEncoding();
bool vokHasOutputEncoding();
// Bytes of the output encoding to units in the conversion buffer (at most
// 65,536), or null when nothing results.
cistr vokEncodingToIstr(const char* bytes, std::size_t count);
// Units to bytes of the output encoding, with escapes for the units it
// cannot hold; returns the byte count, or -1 without an open converter.
Int64 vokIstrToEncoding(cistr s, char* dest, std::size_t size);
// ASCII spelling of a ligature or compatibility character, or null.
const char* vokLigatureText(UInt32 unit);

UInt32 vokToLower(UInt32 c);
bool vokIsAlpha(UInt32 c);
bool vokIsDigit(UInt32 c);
bool vokIsAlnum(UInt32 c);
bool vokIsSpace(UInt32 c);
bool vokIsRTLChar(UInt32 c);
// 0 Latin, Greek or Cyrillic; 1 another script or a listed punctuation or
// full-width form; 2 common, inherited, a surrogate or out of range.
int vokCharScriptClass(UInt32 c);
bool vokUTF8IsSimpleScript(const char* utf8);

}  // namespace zel
