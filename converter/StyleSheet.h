// Font faces and style sheets: the definitions and style section at the top
// of each page, the document's shared style sheet with one font file per
// font, and the CSS names under which text refers to a PDF font.
#pragma once

#include <cstddef>
#include <string>

namespace zel {
namespace PDF {
class Font;
}
namespace Filters {
class FilterWriter;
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

// A `style` element whose rules go into CDATA sections of at most
// kMaxXmlValueBytes each (a longer rule gets a section of its own), so that
// XML readers with default limits take it; the text of the element, all
// sections together, is the rules as written. Begins the element; End
// closes it.
class StyleText {
 public:
  explicit StyleText(Filters::FilterWriter& writer);
  StyleText(const StyleText&) = delete;
  StyleText& operator=(const StyleText&) = delete;

  // Makes room for a rule of `bytes`, which the caller then writes.
  void Reserve(std::size_t bytes);
  void Rule(const std::string& rule);
  // The rules of the page's style classes. Class names and declarations
  // are the converter's own texts: the CDATA end marker cannot occur in them.
  void ClassRules(const ConverterState& state);
  void End();

 private:
  Filters::FilterWriter& m_writer;
  std::size_t m_section_bytes = 0;
};

// The page's definitions and style section, into the emptied style buffer.
void WriteStyleSection(ConverterState& state);
// With fonts on and not embedded: the style sheet "<prefix>.css" and the
// font files beside it.
void WriteSharedFonts(ConverterState& state);

}  // namespace dravik
}  // namespace zel
