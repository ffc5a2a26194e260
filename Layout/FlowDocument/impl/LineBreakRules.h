// Where lines may break: the East Asian rules (which characters may not
// begin or end a line, and the break opportunity between two characters),
// the span classifier that cuts run text into the units of line breaking,
// and the word continuation that looks into the runs after a word.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// Ideographs, kana, hangul, fullwidth forms and the wide planes.
bool IsCJKCharacter(UInt32 c) noexcept;
// False for closing marks, small kana and the punctuation that must not
// begin a line.
bool CanStartLine(UInt32 c) noexcept;
// False for opening marks and currency signs that must not end a line.
bool CanEndLine(UInt32 c) noexcept;
// A break between a and b: one of them is CJK, b may begin a line and a
// may end one.
bool IsBreakAllowedBetween(UInt32 a, UInt32 b) noexcept;

// Kinds of the spans line breaking works on.
enum TextSpanKind : UInt32 {
  eSpaceSpan = 0,
  eWordSpaceSpan = 1,
  eWordSpan = 2,
  eSplitSpan = 3,
  eHyphenSpan = 4,
  eOpeningPunctSpan = 5,
  eMiddlePunctSpan = 6,
  eClosingPunctSpan = 7,
};

struct ClassifiedSpan {
  UInt32 length = 0;     // bytes, at least 1 for a non-empty text
  UInt32 kind = eWordSpan;
  UInt32 direction = 2;  // 0 left-to-right, 1 right-to-left, 2 neutral
};

// The span that starts `text` (empty text: length 0). `hyphens_are_letters`
// makes hyphen-minus and em dash word characters; `cjk_punctuation` gives
// the CJK marks their own classes.
ClassifiedSpan ClassifySpan(StringRef text, bool hyphens_are_letters, bool cjk_punctuation);

struct UnbreakablePrefix {
  UInt32 length = 0;          // bytes at the front of the text that may not be broken
  bool cjk_break = false;     // stopped at a CJK break opportunity
  UInt32 last_code_point = 0; // the last character kept (the one given when none)
};

// The longest front of `text` that may not be broken after a character
// `last_code_point` (a word's continuation into the next piece): it stops
// at a text signal, at a CJK break opportunity after the previous
// character, at a character that is neither a word character nor CJK
// opening or middle punctuation, or at a right-to-left character.
UnbreakablePrefix ScanUnbreakablePrefix(StringRef text, UInt32 last_code_point, bool hyphens_are_letters,
                                        bool cjk_punctuation);

}  // namespace Layout
}  // namespace zel
