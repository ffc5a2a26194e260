// The driver above the appearance generators: picks the stream to write
// (the target, the current normal appearance, or a new one), handles
// annotations turned by an angle that is no multiple of 90, and lets the
// typed class draw. Also the factory of typed handles by subtype.
#pragma once

#include <memory>

#include "PDF/Annot.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {

class RefreshContext;

// The typed handle for the annotation's subtype (none when it has no
// Subtype name); a subtype without a class of its own gets a plain handle.
std::unique_ptr<Annot> CreateTypedAnnot(SDF::Obj* dict);
// The typed handle for a type number, bound to `dict`.
std::unique_ptr<Annot> CreateTypedAnnot(Annot::Type type, SDF::Obj* dict);

void RefreshAppearance(Annot& annot, RefreshContext& ctx, SDF::Obj* target = nullptr);
void RefreshAppearance(Annot& annot, SDF::Obj* target = nullptr);
void RefreshAppearanceForRendering(Annot& annot, bool active_only, SDF::Obj* target);

// Generates the appearance of an annotation into a new stream of `scratch`
// without touching the annotation's own document; the stream carries the
// box to place it on as AnnotBBox when that differs from Rect. None when
// the type draws nothing.
SDF::Obj* GenerateAppearanceInto(Annot& annot, SDF::SDFDoc& scratch);
// The box a generated stream is placed on: its AnnotBBox, else the
// annotation's rectangle.
Common::Rect PlacementBoxOf(const Annot& annot, SDF::Obj* generated);

}  // namespace PDF
}  // namespace zel
