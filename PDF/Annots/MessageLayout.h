// A message laid out in a box at 16 points, left-aligned, 19.2 points
// apart, broken at words (or, in character mode, between characters) and
// put in display order for right-to-left text; one text element per line.
// Used for the notice shown on pages of XFA-only documents.
#pragma once

#include "Common/Rect.h"
#include "Common/UString.h"

namespace zel {
namespace PDF {

class ElementBuilder;
class ElementWriter;
class Font;

namespace Annots {

// Lays `text` out in `box`. `rest` receives what did not fit (empty when
// that is all blank). False only in word mode, when a word is wider than
// the box; nothing is written then. `write` off measures without writing.
bool LayoutTextInBox(const Common::Rect& box, const UString& text, const Font& font, ElementWriter* writer,
                     ElementBuilder& builder, bool utf16_runs, bool write, bool char_mode, UString& rest);

// One text run per line at `size`, lines 1.2 × size apart; the block is as
// wide as its widest line. `ink_top` (when given) gets the top of the
// first line's drawn glyphs.
Common::Rect MeasureTextLines(const Font& font, const UString& text, bool utf16_runs, double* ink_top, double size);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
