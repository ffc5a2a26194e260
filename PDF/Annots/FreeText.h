// Free text: its formatting reconciled from DA, DS, TextColor and
// LineColor, its intent and callout line, and its appearance: the box
// (border, fill or cloud), the callout with its ending, and the text set
// from the top of the box through the plain-text layout.
#pragma once

#include <string>

#include "Common/ColorPt.h"
#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class FreeText : public Markup {
 public:
  enum Intent : Int32 { e_FreeText = 0, e_FreeTextCallout, e_FreeTextTypeWriter, e_Unknown };
  static constexpr const char* kDefaultDA = " 1 0 0 RG 0 0 1 rg /Helv 12 Tf ";
  using Markup::Markup;

  // DA as text; the default string above when absent.
  std::string GetDefaultAppearance() const;
  Intent GetIntentName() const;
  void SetIntentName(Int32 intent);
  // CL: start, knee and end (end = knee for four numbers); false and the
  // points untouched without an array of at least four entries.
  bool GetCalloutLinePoints(Common::Point& start, Common::Point& knee, Common::Point& end) const;
  void SetCalloutLinePoints(const Common::Point& start, const Common::Point& knee, const Common::Point& end);
  // TextColor, else the DS color, else the DA fill (black without DA); a
  // DA that cannot be read leaves count 0.
  void GetTextColor(ColorPt& color, Int32& count) const;
  // LineColor, else the DA fill.
  void GetLineColor(ColorPt& color, Int32& count) const;
  // DS font-size (in pt) against the DA size; 12 when neither gives one.
  double GetFontSize() const;
  std::string GetFontName() const;
  // DS, else a style made from DA ("font: %s %.2fpt; color: %s"), stored.
  std::string GetOrGenerateDefaultStyle();

  void RefreshAppearanceImpl(RefreshContext& ctx) override;
  // RD and the callout line follow the rectangle.
  void ChangeRectImpl(const Common::Rect& r) override;

  // Lines of a JSON array of strings joined with LF; false when the text
  // is no such array.
  static bool ContentsFromWrappedLines(const std::string& json, UString& out);

 private:
  struct DAReading;
  // The DA colour as GetDAColor gives it, from the reading below when one is kept.
  void DAColor(ColorPt& color, Int32& count) const;

  // While an appearance is made: what one reading of DA (a string the
  // lexer accepted) gave, so that the getters it calls do not read the
  // string again; null otherwise.
  mutable const DAReading* mp_da_reading = nullptr;
};

// The value of one declaration of a CSS declaration list ("a: b; c: d"),
// lower-cased name; empty when absent.
std::string CssDeclaration(const std::string& css, const char* name);
// "#rrggbb", "#rgb" or "rgb(r, g, b)" as RGB in 0..1; false otherwise.
bool ParseCssColor(const std::string& text, ColorPt& rgb);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
