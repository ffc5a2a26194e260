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
  // A, else Dest, else null.
  SDF::Obj* GetAction() const;
  // A dictionary goes to A (Dest removed), anything else to Dest (A removed).
  void SetAction(SDF::Obj* action);
  // QuadPoints length / 8 for an array; 1 without one.
  Int32 GetQuadPointCount() const;
  // Quad i as stored; without an array of at least 8 numbers, the
  // rectangle less half the border width. "index out of bounds." past it.
  Quad GetQuadPoint(Int32 index) const;
  // Writes quad i as given, padding QuadPoints with zeros; Rect stays.
  void SetQuadPoint(Int32 index, const Quad& q);
  // The quads follow the rectangle.
  void ChangeRectImpl(const Common::Rect& r) override;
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
