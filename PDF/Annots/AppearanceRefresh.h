// The driver above the appearance generators: picks the stream to write
// (the target, the current normal appearance, or a new one), handles
// annotations turned by an angle that is no multiple of 90, and lets the
// typed class draw. Also the factory of typed handles by subtype.
#pragma once

#include <memory>
#include <vector>

#include "PDF/Annot.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {

class Element;
class Field;
class RefreshContext;
namespace Annots {
class AppearanceFrame;
struct ShapeStyle;
}  // namespace Annots

// The typed handle for the annotation's subtype (none when it has no
// Subtype name); a subtype without a class of its own gets a plain handle.
std::unique_ptr<Annot> CreateTypedAnnot(SDF::Obj* dict);
// The typed handle for a type number, bound to `dict`.
std::unique_ptr<Annot> CreateTypedAnnot(Annot::Type type, SDF::Obj* dict);

void RefreshAppearance(Annot& annot, RefreshContext& ctx, SDF::Obj* target = nullptr);
void RefreshAppearance(Annot& annot, SDF::Obj* target = nullptr);
void RefreshAppearanceForRendering(Annot& annot, bool active_only, SDF::Obj* target);

// The driver for a widget: the target is its current normal appearance
// (none for buttons, whose generator makes the state streams anew), and the
// widget is never turned by its own rotation.
void RefreshWidgetAppearance(Annot& widget, RefreshContext& ctx);

// The widgets of a field: the field's own dictionary when it is merged with
// its widget, then the Kids without a T entry; for a widget without T, the
// Kids of its parent. Empty for an invalid field or a missing Kids array.
std::vector<SDF::Obj*> GetWidgets(const Field& field);
// Refreshes every widget of a field that is no button; the appearances are
// rewritten, not erased first.
void RefreshFieldAppearance(const Field& field, RefreshContext& ctx);
void RefreshFieldAppearance(const Field& field);
// Erases the AP entry of every widget of the field.
void EraseWidgetAppearances(const Field& field);
// The position of the annotation among the field's widgets, by object
// number; -1 when it is none of them.
Int32 IndexOfWidget(const Field& field, const Annot& annot);

// The border rectangle of a generated appearance: rounded when the context
// asks for rounded corners and both corner radii of the border style are at
// least 0.1, else a plain rectangle. The element is made by the frame with
// the style given and is not yet written.
Element* AddBorderRectangle(const Common::Rect& r, const BorderStyle& bs, Annots::AppearanceFrame& frame,
                            const Annots::ShapeStyle& style, const RefreshContext& ctx);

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
