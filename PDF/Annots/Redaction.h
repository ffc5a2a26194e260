// Redactions: the normal appearance outlines the marked areas (quads or
// the rectangle); the overlay (RO, also the rollover and down appearance)
// fills them with IC and sets the overlay text, repeated when asked.
#pragma once

#include <string>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class Redaction : public Markup {
 public:
  using Markup::Markup;
  // QuadPoints length / 8 for an array; 1 without one.
  Int32 GetQuadPointCount() const;
  // Quad i in the order of the file; the rectangle's corners without an
  // array of at least 8 numbers. Throws "index out of bounds." past it.
  Quad GetQuadPoint(Int32 index) const;
  UString GetOverlayText() const;
  // The outline (into the target when one is given) or the overlay (a new
  // stream); the stream is returned without form entries.
  SDF::Obj* GenerateAppearance(RefreshContext& ctx, bool outline);
  void RefreshAppearanceImpl(RefreshContext& ctx) override;

  // The overlay text repeated (blank-separated, doubling) until it reaches
  // 2 · (4w / s) · (h / s) characters; a size of 0 or less counts as 12,
  // and the length is capped.
  static std::string RepeatText(const std::string& text, double width, double height, double size);
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
