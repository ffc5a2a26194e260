// The difference copy of text styles: the text properties in which a
// source style departs from a reference style, set on a target style.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class iTextStyle;

// Visits the text properties in a fixed order (face, the flags, colour,
// spacing, scaling, kerning, the four ligature flags together, vertical
// adjustment, size, underline, border, background, subscript and
// superscript together, class, locale, alternatives, direction, stroke,
// precise ascender and descender) and calls the target's setter with the
// source's value wherever it differs from the reference's. Reals that are
// not numbers always count as different; colours that are both automatic
// never do; an empty source face is never copied. The target may be the
// reference. Answers the number of
// properties set (a group set together counts once).
UInt32 CopyTextStyleDifferences(iTextStyle& target, const iTextStyle& reference, const iTextStyle& source);

}  // namespace Layout
}  // namespace zel
