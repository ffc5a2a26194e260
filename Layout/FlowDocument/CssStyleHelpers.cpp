/*
 * Turns CSS text into calls on a text style and decorates list labels for tracked changes.
 * ApplyCssDeclarations parses the list once and looks up each supported property, so a property
 * that is absent leaves the style's setting alone. Both MarkRevisionLabelStyle overloads end in
 * one helper.
 */
#include "Layout/FlowDocument/CssStyleHelpers.h"

#include <cmath>
#include <string>

#include "Common/CSSColorNames.h"
#include "Common/CSSText.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/TextStyleBase.h"

namespace zel {
namespace Layout {

StringRef UnquoteCssValue(const StringRef& value) {
  if (value.empty()) return value;
  const char q = value.Data()[0];
  if (q != '\'' && q != '"') return value;
  // Given 'Times New Roman', serif the result is Times New Roman: whatever follows the closing
  // quote is dropped. An unquoted list comes back whole.
  const char* start = value.Data() + 1;
  const char* end = value.Data() + value.size();
  const char* p = start;
  while (p < end && *p != q) ++p;
  return StringRef(start, static_cast<UInt32>(p - start));
}

void ApplyCssFontStyle(iTextStyle& style, const StringRef& value) {
  style.SetItalic(value == StringRef("italic") || value == StringRef("oblique"));
}

void ApplyCssFontWeight(iTextStyle& style, const StringRef& value) { style.SetBold(value == StringRef("bold")); }

void ApplyCssDeclarations(iTextStyle& style, const StringRef& css) {
  const CssDeclarations decl = ParseCssDeclarations(css);
  if (const std::string* family = decl.Find("font-family")) {
    const StringRef face = UnquoteCssValue(StringRef(*family));
    if (!face.empty()) style.SetFontFace(face);
  }
  if (const std::string* v = decl.Find("font-style")) ApplyCssFontStyle(style, StringRef(*v));
  if (const std::string* v = decl.Find("font-weight")) ApplyCssFontWeight(style, StringRef(*v));
  if (const std::string* v = decl.Find("font-size")) {
    const double size = ParsePointLength(StringRef(*v));
    // NaN, infinite and negative sizes leave the old size; zero is accepted.
    if (std::isfinite(size) && size >= 0) style.SetFontSize(size);
  }
  if (const std::string* v = decl.Find("color")) {
    const CssColor c = ParseCssColor(StringRef(*v));
    // The colour name table is asked only when the value does not parse as a colour.
    style.SetColor(TextColor{c.valid ? c.packed : Common::LookupCSSColorName(StringRef(*v)), false});
  }
  if (const std::string* v = decl.Find("text-decoration")) {
    StringRef rest(*v);
    ApplyTextDecoration(style, rest);
  }
}

namespace {
// A null author_color means that no colour is known, which keeps a packed colour of 0 usable as a
// real one. Kind 0 changes nothing, even with a colour given.
void MarkRevision(UInt8 kind, const UInt32* author_color, iTextStyle& style) {
  if (kind == 0) return;
  if (author_color != nullptr) style.SetColor(TextColor{*author_color, false});
  if (kind == 1) {
    style.SetUnderlineStyle(2);
    if (author_color != nullptr) style.SetUnderlineColor(*author_color);
  } else {
    style.SetStrikethrough(true);
  }
}
}  // namespace

void MarkRevisionLabelStyle(UInt8 kind, UInt32 author_color, iTextStyle& style) {
  MarkRevision(kind, &author_color, style);
}

void MarkRevisionLabelStyle(UInt8 kind, const iAuthor* author, iTextStyle& style) {
  // The 0 is only a filler: without an author the helper gets a null pointer and does not read it.
  const UInt32 color = author != nullptr ? author->Color() : 0;
  MarkRevision(kind, author != nullptr ? &color : nullptr, style);
}

}  // namespace Layout
}  // namespace zel
