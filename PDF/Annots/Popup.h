// The annotation types that draw nothing of their own: pop-ups (the window
// of a markup annotation's comment, linked to it by Parent), movies,
// screens and watermarks.
#pragma once

#include "PDF/Annot.h"

namespace zel {
namespace PDF {
namespace Annots {

// Puts `key` = the annotation dictionary `value`: a reference when it is
// (the value of) an indirect object, a copy otherwise.
void PutAnnotLink(SDF::Obj* dict, const char* key, SDF::Obj* value);

class Popup : public Annot {
 public:
  using Annot::Annot;
  // A handle on Parent; an invalid handle when there is none.
  Annot GetParent() const;
  // Puts Parent (a reference for an indirect dictionary); the parent's own
  // Popup entry stays as it is.
  void SetParent(const Annot& parent);
};

class Movie : public Annot {
 public:
  using Annot::Annot;
};

class Screen : public Annot {
 public:
  using Annot::Annot;
};

class Watermark : public Annot {
 public:
  using Annot::Annot;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
