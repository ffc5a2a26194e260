/*
 * Cuts UTF-8 text into consecutive spans by break class and writing direction. BuildSpanList calls
 * NextSpan on what remains of the text, and NextSpan decodes character by character, extending the
 * span until class or direction forces a cut. Offsets and lengths count bytes, not characters.
 */
#include "Layout/FlowOutput/SpanScan.h"

#include <algorithm>

#include "Common/AlignedBufferStorage.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/CjkPunctuation.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {
namespace {

// At most this many spans in one list.
constexpr std::size_t kMaxSpans = 0xFFFFF00;

}  // namespace

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF);
// anything else reads as U+FFFD and moves on by one byte.
UInt32 DecodeUtf8(const char* p, UInt32 n, UInt32& length) noexcept {
  // The length is 1 even for empty input, so callers must check that bytes remain before
  // advancing.
  length = 1;
  if (n == 0) return 0xFFFD;
  UInt32 c = 0;
  const std::size_t used = Common::DecodeUtf8(p, n, c, Common::Utf8Rule::e_strict);
  if (used == 0) return 0xFFFD;
  length = static_cast<UInt32>(used);
  return c;
}

UInt32 LineBreakClass(UInt32 c, bool no_hyphen_break, bool cjk) noexcept {
  if (c == 0x20 || c == 0x2002 || c == 0x2003 || c == 0xF020) return kSpanSpaces;
  // When hyphens do not break, they go on to the punctuation classifier like other characters.
  if ((c == 0x2D || c == 0x2014) && !no_hyphen_break) return kSpanHyphens;
  // The punctuation classes of Chinese and Japanese text are the span
  // classes of the same numbers.
  static_assert(UInt32{kBreakWord} == UInt32{kSpanWord} && UInt32{kBreakOpening} == UInt32{kSpanCjkOpening} &&
                UInt32{kBreakMiddle} == UInt32{kSpanCjkMiddle} && UInt32{kBreakClosing} == UInt32{kSpanWordWithCjkClose});
  return ClassifyCjkPunctuation(c, cjk ? 1 : 0);
}

SpanEntry NextSpan(StringRef text, bool no_hyphen, bool cjk) {
  SpanEntry span;
  const char* p = text.Data();
  const UInt32 n = text.size();
  if (n == 0) return span;
  UInt32 w = 0;
  const UInt32 c0 = DecodeUtf8(p, n, w);
  UInt32 dir = static_cast<UInt32>(ICU::GetCharDirectionClass(c0));
  UInt32 k = LineBreakClass(c0, no_hyphen, cjk);
  auto done = [&](UInt32 length, UInt32 cls) {
    span.length = length;
    span.break_class = cls;
    span.direction_class = dir;
    return span;
  };
  // Opening and middle marks stand alone and never take in what follows.
  if (k == kSpanCjkOpening || k == kSpanCjkMiddle) return done(w, k);
  UInt32 len = w, last = w;
  while (len < n) {
    UInt32 cw = 0;
    const UInt32 c = DecodeUtf8(p + len, n - len, cw);
    last = cw;
    const UInt32 f = LineBreakClass(c, no_hyphen, cjk);
    // A closing mark joins the span before it whatever its class, so it cannot start a line on its
    // own there.
    if (f == kSpanWordWithCjkClose) return done(len + cw, kSpanWordWithCjkClose);
    const UInt32 m = static_cast<UInt32>(ICU::GetCharDirectionClass(c));
    // A word that is not right-to-left takes one space. The new class equals no character's class,
    // so the next character ends the span unless it is a closing mark.
    if (dir != 1 && k == kSpanWord && f == kSpanSpaces) {
      if (dir == 2 && m != dir) dir = m;
      k = kSpanWordAndSpace;
      len += cw;
      continue;
    }
    if (k == f) {
      // Neutral characters join either direction, and a neutral span adopts the first definite
      // one; left-to-right meeting right-to-left cuts.
      if (m == dir || m == 2) {
        len += cw;
      } else if (dir == 2) {
        dir = m;
        len += cw;
      } else {
        return done(len, k);
      }
      continue;
    }
    // A hyphen stays with its word, so "well-known" gives "well-" and "known"; a dash of U+2014
    // starts its own span.
    if (k == kSpanWord && f == kSpanHyphens && c != 0x2014) len += cw;
    return done(len, k);
  }
  // A space ending the text is given back: "ab " yields "ab" and then " ", whereas "ab cd" yields
  // "ab " and "cd".
  if (k == kSpanWordAndSpace) {
    len -= last;
    k = kSpanWord;
  }
  return done(len, k);
}

std::vector<SpanEntry> BuildSpanList(StringRef text, bool no_hyphen_break, bool cjk) {
  std::vector<SpanEntry> spans;
  const char* p = text.Data();
  const UInt32 n = text.size();
  for (UInt32 at = 0; at < n;) {
    if (spans.size() >= kMaxSpans)
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "Common/AlignedBufferStorage", "GrowHeapArray",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    SpanEntry e = NextSpan(StringRef(p + at, n - at), no_hyphen_break, cjk);
    // A scan always moves on and never past the text.
    e.length = e.length == 0 ? 1 : std::min(e.length, n - at);
    // NextSpan sees only the remaining text, so the offset in the whole text is set here.
    e.offset = at;
    spans.push_back(e);
    at += e.length;
  }
  return spans;
}

}  // namespace Layout
}  // namespace zel
