// Links and carets: a link outlines its quads (or its rectangle) with its
// border; a caret draws the insertion mark, and a paragraph sign beside it
// when its symbol is "P".
#pragma once

#include <string>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class Link : public Markup {
 public:
  using Markup::Markup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Caret : public Markup {
 public:
  using Markup::Markup;
  // The Sy name; "None" when absent.
  std::string GetSymbol() const;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
