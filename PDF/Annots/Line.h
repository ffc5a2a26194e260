// Line annotations: the segment between the two points of L, its leader
// lines (LL, LLE, LLO) and its line endings (LE).
#pragma once

#include <string>

#include "Common/ColorPt.h"
#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

// The caption's text style: "Helv" 9 pt in black gray, lines as high as
// the size, unless the rich text says otherwise.
struct CaptionStyle {
  std::string font_name = "Helv";
  double font_size = 9;
  ColorPt color = ColorPt(0);
  Int32 color_components = 1;  // 3 once a colour is given
  double line_height = 9;
};

// The caption style of RC: the style attribute before the first "<p", then
// the first one at or after it.
CaptionStyle CaptionStyleOf(const std::string& rich_text);

class Line : public Markup {
 public:
  using Markup::Markup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
  // (L[0], L[1]); (-1, -1) without two entries.
  Common::Point GetStartPoint() const;
  // Writes L[0], L[1] (L becomes [x y 0 0] when too short) and grows Rect.
  void SetStartPoint(const Common::Point& p);
  // (L[2], L[3]), or (L[2], 0) for three entries; throws for fewer.
  Common::Point GetEndPoint() const;
  // Writes L[2], L[3] (L[0], L[1] kept when present) and grows Rect.
  void SetEndPoint(const Common::Point& p);
  Int32 GetStartStyle() const;
  Int32 GetEndStyle() const;
  double GetLeaderLineLength() const;
  double GetLeaderLineExtensionLength() const;
  double GetLeaderLineOffset() const;
  bool GetShowCaption() const;
  // 1 for CP /Top, else 0 (inline).
  Int32 GetCaptionPosition() const;
  double GetTextHOffset() const;
  double GetTextVOffset() const;
  // The end points follow the rectangle.
  void ChangeRectImpl(const Common::Rect& r) override;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
