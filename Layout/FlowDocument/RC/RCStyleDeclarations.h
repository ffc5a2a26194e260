// The style strings of annotation rich text (the default style and the
// "style" attributes of body, p and span elements): a small fixed set of
// declarations applied to a text style and a paragraph style, in the
// byte order of their names. Unknown names are accepted and ignored, and
// a declaration that fails is skipped without a report.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iParagraphStyle;
class iTextStyle;

// What the declarations reach of the reader that applies them.
class iRichTextStyleTarget {
 public:
  virtual ~iRichTextStyleTarget() = default;
  // The current paragraph's style, or the document's default paragraph
  // style while there is no paragraph.
  virtual iParagraphStyle& ParagraphStyleForDeclarations() = 0;
  // The alpha byte that every colour set by the reader carries.
  virtual UInt8 ColorAlpha() const = 0;
  // "text-valign" / "text-vertical-align" with a value other than "top".
  virtual void ApplyVerticalAlignment(const StringRef& value) = 0;
};

// Font sizes and line heights above this many points are clamped, so
// that their 1/40 pt value fits a signed 32-bit integer.
inline constexpr double kMaxRichTextPoints = 2147483647.0 / 40.0;

// "Helvetica-BoldOblique" sets face "Helvetica", bold and italic; a
// "-Bold" suffix sets bold, "-Italic" or "-Oblique" italic; other names
// are set whole.
void ApplyFontName(iTextStyle& style, const StringRef& name);

// One declaration; never lets a Common::Exception out.
void ApplyDeclaration(iRichTextStyleTarget& target, iTextStyle& style, const StringRef& name,
                      const StringRef& value);

// Every declaration of a style string in name order.
void ApplyStyleString(iRichTextStyleTarget& target, iTextStyle& style, const StringRef& style_string);

// A leading number as strtod reads it: true only when something was read,
// without range error, finite and above 0 (then clamped to
// kMaxRichTextPoints).
bool ReadPositivePoints(const StringRef& value, double& points);

}  // namespace Layout
}  // namespace zel
