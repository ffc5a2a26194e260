/*
 * Decides where a line may break between characters, with extra rules for CJK text. Sorted range
 * tables say which code points must not start or end a line and which count as CJK; the pair test
 * combines them. The prefix scan walks UTF-8 text with that pair test and the break classes to
 * find how many bytes must stay with what precedes them. All functions are stateless, so a caller
 * scanning several pieces of text passes the last code point along itself.
 */
#include "Layout/FlowDocument/impl/LineBreakRules.h"

#include <algorithm>
#include <iterator>

#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowOutput/SpanScan.h"
#include "Layout/Util/PaginationSupport.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

struct CodeRange {
  UInt32 first, last;
};

// Sorted, disjoint ranges; a single code point is a range of one.
constexpr CodeRange kNoLineStart[] = {
    {0x0021, 0x0022}, {0x0025, 0x0025}, {0x0027, 0x0027}, {0x0029, 0x0029}, {0x002C, 0x002C},
    {0x002E, 0x002E}, {0x003A, 0x003B}, {0x003F, 0x003F}, {0x005D, 0x005D}, {0x007D, 0x007D},
    {0x00A2, 0x00A2}, {0x00B0, 0x00B0}, {0x00B7, 0x00B7}, {0x00BB, 0x00BB}, {0x2010, 0x2010},
    {0x2013, 0x2014}, {0x2020, 0x2022}, {0x203A, 0x203A}, {0x203C, 0x203C}, {0x2047, 0x2049},
    {0x2103, 0x2103}, {0x2236, 0x2236}, {0x3001, 0x3003}, {0x3005, 0x3006}, {0x3008, 0x300F},
    {0x3011, 0x3011}, {0x3015, 0x3015}, {0x3017, 0x3017}, {0x3019, 0x3019}, {0x301C, 0x301C},
    {0x301E, 0x301F}, {0x303B, 0x303B}, {0x3041, 0x3041}, {0x3043, 0x3043}, {0x3045, 0x3045},
    {0x3047, 0x3047}, {0x3049, 0x3049}, {0x3063, 0x3063}, {0x3083, 0x3083}, {0x3085, 0x3085},
    {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3096}, {0x30A0, 0x30A1}, {0x30A3, 0x30A3},
    {0x30A5, 0x30A5}, {0x30A7, 0x30A7}, {0x30A9, 0x30A9}, {0x30C3, 0x30C3}, {0x30E3, 0x30E3},
    {0x30E5, 0x30E5}, {0x30E7, 0x30E7}, {0x30EE, 0x30EE}, {0x30F5, 0x30F6}, {0x30FB, 0x30FE},
    {0x31F0, 0x31FF}, {0xFE30, 0xFE33}, {0xFE36, 0xFE36}, {0xFE38, 0xFE38}, {0xFE3A, 0xFE3A},
    {0xFE3C, 0xFE3C}, {0xFE3E, 0xFE3E}, {0xFE40, 0xFE40}, {0xFE42, 0xFE42}, {0xFE50, 0xFE58},
    {0xFE5A, 0xFE5A}, {0xFE5C, 0xFE5C}, {0xFF01, 0xFF02}, {0xFF05, 0xFF05}, {0xFF07, 0xFF07},
    {0xFF09, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF1F},
    {0xFF3D, 0xFF3D}, {0xFF5C, 0xFF5E}, {0xFF60, 0xFF60}, {0xFF64, 0xFF64},
};

// Some code points, such as 0x0022 and 0x00B7, are in both tables; next to a CJK character they
// allow a break on neither side.
constexpr CodeRange kNoLineEnd[] = {
    {0x0022, 0x0024}, {0x0027, 0x0028}, {0x005B, 0x005C}, {0x007B, 0x007B}, {0x00A3, 0x00A3},
    {0x00A5, 0x00A5}, {0x00AB, 0x00AB}, {0x00B7, 0x00B7}, {0x2035, 0x2035}, {0x3005, 0x3005},
    {0x3007, 0x300E}, {0x3010, 0x3010}, {0x3014, 0x3014}, {0x3016, 0x3016}, {0x3018, 0x3018},
    {0x301D, 0x301D}, {0xFE34, 0xFE35}, {0xFE37, 0xFE37}, {0xFE39, 0xFE39}, {0xFE3B, 0xFE3B},
    {0xFE3D, 0xFE3D}, {0xFE3F, 0xFE3F}, {0xFE41, 0xFE41}, {0xFE43, 0xFE43}, {0xFE4F, 0xFE4F},
    {0xFE59, 0xFE59}, {0xFE5B, 0xFE5B}, {0xFF04, 0xFF04}, {0xFF08, 0xFF08}, {0xFF0E, 0xFF0E},
    {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B}, {0xFF5F, 0xFF60}, {0xFFE1, 0xFFE1}, {0xFFE5, 0xFFE6},
};

constexpr CodeRange kCjkRanges[] = {
    {0x3000, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFF00, 0xFF0F}, {0xFF1A, 0xFF1F}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF60},
};

// Finds the first range whose end is not below c, then checks that it starts at or before c. In
// kNoLineEnd, 0x0026 lands on {0x0027, 0x0028} and is rejected by its start. The search relies on
// the tables staying sorted and disjoint.
template <size_t N>
bool InRanges(const CodeRange (&table)[N], UInt32 c) noexcept {
  const CodeRange* end = table + N;
  const CodeRange* it =
      std::lower_bound(table, end, c, [](const CodeRange& r, UInt32 v) { return r.last < v; });
  return it != end && it->first <= c;
}

bool IsWordClass(UInt32 cls) noexcept { return cls == kSpanWord || cls == kSpanCjkOpening || cls == kSpanCjkMiddle; }

}  // namespace

// The ideographic ranges first, then the halfwidth forms and extension
// planes of the shared wide-character tail.
bool IsCJKCharacter(UInt32 c) noexcept { return InRanges(kCjkRanges, c) || IsWideCharTail(c); }
bool CanStartLine(UInt32 c) noexcept { return !InRanges(kNoLineStart, c); }
bool CanEndLine(UInt32 c) noexcept { return !InRanges(kNoLineEnd, c); }

// At least one side must be CJK, so two Latin letters always answer false here. Between 0x4E00 and
// 0x3001 the answer is false because 0x3001 cannot start a line; in the opposite order it is true.
bool IsBreakAllowedBetween(UInt32 a, UInt32 b) noexcept {
  if (!IsCJKCharacter(a) && !IsCJKCharacter(b)) return false;
  return CanStartLine(b) && CanEndLine(a);
}

ClassifiedSpan ClassifySpan(StringRef text, bool hyphens_are_letters, bool cjk_punctuation) {
  ClassifiedSpan out;
  // Empty text answers the default span, without asking NextSpan for one.
  if (text.size() == 0) return out;
  const SpanEntry e = NextSpan(text, hyphens_are_letters, cjk_punctuation);
  out.length = e.length;
  out.kind = e.break_class;
  out.direction = e.direction_class;
  return out;
}

// The prefix ends at the first signal code other than 1, permitted CJK break, character outside
// the word classes, or character of direction class 1. The character that stops the scan is not
// counted in the length.
UnbreakablePrefix ScanUnbreakablePrefix(StringRef text, UInt32 last_code_point, bool hyphens_are_letters,
                                        bool cjk_punctuation) {
  UnbreakablePrefix out;
  out.last_code_point = last_code_point;
  const char* p = text.Data();
  const UInt32 n = text.size();
  UInt32 at = 0;
  UInt32 previous = last_code_point;
  while (at < n) {
    if (GetTextSignal(text.SubStr(static_cast<Int32>(at))).code != 1) break;
    UInt32 width = 0;
    const UInt32 c = DecodeUtf8(p + at, n - at, width);
    // A previous of 0 means nothing precedes; without that check a leading 0x4E00 would report a
    // break before itself. This test comes before the class tests, so cjk_break is set even when
    // the character would have ended the prefix anyway.
    if (previous != 0 && IsBreakAllowedBetween(previous, c)) {
      out.cjk_break = true;
      break;
    }
    if (!IsWordClass(LineBreakClass(c, hyphens_are_letters, cjk_punctuation))) break;
    if (ICU::GetCharDirectionClass(c) == 1) break;
    at += width;
    previous = c;
  }
  out.length = at;
  // With a length of 0 this is still the value passed in, so it can be handed on to the scan of
  // the next piece.
  out.last_code_point = previous;
  return out;
}

}  // namespace Layout
}  // namespace zel
