// Text markups over their QuadPoints: a highlight fills rounded boxes in
// Multiply mode, underline and strike-out stroke one line per quad, a
// squiggly strokes a wave under each quad.
#pragma once

#include <array>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class TextMarkup : public Markup {
 public:
  using Markup::Markup;
  using PointOrder = std::array<Int32, 4>;
  Int32 GetQuadPointCount() const;
  // Quad i in cyclic order; the rectangle's corners without QuadPoints.
  Quad GetQuadPoint(Int32 index) const;
  // (3, 2, 0, 1) when the first stored quad crosses (or there is none),
  // else (0, 1, 2, 3).
  PointOrder DetectQuadPointOrder() const;
  // Writes quad i in the document's point order and grows Rect to take in
  // the quad widened by 3 % of its height at both ends.
  void SetQuadPoint(Int32 index, const Quad& q, const PointOrder& order);
  // The quads follow the rectangle, keeping their stored point order.
  void ChangeRectImpl(const Common::Rect& r) override;
};

class Highlight : public TextMarkup {
 public:
  using TextMarkup::TextMarkup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Underline : public TextMarkup {
 public:
  using TextMarkup::TextMarkup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class StrikeOut : public TextMarkup {
 public:
  using TextMarkup::TextMarkup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Squiggly : public TextMarkup {
 public:
  using TextMarkup::TextMarkup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

// Most half waves one squiggly draws over all its quads; past it the waves
// get longer. Enough for a squiggle under some eighty full lines of body
// text at the usual wave length; an absurdly long or flat quad would
// otherwise write megabytes of curves that every comparison reads again.
constexpr UInt32 kMaxSquigglyHalfWaves = 20000;

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
