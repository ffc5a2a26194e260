/*
 * Cuts one attribute value out of a longer text, parses it as CSS declarations and copies those it
 * finds into the caller's variables.
 */
#include "PDF/Image/AnnotStyleText.h"

#include <stdexcept>

#include "Common/CSSText.h"
#include "Common/StringRef.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

void ParseAnnotStyleText(const std::string& text, UInt32 start, std::string& font_family, double& font_size,
                         ColorPt& colour, ColorSpace& colour_space, double& line_height) {
  if (start > text.size()) throw std::out_of_range("basic_string::substr");
  const size_t quote = text.find('"', start);
  // Without a closing quote npos itself is passed on, which makes substr run to the end of the
  // text.
  const std::string value = text.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
  const CssDeclarations declarations = ParseCssDeclarations(StringRef(value));
  // Looked up in this order whatever the order written: a "normal" line
  // height takes the new font size.
  if (const std::string* size = declarations.Find("font-size")) font_size = ParsePointLength(StringRef(*size));
  if (const std::string* family = declarations.Find("font-family")) font_family = *family;
  if (declarations.Find("color")) {
    const CssColor css = GetCssColor(declarations);
    // Colour and space change together, so an unreadable colour leaves the caller's old pair
    // matched.
    if (css.valid) {
      colour = ColorPt(css.color[0], css.color[1], css.color[2]);
      colour_space = ColorSpace::CreateDeviceRGB();
    }
  }
  // With an incoming size of 10, "line-height:normal;font-size:12pt" gives 12, not 10.
  if (const std::string* height = declarations.Find("line-height"))
    line_height = *height == "normal" ? font_size : std::stod(*height);
}

}  // namespace PDF
}  // namespace zel
