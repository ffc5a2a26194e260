// Character classes through ICU's properties, and the ASCII spellings of
// ligatures and compatibility characters.
#include <unicode/utf8.h>

#include <cstring>

#include "global/Istr.h"
#include "icu/IcuLibrary.h"

namespace zel {

UInt32 vokToLower(UInt32 c) { return static_cast<UInt32>(ICU::Icu().to_lower(static_cast<UChar32>(c))); }
bool vokIsAlpha(UInt32 c) { return ICU::Icu().is_alpha(static_cast<UChar32>(c)); }
bool vokIsDigit(UInt32 c) { return ICU::Icu().is_digit(static_cast<UChar32>(c)); }
bool vokIsAlnum(UInt32 c) { return vokIsAlpha(c) || vokIsDigit(c); }

// The fixed lists come first, so the no-break space, the C1 controls and the engine's two marks
// count as space whatever ICU says of them; ICU decides only what is left.
bool vokIsSpace(UInt32 c) {
  if (c == 0x20 || c == 0xA0 || c == 0x09 || c == 0x0A || c == 0x0D) return true;
  // The second range takes in the zero-width space, non-joiner and joiner (0x200B to 0x200D) and
  // stops before the direction marks at 0x200E.
  if ((c >= 0x80 && c <= 0x9F) || (c >= 0x2000 && c <= 0x200D)) return true;
  if (c == kVokSpaceMark || c == kVokRemovedMark) return true;
  return ICU::Icu().is_whitespace(static_cast<UChar32>(c));
}

// A test on code ranges, not on ICU's direction property, so digits inside a range, such as
// 0x0661, also give true. Code points above 0xFFFF give false.
bool vokIsRTLChar(UInt32 c) {
  return (c >= 0x0590 && c <= 0x07FF) || (c >= 0x0840 && c <= 0x0900) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0xFFF0 && c <= 0xFFFE);
}

namespace {

// Punctuation and full- and half-width forms that count as complex text.
struct Range {
  // Both ends are inclusive; a single character has low equal to high.
  UInt32 low, high;
};
// A form the rows leave out, such as 0xFF3C between two of them, goes on to the script lookup in
// vokCharScriptClass.
constexpr Range kComplexForms[] = {
    {0x00B7, 0x00B7}, {0x2022, 0x2022}, {0x2027, 0x2027}, {0x203B, 0x203B}, {0x3001, 0x3003},
    {0x300A, 0x3011}, {0x3014, 0x301C}, {0x3030, 0x3030}, {0xFF01, 0xFF1F}, {0xFF21, 0xFF3B},
    {0xFF3D, 0xFF3D}, {0xFF41, 0xFF5B}, {0xFF5D, 0xFF5E}, {0xFF61, 0xFF65},
};

}  // namespace

// Gives 0 for Latin, Greek and Cyrillic, 1 for complex text and 2 for characters that settle
// nothing. 'A' gives 0, 0x3001 gives 1 through the table, and a space, whose script is Common,
// gives 2.
int vokCharScriptClass(UInt32 c) {
  // Surrogates and values past the last code point stop here, so the signed cast below never sees
  // a value that would turn negative.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 2;
  // The table has to be searched before the script: ICU files 0x3001 under Common, which would
  // otherwise come out as 2.
  for (const Range& r : kComplexForms)
    if (c >= r.low && c <= r.high) return 1;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = ICU::Icu().get_script(static_cast<UChar32>(c), &status);
  // A failed lookup is treated like Common and Inherited, so it cannot make a text complex.
  if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) return 2;
  if (script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC) return 0;
  return 1;
}

// One character of class 1 makes the answer false; class 2 is passed over, so null, empty and
// digits-only texts are simple.
bool vokUTF8IsSimpleScript(const char* utf8) {
  if (!utf8) return true;
  const int32_t n = static_cast<int32_t>(std::strlen(utf8));
  const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    // U8_NEXT moves i past the whole sequence, which is why the loop has no step of its own. It
    // sets c negative for malformed bytes, and the test below skips those.
    U8_NEXT(s, i, n, c);
    if (c >= 0 && vokCharScriptClass(static_cast<UInt32>(c)) == 1) return false;
  }
  return true;
}

namespace {

struct Ligature {
  UInt16 unit;
  const char* text;
};

// First row wins; "\xB0" is the degree sign of Latin-1.
constexpr Ligature kLigatures[] = {
    {0xFB00, "ff"},    {0xFB01, "fi"},     {0xFB02, "fl"},   {0xFB03, "ffi"},  {0xFB04, "ffl"},
    {0xFB05, "ft"},    {0xFB06, "st"},     {0x0132, "IJ"},   {0x0133, "ij"},   {0x01C4, "DZ"},
    {0x01C7, "LJ"},    {0x01C8, "Lj"},     {0x01C9, "lj"},   {0x01CA, "NJ"},   {0x01CA, "NJ"},
    {0x01CB, "Nj"},    {0x01CC, "nj"},     {0x01F1, "DZ"},   {0x01F2, "Dz"},   {0x01F3, "dz"},
    {0x2024, "."},     {0x2025, ".."},     {0x2026, "..."},  {0x203C, "!!"},   {0x203D, "?!"},
    {0x203E, "-"},     {0x2070, "0"},      {0x2071, "1"},    {0x2072, "2"},    {0x2073, "3"},
    {0x2074, "4"},     {0x2075, "5"},      {0x2076, "6"},    {0x2077, "7"},    {0x2078, "8"},
    {0x2079, "9"},     {0x2080, "0"},      {0x2081, "1"},    {0x2082, "2"},    {0x2083, "3"},
    {0x2084, "4"},     {0x2085, "5"},      {0x2086, "6"},    {0x2087, "7"},    {0x2088, "8"},
    {0x2089, "9"},     {0x2100, "a/c"},    {0x2101, "a/s"},  {0x2102, "C"},    {0x2103, "\xB0" "C"},
    {0x2105, "c/o"},   {0x2106, "c/u"},    {0x2109, "\xB0" "F"}, {0x2114, "lb"}, {0x2115, "'N'"},
    {0x2116, "No"},    {0x2117, "(p)"},    {0x2120, "SM"},   {0x2121, "TEL"},  {0x2153, "1/3"},
    {0x2154, "2/3"},   {0x2155, "1/5"},    {0x2156, "2/5"},  {0x2157, "3/5"},  {0x2158, "4/5"},
    {0x2159, "1/6"},   {0x215A, "5/6"},    {0x215B, "1/8"},  {0x215C, "3/8"},  {0x215D, "5/8"},
    {0x215E, "7/8"},   {0x215F, "1/"},     {0x2160, "I"},    {0x2161, "II"},   {0x2162, "III"},
    {0x2163, "IV"},    {0x2164, "V"},      {0x2165, "VI"},   {0x2166, "VII"},  {0x2167, "VIII"},
    {0x2168, "IX"},    {0x2169, "X"},      {0x216A, "XI"},   {0x216B, "XII"},  {0x2171, "ii"},
    {0x2172, "iii"},   {0x2173, "iv"},     {0x2174, "v"},    {0x2175, "vi"},   {0x2176, "vii"},
    {0x2177, "viii"},  {0x2178, "ix"},     {0x2179, "x"},    {0x217A, "xi"},   {0x217B, "xii"},
    {0x2212, "-"},     {0x02BB, "'"},      {0x02BC, "'"},    {0x02BD, "`"},    {0x02C4, "^"},
};
// Adding or removing a row means changing this number too.
static_assert(sizeof kLigatures / sizeof kLigatures[0] == 100);

}  // namespace

// Scans from the top and returns a string literal, which the caller must not free, or null when
// the unit has no row. The text is Latin-1, not UTF-8: 0x2103 gives the two bytes B0 43.
const char* vokLigatureText(UInt32 unit) {
  for (const Ligature& l : kLigatures)
    if (l.unit == unit) return l.text;
  return nullptr;
}

}  // namespace zel
