#include "Common/UnicodeBlockSet.h"

#include "Common/UStringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel {

namespace {

struct Block {
  Int32 first;
  Int32 last;
};

// Blocks of the Basic Multilingual Plane as Unicode 4.0 lists them.
constexpr Block kBlocks[UnicodeBlockSet::kBlockCount] = {
    {0x0000, 0x007F},  // 0 Basic Latin
    {0x0080, 0x00FF},  // 1 Latin-1 Supplement
    {0x0100, 0x017F},  // 2 Latin Extended-A
    {0x0180, 0x024F},  // 3 Latin Extended-B
    {0x0250, 0x02AF},  // 4 IPA Extensions
    {0x02B0, 0x02FF},  // 5 Spacing Modifier Letters
    {0x0300, 0x036F},  // 6 Combining Diacritical Marks
    {0x0370, 0x03FF},  // 7 Greek and Coptic
    {0x0400, 0x04FF},  // 8 Cyrillic
    {0x0500, 0x052F},  // 9 Cyrillic Supplementary
    {0x0530, 0x058F},  // 10 Armenian
    {0x0590, 0x05FF},  // 11 Hebrew
    {0x0600, 0x06FF},  // 12 Arabic
    {0x0700, 0x074F},  // 13 Syriac
    {0x0780, 0x07BF},  // 14 Thaana
    {0x0900, 0x097F},  // 15 Devanagari
    {0x0980, 0x09FF},  // 16 Bengali
    {0x0A00, 0x0A7F},  // 17 Gurmukhi
    {0x0A80, 0x0AFF},  // 18 Gujarati
    {0x0B00, 0x0B7F},  // 19 Oriya
    {0x0B80, 0x0BFF},  // 20 Tamil
    {0x0C00, 0x0C7F},  // 21 Telugu
    {0x0C80, 0x0CFF},  // 22 Kannada
    {0x0D00, 0x0D7F},  // 23 Malayalam
    {0x0D80, 0x0DFF},  // 24 Sinhala
    {0x0E00, 0x0E7F},  // 25 Thai
    {0x0E80, 0x0EFF},  // 26 Lao
    {0x0F00, 0x0FFF},  // 27 Tibetan
    {0x1000, 0x109F},  // 28 Myanmar
    {0x10A0, 0x10FF},  // 29 Georgian
    {0x1100, 0x11FF},  // 30 Hangul Jamo
    {0x1200, 0x137F},  // 31 Ethiopic
    {0x13A0, 0x13FF},  // 32 Cherokee
    {0x1400, 0x167F},  // 33 Unified Canadian Aboriginal Syllabics
    {0x1680, 0x169F},  // 34 Ogham
    {0x16A0, 0x16FF},  // 35 Runic
    {0x1700, 0x171F},  // 36 Tagalog
    {0x1720, 0x173F},  // 37 Hanunoo
    {0x1740, 0x175F},  // 38 Buhid
    {0x1760, 0x177F},  // 39 Tagbanwa
    {0x1780, 0x17FF},  // 40 Khmer
    {0x1800, 0x18AF},  // 41 Mongolian
    {0x1900, 0x194F},  // 42 Limbu
    {0x1950, 0x197F},  // 43 Tai Le
    {0x19E0, 0x19FF},  // 44 Khmer Symbols
    {0x1D00, 0x1D7F},  // 45 Phonetic Extensions
    {0x1E00, 0x1EFF},  // 46 Latin Extended Additional
    {0x1F00, 0x1FFF},  // 47 Greek Extended
    {0x2000, 0x206F},  // 48 General Punctuation
    {0x2070, 0x209F},  // 49 Superscripts and Subscripts
    {0x20A0, 0x20CF},  // 50 Currency Symbols
    {0x20D0, 0x20FF},  // 51 Combining Diacritical Marks for Symbols
    {0x2100, 0x214F},  // 52 Letterlike Symbols
    {0x2150, 0x218F},  // 53 Number Forms
    {0x2190, 0x21FF},  // 54 Arrows
    {0x2200, 0x22FF},  // 55 Mathematical Operators
    {0x2300, 0x23FF},  // 56 Miscellaneous Technical
    {0x2400, 0x243F},  // 57 Control Pictures
    {0x2440, 0x245F},  // 58 Optical Character Recognition
    {0x2460, 0x24FF},  // 59 Enclosed Alphanumerics
    {0x2500, 0x257F},  // 60 Box Drawing
    {0x2580, 0x259F},  // 61 Block Elements
    {0x25A0, 0x25FF},  // 62 Geometric Shapes
    {0x2600, 0x26FF},  // 63 Miscellaneous Symbols
    {0x2700, 0x27BF},  // 64 Dingbats
    {0x27C0, 0x27EF},  // 65 Miscellaneous Mathematical Symbols-A
    {0x27F0, 0x27FF},  // 66 Supplemental Arrows-A
    {0x2800, 0x28FF},  // 67 Braille Patterns
    {0x2900, 0x297F},  // 68 Supplemental Arrows-B
    {0x2980, 0x29FF},  // 69 Miscellaneous Mathematical Symbols-B
    {0x2A00, 0x2AFF},  // 70 Supplemental Mathematical Operators
    {0x2B00, 0x2BFF},  // 71 Miscellaneous Symbols and Arrows
    {0x2E80, 0x2EFF},  // 72 CJK Radicals Supplement
    {0x2F00, 0x2FDF},  // 73 Kangxi Radicals
    {0x2FF0, 0x2FFF},  // 74 Ideographic Description Characters
    {0x3000, 0x303F},  // 75 CJK Symbols and Punctuation
    {0x3040, 0x309F},  // 76 Hiragana
    {0x30A0, 0x30FF},  // 77 Katakana
    {0x3100, 0x312F},  // 78 Bopomofo
    {0x3130, 0x318F},  // 79 Hangul Compatibility Jamo
    {0x3190, 0x319F},  // 80 Kanbun
    {0x31A0, 0x31BF},  // 81 Bopomofo Extended
    {0x31F0, 0x31FF},  // 82 Katakana Phonetic Extensions
    {0x3200, 0x32FF},  // 83 Enclosed CJK Letters and Months
    {0x3300, 0x33FF},  // 84 CJK Compatibility
    {0x3400, 0x4DBF},  // 85 CJK Unified Ideographs Extension A
    {0x4DC0, 0x4DFF},  // 86 Yijing Hexagram Symbols
    {0x4E00, 0x9FFF},  // 87 CJK Unified Ideographs
    {0xA000, 0xA48F},  // 88 Yi Syllables
    {0xA490, 0xA4CF},  // 89 Yi Radicals
    {0xAC00, 0xD7AF},  // 90 Hangul Syllables
    {0xD800, 0xDB7F},  // 91 High Surrogates
    {0xDB80, 0xDBFF},  // 92 High Private Use Surrogates
    {0xDC00, 0xDFFF},  // 93 Low Surrogates
    {0xE000, 0xF8FF},  // 94 Private Use Area
    {0xF900, 0xFAFF},  // 95 CJK Compatibility Ideographs
    {0xFB00, 0xFB4F},  // 96 Alphabetic Presentation Forms
    {0xFB50, 0xFDFF},  // 97 Arabic Presentation Forms-A
    {0xFE00, 0xFE0F},  // 98 Variation Selectors
    {0xFE20, 0xFE2F},  // 99 Combining Half Marks
    {0xFE30, 0xFE4F},  // 100 CJK Compatibility Forms
    {0xFE50, 0xFE6F},  // 101 Small Form Variants
    {0xFE70, 0xFEFF},  // 102 Arabic Presentation Forms-B
    {0xFF00, 0xFFEF},  // 103 Halfwidth and Fullwidth Forms
    {0xFFF0, 0xFFFF},  // 104 Specials
};

constexpr UInt16 kVietnamese[] = {0x01A0, 0x01A1, 0x01AF, 0x01B0, 0x0300,
                                   0x0301, 0x0303, 0x0309, 0x0323};
constexpr UInt16 kCentralEuropean[] = {
    0x010E, 0x010F, 0x011A, 0x011B, 0x0139, 0x013A, 0x013D, 0x013E, 0x0147, 0x0148,
    0x0150, 0x0151, 0x0154, 0x0155, 0x0158, 0x0159, 0x015A, 0x015B, 0x015E, 0x015F,
    0x0162, 0x0163, 0x0164, 0x0165, 0x016E, 0x016F, 0x0170, 0x0171};
constexpr UInt16 kTurkish[] = {0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F};
constexpr UInt16 kBaltic[] = {
    0x0100, 0x0101, 0x0112, 0x0113, 0x0116, 0x0117, 0x0122, 0x0123, 0x012A, 0x012B,
    0x012E, 0x012F, 0x0136, 0x0137, 0x013B, 0x013C, 0x0145, 0x0146, 0x014C, 0x014D,
    0x0156, 0x0157, 0x015A, 0x015B, 0x016A, 0x016B, 0x0172, 0x0173};

template <size_t N>
bool HasAnyOf(const UInt16* units, Int32 count, const UInt16 (&list)[N]) noexcept {
  for (Int32 i = 0; i < count; ++i)
    for (UInt16 entry : list)
      if (units[i] == entry) return true;
  return false;
}

bool HasBalticLetters(const UInt16* units, Int32 count) noexcept {
  return HasAnyOf(units, count, kBaltic);
}

Int32 ChooseCharset(const UInt8* b, const UInt16* units, Int32 count) noexcept {
  auto any = [b](std::initializer_list<int> rows) {
    for (int r : rows)
      if (b[r]) return true;
    return false;
  };
  if (b[104] || b[94]) return UnicodeBlockSet::kAnsi;
  if (any({90, 79})) return UnicodeBlockSet::kHangul;
  if (any({78, 81})) return UnicodeBlockSet::kChineseBig5;
  if (any({73, 75, 76, 77, 82, 83, 84, 85, 87, 95, 100})) return UnicodeBlockSet::kShiftJIS;
  if (b[11]) return UnicodeBlockSet::kHebrew;
  if (b[8]) return UnicodeBlockSet::kRussian;
  if (b[12]) return UnicodeBlockSet::kArabic;
  if (b[7]) return UnicodeBlockSet::kGreek;
  if (b[25]) return UnicodeBlockSet::kThai;
  if (any({3, 6}) && HasAnyOf(units, count, kVietnamese)) return UnicodeBlockSet::kVietnamese;
  if (b[2]) {
    if (HasAnyOf(units, count, kCentralEuropean)) return UnicodeBlockSet::kEastEurope;
    if (HasAnyOf(units, count, kTurkish)) return UnicodeBlockSet::kTurkish;
    if (HasBalticLetters(units, count)) return UnicodeBlockSet::kBaltic;
  }
  if (any({0, 1, 2, 5, 48, 50, 52})) return UnicodeBlockSet::kDefault;
  return UnicodeBlockSet::kAnsi;
}

bool IsRightToLeftLetter(UInt32 cp) noexcept {
  return (cp >= 0x0590 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) ||
         (cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

bool IsLatinLetter(UInt32 cp) noexcept {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= 0xFB00 && cp <= 0xFB06);
}

// The first code point that is a right-to-left or a Latin letter, or 0.
UInt32 FirstDirectionalLetter(const UInt16* units, size_t count) {
  // The converter table is bound at library start-up; before that, decode
  // in machine order directly.
  Uni::DecodeUTF16 decode = Uni::Converters().decode_utf16;
  if (decode == nullptr) decode = Uni::CodePoint_from_UTF16Nat;
  size_t pos = 0;
  while (pos < count) {
    size_t consumed = 0;
    const UInt32 cp = decode(units + pos, count - pos, consumed);
    if (consumed == 0) break;  // a high surrogate cut off at the end
    if (IsRightToLeftLetter(cp) || IsLatinLetter(cp)) return cp;
    pos += consumed;
  }
  return 0;
}

}  // namespace

Int32 UnicodeBlockSet::FindBlock(UInt32 unit) noexcept {
  const Int32 u = static_cast<Int32>(unit & 0xFFFFu);
  if (u != static_cast<Int32>(unit)) return -1;
  Int32 low = 0;
  Int32 high = kBlockCount - 1;
  while (low <= high) {
    const Int32 mid = (low + high) / 2;
    if (u < kBlocks[mid].first)
      high = mid - 1;
    else if (u > kBlocks[mid].last)
      low = mid + 1;
    else
      return mid;
  }
  return -1;
}

UnicodeBlockSet UnicodeBlockSet::FromText(const UInt16* units, Int32 count) noexcept {
  UnicodeBlockSet set;
  if (units == nullptr || count <= 0) return set;
  for (Int32 i = 0; i < count; ++i) {
    const Int32 row = FindBlock(units[i]);
    if (row >= 0) set.blocks[row] = 1;
  }
  set.charset = ChooseCharset(set.blocks, units, count);
  return set;
}

UnicodeBlockSet UnicodeBlockSet::FromText(const UStringRef& text) noexcept {
  return FromText(text.Data(), static_cast<Int32>(text.size()));
}

bool IsRightToLeftText(const UString& text) {
  return IsRightToLeftText(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
}

bool IsLeftToRightText(const UString& text) {
  return IsLeftToRightText(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
}

bool IsRightToLeftText(const UInt16* units, size_t count) {
  return IsRightToLeftLetter(FirstDirectionalLetter(units, count));
}

bool IsLeftToRightText(const UInt16* units, size_t count) {
  return IsLatinLetter(FirstDirectionalLetter(units, count));
}

}  // namespace zel
