// CSS declarations as text-style settings, for the readers of styled text
// (rich-text spans, HTML style attributes), and the decoration of list
// labels whose paragraph mark is a tracked change.
#pragma once

#include "Common/StringRef.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

class iAuthor;

// The text between a leading apostrophe or quotation mark and the next one
// of the same kind (the whole rest without one); other values unchanged.
StringRef UnquoteCssValue(const StringRef& value);
// Italic for "italic" and "oblique" exactly, else not italic.
void ApplyCssFontStyle(iTextStyle& style, const StringRef& value);
// Bold for "bold" exactly, else not bold.
void ApplyCssFontWeight(iTextStyle& style, const StringRef& value);

// Applies a declaration list ("font-family:'Times New Roman'; color:red"):
// font-family, font-style, font-weight, font-size in points, color and
// text-decoration. An empty or all-quotes family keeps the old face;
// sizes that are not finite are ignored.
void ApplyCssDeclarations(iTextStyle& style, const StringRef& css);

// Kind 1 underlines in the author's colour, other non-zero kinds strike
// through; both draw the label in that colour.
void MarkRevisionLabelStyle(UInt8 kind, UInt32 author_color, iTextStyle& style);
// The same in the author's colour; without an author the label keeps its
// colour and is only underlined or struck through.
void MarkRevisionLabelStyle(UInt8 kind, const iAuthor* author, iTextStyle& style);

}  // namespace Layout
}  // namespace zel
