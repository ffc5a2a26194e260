/*
 * Turns CSS-like declarations into calls on style objects. ApplyStyleString parses a string and
 * hands each name and value to ApplyDeclaration, which writes font and colour properties to the
 * given text style but sends alignment and line height to the target's paragraph style, and
 * vertical placement to the target itself. Numbers and font names pass through ReadPositivePoints
 * and ApplyFontName. No state is kept between calls, so the order of the declarations alone
 * decides which setting wins.
 */
#include "Layout/FlowDocument/RC/RCStyleDeclarations.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Common/CSSText.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"

namespace zel {
namespace Layout {

namespace {

// A substring test, so "bolder" counts as "bold".
bool Has(const StringRef& value, const char* word) { return value.Contains(StringRef(word)); }

}  // namespace

bool ReadPositivePoints(const StringRef& value, double& points) {
  // A bounded, terminated copy: strtod must not run past the view.
  const std::string copy = value.SubStr(0, 64).ToStdString();
  const char* start = copy.c_str();
  char* end = nullptr;
  // strtod sets errno only on failure, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const double v = std::strtod(start, &end);
  // strtod also accepts "inf" and "nan", hence the finite test. On false, points keeps its old
  // value.
  if (end == start || errno == ERANGE || !std::isfinite(v) || !(v > 0)) return false;
  // Whatever follows the number is ignored: "12pt" and "12px" both give 12.
  points = v > kMaxRichTextPoints ? kMaxRichTextPoints : v;
  return true;
}

void ApplyFontName(iTextStyle& style, const StringRef& name) {
  StringRef face = name;
  // The last dash counts, so "Times-New-Bold" keeps "Times-New" as its face.
  const Int32 dash = name.FindLastChar('-');
  if (dash >= 0) {
    StringRef suffix = name.SubStr(static_cast<UInt32>(dash) + 1);
    if (suffix.StartsWith(StringRef("Bold"))) {
      style.SetBold(true);
      // Dropping "Bold" lets "BoldItalic" reach the italic test below as "Italic".
      suffix = suffix.SubStr(4);
    }
    if (suffix == StringRef("Italic") || suffix == StringRef("Oblique")) {
      style.SetItalic(true);
      suffix = StringRef();
    }
    // The suffix is cut off only when fully understood. "Arial-Black" keeps its whole name;
    // "X-Boldface" does too, though bold has been set by then.
    if (suffix.empty()) face = name.SubStr(0, static_cast<UInt32>(dash));
  }
  style.SetFontFace(face);
}

void ApplyDeclaration(iRichTextStyleTarget& target, iTextStyle& style, const StringRef& name,
                      const StringRef& value) {
  try {
    if (name == StringRef("font-family")) {
      StringRef family = value;
      // One single quote is taken from each end, so that 'Courier-Bold' still splits into face and
      // bold.
      if (family.StartsWithChar('\'')) family = family.SubStr(1);
      if (!family.empty() && family[family.size() - 1] == '\'') family = family.SubStr(0, family.size() - 1);
      if (!family.empty()) ApplyFontName(style, family);
    } else if (name == StringRef("font-size")) {
      double points = 0;
      if (ReadPositivePoints(value, points)) style.SetFontSize(points);
    } else if (name == StringRef("color")) {
      std::string lower;
      const StringRef normal = NormalizeCSS(value, lower);
      if (normal.StartsWith("rgba")) {
        // Four arguments, the alpha read and checked but not used: the
        // reader's opacity is the colour's alpha.
        const UInt32 argb = ReadCSSColor(normal);
        // The alpha byte comes from the target and the low 24 bits from the value: alpha 127 with
        // pure red gives 0x7FFF0000.
        style.SetColor(TextColor{(UInt32{target.ColorAlpha()} << 24) | (argb & 0xFFFFFFu), false});
      } else {
        const CssColor c = ParseCssColor(value);
        if (c.valid)
          style.SetColor(TextColor{(UInt32{target.ColorAlpha()} << 24) | (c.packed & 0xFFFFFFu), false});
      }
    } else if (name == StringRef("text-align")) {
      // 0 stands for an unknown word, which leaves the alignment unchanged.
      Int32 alignment = 0;
      if (value == StringRef("left")) alignment = 1;
      else if (value == StringRef("center")) alignment = 3;
      else if (value == StringRef("right")) alignment = 2;
      else if (value == StringRef("justify")) alignment = 4;
      // Goes to the paragraph and not to style, so text-align on a span realigns its whole
      // paragraph.
      if (alignment != 0) target.ParagraphStyleForDeclarations().SetJustification(static_cast<UInt8>(alignment));
    } else if (name == StringRef("font-weight")) {
      // "normal" has to clear the flag, since the style may already be bold from a font name or a
      // default.
      if (Has(value, "bold")) style.SetBold(true);
      else if (Has(value, "normal")) style.SetBold(false);
    } else if (name == StringRef("font-style")) {
      if (Has(value, "italic")) style.SetItalic(true);
    } else if (name == StringRef("line-height")) {
      double points = 0;
      if (ReadPositivePoints(value, points)) {
        iParagraphStyle& paragraph = target.ParagraphStyleForDeclarations();
        paragraph.SetLineHeightExactly(points);
        // Clears a line-height multiple, so that only the exact height just set applies.
        paragraph.SetLineHeightMultiple(0);
      }
    } else if (name == StringRef("text-decoration")) {
      // Separate tests, as one value may ask for both lines: "underline line-through" sets each.
      if (Has(value, "underline") || Has(value, "word")) style.SetUnderlineStyle(2);
      if (Has(value, "line-through")) style.SetStrikethrough(true);
    } else if (name == StringRef("text-valign") || name == StringRef("text-vertical-align")) {
      // "top" is where text starts anyway, so it must not make the target build an alignment box.
      if (value != StringRef("top")) target.ApplyVerticalAlignment(value);
    } else if (name == StringRef("vertical-align")) {
      // Only the sign matters; the distance after it is not read.
      if (value.StartsWithChar('+')) style.SetSuperscript(true);
      else if (value.StartsWithChar('-')) style.SetSubscript(true);
    }
    // font-stretch, margin*, xfa-spacerun and unknown names: no effect.
  } catch (const Common::Exception&) {
    // One bad declaration never stops the others.
  }
}

// Names come in byte order, not in written order, so font-family precedes font-weight: with
// "font-weight:normal; font-family:Arial-Bold" the suffix sets bold first and the weight then
// clears it.
void ApplyStyleString(iRichTextStyleTarget& target, iTextStyle& style, const StringRef& style_string) {
  if (style_string.empty()) return;
  // Kept in a local because the loop passes views of its names and values.
  const CssDeclarations declarations = ParseCssDeclarations(style_string);
  for (const auto& [name, value] : declarations.GetProperties())
    ApplyDeclaration(target, style, StringRef(name), StringRef(value));
}

}  // namespace Layout
}  // namespace zel
