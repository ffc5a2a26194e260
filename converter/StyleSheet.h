// Font faces and style sheets: the definitions and style section at the top
// of each page, the document's shared style sheet with one font file per
// font, and the CSS names under which text refers to a PDF font.
#pragma once

#include <string>

namespace zel {
namespace PDF {
class Font;
}
namespace dravik {

class ConverterState;

struct CssFontNames {
  std::string family;  // the CSS family list
  std::string style;   // "", "italic" or "oblique"
  std::string weight;  // "" or "bold"
  std::string quoted;  // the family name between single quotes
};

// Names from the font's standard kind or its font name. Names taken from
// the document keep only letters, digits, blanks and underscores, so they
// are safe in CSS, in XML and in file names.
CssFontNames GetCSSFontNames(const PDF::Font& font);
// The same from a font name alone (a font that is none of the standard 14).
CssFontNames CssFontNamesFromName(const std::string& font_name);

std::string FontFaceRulePrefix(const std::string& name);
// The part of a font file's name taken from the font's CSS name: letters,
// digits and underscores only (a blank becomes '_', anything else goes),
// so a font name kept from the document, 'NimbusRomNo9L Medi', gives
// NimbusRomNo9L_Medi.
std::string FontFileStem(const std::string& css_name);

// The page's definitions and style section, into the emptied style buffer.
void WriteStyleSection(ConverterState& state);
// With fonts on and not embedded: the style sheet "<prefix>.css" and the
// font files beside it.
void WriteSharedFonts(ConverterState& state);

}  // namespace dravik
}  // namespace zel
