// The small routines between content elements and fonts: pen positions of
// the characters of a text element, text runs built from Unicode text for a
// font, whether a font can show a text, and the text-font step (Tf).
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Font.h"

namespace zel {
class UString;
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class ElementBuilder;
class ElementBuilderImpl;

// Fills `positions` (x then y per character, text space) and, for Type 0
// fonts, `code_lengths`; the pen starts at (start_x, start_y), moved back by
// the element's TJ adjustment, and is left after the last character in
// (pen_x, pen_y). Answers the total advance; `consumed` receives the byte
// count when given.
double ComputeTextPositions(Element& element, std::vector<double>& positions, std::vector<Int32>& code_lengths,
                            double& pen_x, double& pen_y, UInt32* consumed, double start_x, double start_y);

// A text run of `text` (its first `length` UTF-16 units; negative: all) in
// the builder's current text object. Simple fonts take one byte per unit:
// the low byte for ZapfDingbats, else the font's code for the unit (0 when
// it has none); composite fonts get the units encoded for them.
Element* CreateUnicodeTextRun(ElementBuilder& builder, const UString& text, const Font& font, Int32 length = -1);

// The font's code of one UTF-16 unit; false when the font has none.
using UnitCodeMap = std::function<bool(UInt16 unit, UInt32& code)>;

// True when every UTF-16 unit of `text` has a code in the font and, for a
// font with an embedded program, that code a glyph other than 0 (a font
// without program is drawn by its substitute). Codes come from `map` when
// given (a caller that knows a composite font's codes), else from the
// font's MapToCharcode, which composite fonts lack. An empty text is
// covered.
bool FontCoversText(const Font& font, const UString& text, const UnitCodeMap& map = {});

// The Tf step: sets the font of `font_dict` and `size` in the builder's
// graphics state, scaling a pending TJ adjustment so that its length stays.
bool SelectTextFont(ElementBuilderImpl& builder, SDF::Obj* font_dict, double size);

}  // namespace PDF
}  // namespace zel
