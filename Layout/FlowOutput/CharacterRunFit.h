// Text written as characters rather than glyph identifiers (fonts whose
// codes are Unicode): each character gets a position adjustment, in
// thousandths of text space as the TJ operator takes them, so that the
// font's own widths land on the laid-out advances, and the whole run is
// scaled so that its natural width fills the laid-out width. Adjustments
// are rounded to whole thousandths with the remainder carried on, so the
// rounding never adds up along a line.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace PDF {

struct CharacterRunPlan {
  struct Char {
    UInt32 code = 0;
    // The TJ number written before the character (0: none).
    Int32 position_adjustment = 0;
  };
  std::vector<Char> chars;
  // Uniform scale of the text matrix (1: none).
  double scale = 1;
};

// `width(code)` answers the font's advance of a character in thousandths.
// Entries of code 0 are left out. A font size of 0 (or one that is not
// finite) gives no adjustments and no scale: there is nothing to fit.
template <typename WidthOf>
CharacterRunPlan PlanCharacterRun(const Layout::GlyphEntry* entries, UInt32 count, double font_size,
                                  double glyph_scale_x, Int32 letter_spacing, WidthOf&& width);

// Whether a code takes the difference between the laid-out advance and the
// font's width (spaces, controls and the typographic spaces and marks).
bool IsStretchableCode(UInt32 code) noexcept;

}  // namespace PDF
}  // namespace zel

#include "Layout/FlowOutput/CharacterRunFit.inl"
