// Writes the fonts that the text of the pages uses: an SVG `font` whose
// glyphs are keyed by exactly the characters the text writer wrote, or an
// OpenType font with CFF outlines in which each code's output character
// selects its glyph. Type 3 glyphs are converted content.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "converter/FontResource.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Font;
}
namespace dravik {

class ConverterState;

// How a Unicode text is written into the page and the font alike: with
// `hex_escapes` each character as XML text, otherwise as bare upper-case hex
// digits (two, four, six or eight, the fewest that hold it). Surrogate pairs
// count as one character; units that XML cannot hold are dropped.
std::string UnicodeTextForXml(const std::vector<UInt16>& units, bool hex_escapes);
// Appends a code point to a UTF-16 text.
void AppendCodePoint(std::vector<UInt16>& units, UInt32 cp);

// Writes the font of a font name entry through the state's writer, as an
// SVG font (with SVG fonts chosen, or for a Type 3 font) or as OpenType.
bool WriteFontData(ConverterState& state, SDF::Obj* font_object, const plomrik::FontNameEntry& entry);

// One `glyph` element from the outline held in the state's glyph vectors.
void ProcessGlyph(ConverterState& state, PDF::Font& font, UInt32 code, const std::vector<UInt16>& text,
                  double width_scale);

// One `glyph` element whose content is a Type 3 glyph procedure.
void WriteType3Glyph(ConverterState& state, PDF::Font& font, SDF::Obj* resources, SDF::Obj* glyph_stream,
                     UInt32 code, const std::vector<UInt16>& text);

// Type 3 glyphs may draw text in Type 3 fonts: deeper nesting is left out.
inline constexpr Int32 kMaxType3Depth = 8;

}  // namespace dravik
}  // namespace zel
