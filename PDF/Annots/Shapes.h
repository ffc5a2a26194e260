// Squares and circles: one closed path, filled with the interior colour
// and stroked with the colour and border; a square may be cloudy or have
// rounded corners.
#pragma once

#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class Square : public Markup {
 public:
  using Markup::Markup;
  // A new square in `doc`, starting with C [1 0 0].
  static Square Create(SDF::SDFDoc& doc, const Common::Rect& rect);
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Circle : public Markup {
 public:
  using Markup::Markup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

// The style of a filled and stroked shape: width and dash of the border,
// fill from IC, stroke from C when wider than 1/8192, the opacities.
ShapeStyle ShapeStyleOf(const Markup& annot, const BorderStyle& bs, bool width_threshold);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
