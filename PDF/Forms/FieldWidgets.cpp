/*
 * Collects a field's widgets by choosing which node's Kids to scan: the field's own, or the
 * parent's when the given node has no T.
 */
#include "PDF/Forms/FieldWidgets.h"

#include "PDF/Field.h"

#include "SDF/Obj.h"

namespace zel {
namespace PDF {

std::vector<SDF::Obj*> GetWidgets(SDF::Obj* field) {
  std::vector<SDF::Obj*> out;
  field = UsableResolved(field);
  if (!field) return out;
  SDF::Obj* kids_holder = field;
  if (UsableEntry(field, "T")) {
    if (UsableEntry(field, "Subtype")) out.push_back(field);
  } else {
    kids_holder = UsableEntry(field, "Parent");
    if (!kids_holder) return out;
  }
  SDF::Obj* kids = UsableEntry(kids_holder, "Kids");
  if (!kids || !kids->IsArray()) return out;
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    SDF::Obj* k = UsableResolved(kids->GetAt(i));
    // A kid with its own T is a subfield and not a widget.
    if (k && k->IsDict() && !UsableEntry(k, "T")) out.push_back(k);
  }
  return out;
}

}  // namespace PDF
}  // namespace zel
