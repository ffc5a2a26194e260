// The interactive form's field tree: finding the form, finding a field by
// its dotted name, creating fields with their missing intermediate nodes,
// splitting a merged field/widget, removing fields and widgets, and writing
// pending XFA values into the fields. Every walk over Kids or Parent keeps a
// visited set and a depth cap, so cyclic or absurdly deep trees end.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/UString.h"
#include "PDF/Field.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// Deepest Kids nesting searched or walked.
inline constexpr UInt32 kMaxFieldTreeDepth = 1000;

// The catalog's AcroForm dictionary, or null.
SDF::Obj* GetAcroFormOf(SDF::SDFDoc& doc);
// The same, only once the document is complete.
SDF::Obj* GetAcroFormIfComplete(SDF::SDFDoc& doc);
SDF::Obj* GetStructTreeRoot(SDF::SDFDoc& doc);

// The deepest node whose qualified name is a whole-component prefix of
// `name`; `rest` gets the unmatched remainder. Null when nothing matches.
SDF::Obj* FindFieldName(SDF::SDFDoc& doc, const UString& name, UString& rest);
// The first node below `node` (itself included) whose T is `part`.
SDF::Obj* FindChildByPartialName(SDF::Obj* node, const UString& part);
bool IsTerminalFieldNode(SDF::Obj* node);
// Creates the nodes of a dotted name under a field or the Fields array.
SDF::Obj* CreateFieldNodes(SDF::SDFDoc& doc, SDF::Obj* container, const UString& name, Int32 type);
// Turns a merged field/widget into a field whose only kid is the widget.
SDF::Obj* SplitFieldFromWidget(SDF::SDFDoc& doc, SDF::Obj* node, SDF::Obj* container);
Field InteractiveFieldCreate(SDF::SDFDoc& doc, const UString& name, Int32 type, bool& reused);
void RemoveAcroformReferences(const Field& field);
void RemoveWidgetFromFieldTree(SDF::SDFDoc& doc, SDF::Obj* annot);

// The first leaf whose full name is `name`, or null.
SDF::Obj* FindFieldLeafByFullName(SDF::SDFDoc& doc, const UString& name);
// Writes the document's pending XFA values into their fields.
void ApplyXFAValues(SDF::SDFDoc& doc);

}  // namespace PDF
}  // namespace zel
