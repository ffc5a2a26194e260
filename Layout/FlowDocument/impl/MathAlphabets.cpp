/*
 * Replaces the letters, digits and Greek symbols of a UTF-8 text by their mathematical forms.
 * MapToMathAlphabets decodes one code point at a time and MapMathCodePoint sends it on by
 * character class: Latin letters by variant, digits to the shared digit mapping, Greek by an
 * offset into runs of one common layout. Latin and Greek letters for which the style names no run
 * come back unchanged.
 */
#include "Layout/FlowDocument/impl/MathAlphabets.h"

#include "Common/Utf8.h"
#include "Layout/Util/PaginationSupport.h"

namespace zel {
namespace Layout {

namespace {

struct LetterGap {
  char letter;
  UInt32 code;
};

template <size_t N>
UInt32 Gap(const LetterGap (&table)[N], UInt32 c) noexcept {
  for (const LetterGap& g : table)
    if (static_cast<UInt32>(static_cast<unsigned char>(g.letter)) == c) return g.code;
  // 0 stands for no gap; no table holds it as a code.
  return 0;
}

constexpr LetterGap kDoubleStruckGaps[] = {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119},
                                           {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}};
constexpr LetterGap kFrakturGaps[] = {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
constexpr LetterGap kScriptGaps[] = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B},
                                     {'I', 0x2110}, {'L', 0x2112}, {'M', 0x2133}, {'R', 0x211B},
                                     {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};

UInt32 MapLatin(UInt32 c, const MathStyle& s) noexcept {
  // A to Z count as 0 to 25 and a to z as 26 to 51, the order of each run: double-struck b is
  // 0x1D538 + 27 = 0x1D553.
  const UInt32 L = c <= 'Z' ? c - 'A' : c - 'a' + 26;
  const UInt32 ws = s.weight_slant & 3;
  switch (s.variant) {
    case 3:
      if (ws == 1) return 0x1D400 + L;
      // The italic run has no h of its own; the Planck constant sign fills its place.
      if (ws == 2) return c == 'h' ? 0x210E : 0x1D434 + L;
      if (ws == 3) return 0x1D468 + L;
      return c;
    case 4:
      if (ws == 1) return 0x1D5D4 + L;
      if (ws == 2) return 0x1D608 + L;
      if (ws == 3) return 0x1D63C + L;
      return 0x1D5A0 + L;
    case 5:
      return 0x1D670 + L;
    case 6:
      if (UInt32 g = Gap(kDoubleStruckGaps, c)) return g;
      return 0x1D538 + L;
    case 7:
      // The bold run has no gaps, so the table applies to the letters that are not bold.
      if (s.bold) return 0x1D56C + L;
      if (UInt32 g = Gap(kFrakturGaps, c)) return g;
      return 0x1D504 + L;
    case 8:
      if (s.bold) return 0x1D4D0 + L;
      if (UInt32 g = Gap(kScriptGaps, c)) return g;
      return 0x1D49C + L;
    default:
      return c;
  }
}

// The offset of a Greek letter or symbol in the math Greek runs, or -1.
Int32 GreekOffset(UInt32 c) noexcept {
  // 0x03A2 is unassigned; its offset, 17, belongs to 0x03F4 below.
  if (c >= 0x0391 && c <= 0x03A9) return c == 0x03A2 ? -1 : static_cast<Int32>(c - 0x0391);
  // 919 is 0x0397, so alpha gives 26, right after the capitals, which end at 24, and nabla at 25.
  if (c >= 0x03B1 && c <= 0x03CA) return static_cast<Int32>(c - 919);
  switch (c) {
    case 0x03D1: return 53;
    case 0x03D5: return 55;
    case 0x03D6: return 57;
    case 0x03F0: return 54;
    case 0x03F1: return 56;
    case 0x03F4: return 17;
    case 0x03F5: return 52;
    case 0x2202: return 51;
    case 0x2207: return 25;
    default: return -1;
  }
}

UInt32 MapGreek(UInt32 c, Int32 g, const MathStyle& s) noexcept {
  const UInt32 ws = s.weight_slant & 3;
  const bool sans = s.variant == 4;
  const UInt32 G = static_cast<UInt32>(g);
  if (ws == 1) return (sans ? 0x1D756 : 0x1D6A8) + G;
  // Unicode has no sans-serif Greek that is italic but not bold, so this run serves both.
  if (ws == 2) return 0x1D6E2 + G;
  if (ws == 3) return (sans ? 0x1D790 : 0x1D71C) + G;
  return c;
}

}  // namespace

UInt32 MapMathDigit(UInt32 d, const MathStyle& s) noexcept {
  return MathDigitForm(d, static_cast<UInt8>(s.variant), s.bold);
}

UInt32 MapMathCodePoint(UInt32 c, const MathStyle& s) noexcept {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return MapLatin(c, s);
  if (c >= '0' && c <= '9') return MapMathDigit(c, s);
  if (c == 0x2D) return 0x2212;
  if (c <= 0xFF) return c;
  if (c == 0x03DC || c == 0x03DD) {
    if (s.bold) return c == 0x03DC ? 0x1D7CA : 0x1D7CB;
    return MapGreek(c, 0, s);
  }
  const Int32 g = GreekOffset(c);
  return g < 0 ? c : MapGreek(c, g, s);
}

void MapToMathAlphabets(StringRef text, const MathStyle& style, std::string& out) {
  // Cleared before the text is read, so text must not point into out.
  out.clear();
  const char* p = text.Data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n) {
    UInt32 c = 0;
    const std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
    // A byte that cannot be decoded is copied and passed over singly, so the loop always advances.
    if (used == 0) {
      out.push_back(p[at]);
      ++at;
      continue;
    }
    Common::AppendUtf8(out, MapMathCodePoint(c, style));
    at += used;
  }
}

}  // namespace Layout
}  // namespace zel
