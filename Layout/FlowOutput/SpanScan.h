// Cutting run text into spans that line building never breaks inside: a
// word, a run of spaces, a word with the one space after it, a run of
// hyphens, or a CJK punctuation mark. NextSpan measures one span from the
// front of a text and fits the span lists' measure (TextRunSpans.h).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/TextRunSpans.h"

namespace zel {
namespace Layout {

// Span classes.
enum SpanClass : UInt32 {
  kSpanSpaces = 0,
  kSpanWordAndSpace = 1,
  kSpanWord = 2,
  kSpanHyphens = 4,
  kSpanCjkOpening = 5,
  kSpanCjkMiddle = 6,
  kSpanWordWithCjkClose = 7,
};

// The break class of a code point: 0 space, 4 hyphen (unless hyphens do not
// break), 5 to 7 CJK punctuation when CJK rules apply, else 2.
UInt32 LineBreakClass(UInt32 c, bool no_hyphen_break, bool cjk) noexcept;

// One span from the front of `text` (which must not be empty): its length
// in bytes (at least 1), class and direction class (0 left-to-right, 1
// right-to-left, 2 neutral). Invalid UTF-8 reads as U+FFFD of one byte, so
// a scan always moves on.
SpanEntry NextSpan(StringRef text, bool no_hyphen_break, bool cjk);

// The span list of a whole text: spans scanned with NextSpan from its
// start, each starting where the one before ends.
std::vector<SpanEntry> BuildSpanList(StringRef text, bool no_hyphen_break, bool cjk);

// Decodes one character; invalid or cut sequences give U+FFFD and length 1.
UInt32 DecodeUtf8(const char* p, UInt32 available, UInt32& length) noexcept;

}  // namespace Layout
}  // namespace zel
