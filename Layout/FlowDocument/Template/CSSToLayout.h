// Inline CSS of the template readers: a fixed subset of declarations
// applied in order to a text style and a list level, and the colour and
// length values that the other template readers read. No style sheets,
// selectors, url() or imports: a declaration list is all there is.
//
// Every failure throws TemplateException ("Template error: ..."); the
// declarations applied before a failing one stay applied.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iTextStyle;

// The list-level face the CSS reader needs: the level's marker style (the
// whole declaration list is applied to it first) and its numbering or
// bullet from a "list-style" value.
class iCSSListLevel {
 public:
  virtual ~iCSSListLevel() = default;
  virtual iTextStyle* MarkerTextStyle() = 0;
  virtual void ApplyListStyle(const StringRef& value) = 0;
};

// The largest length in points whose 1/40 pt value fits a signed 32-bit
// integer; lengths read here are clamped to +/- this.
inline constexpr double kMaxCssPoints = 2147483647.0 / 40.0;

// Splits the next word off `rest`: the word runs to the first of space,
// tab, LF, CR or FF (a rest that starts with one gives an empty word); rest
// then loses the word and every separator that follows it.
StringRef ReadCSSWord(StringRef& rest);
inline StringRef NextWord(StringRef& rest) { return ReadCSSWord(rest); }

// Trims the five white-space bytes at both ends and lower-cases A to Z
// into `out`.
StringRef NormalizeCSS(const StringRef& text, std::string& out);

// "#rgb", "#rrggbb", "rgb(r,g,b)", "rgba(r,g,b,a)" or a colour name (an
// unknown name, or another functional form, gives opaque black). The text
// must already be normalised.
UInt32 ReadCSSColor(const StringRef& text);

// A length in points: a number and a unit among pt, pc, px, in, mm, cm, em
// and rem (no unit: `default_unit`). em uses the style's font size, rem the
// root style's (0 without them). Not-a-number and infinite values are
// refused; the result is clamped to +/- kMaxCssPoints.
double ReadCSSLength(const StringRef& text, const iTextStyle* style, const iTextStyle* root_style,
                     const StringRef& default_unit);

// Applies "font-size", "font-family", "font-style", "font-weight",
// "text-decoration", "background-color", "color" to `style` and
// "list-style", "list-style-type" to `level` (each only when given);
// other names are ignored.
void ApplyCSS(const StringRef& declarations, iTextStyle* style, iCSSListLevel* level,
              const iTextStyle* root_style);

// The underline kind of a "text-decoration" style word (2 for any word
// not among solid, double, dotted, dashed, wavy).
Int32 ReadUnderlineStyleKeyword(const StringRef& word);

}  // namespace Layout
}  // namespace zel
