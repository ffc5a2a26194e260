// CSS declaration lists of style strings ("font: Helvetica 12pt;
// color:#FF0000"), the "font" shorthand, colours and point sizes.
//
// The grammar is the small one that annotation default styles and rich-text
// spans use; all text is bytes and names compare case-sensitively.
#pragma once

#include <map>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/StringRef.h"

namespace zel {

using CssPropertyMap = std::map<std::string, std::string>;

// The parsed form of one style string.
class CssDeclarations {
 public:
  CssDeclarations() = default;
  explicit CssDeclarations(const StringRef& text);

  const CssPropertyMap& GetProperties() const noexcept { return m_properties; }
  CssPropertyMap& GetProperties() noexcept { return m_properties; }
  // The value of `name`, or null when absent.
  const std::string* Find(const std::string& name) const;
  // The style text as it was given.
  const std::string& GetText() const noexcept { return m_text; }

 private:
  CssPropertyMap m_properties;
  std::string m_text;
};

// A colour read from a CSS text. `color` holds red, green and blue as
// value / 255 in slots 0 to 2; `packed` is alpha 255 and the low 8 bits of
// red, green and blue (bits 16-23, 8-15, 0-7), written only when valid.
struct CssColor {
  bool valid = false;
  ColorPt color;
  UInt32 packed = 0;
};

// Builds the property map of a style string; empty declarations are skipped.
CssDeclarations ParseCssDeclarations(const StringRef& text);

// Enters one declaration, expanding "font" into "font-size", "font-style",
// "font-weight" and "font-family"; a later value replaces an earlier one.
void AddCssDeclaration(CssPropertyMap& map, const StringRef& name, const StringRef& value);

// The colour of the "color" property; invalid and all zero when absent.
CssColor GetCssColor(const CssDeclarations& declarations);

// "#rrggbb" or "rgb(r, g, b)" with integer components; anything else is
// invalid.
CssColor ParseCssColor(const StringRef& text);

// The number before a "pt" suffix (0.0 when there is none), or -1.0 when the
// text does not end in "pt".
double ParsePointLength(const StringRef& text);

}  // namespace zel
