// Text markups over their QuadPoints: a highlight fills rounded boxes in
// Multiply mode, underline and strike-out stroke one line per quad, a
// squiggly strokes a wave under each quad.
#pragma once

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class TextMarkup : public Markup {
 public:
  using Markup::Markup;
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
// get longer.
constexpr UInt32 kMaxSquigglyHalfWaves = 100000;

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
