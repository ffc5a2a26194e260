/*
 * Reads and writes a pop-up's link to its parent annotation, with one helper choosing between a
 * reference and the dictionary itself.
 */
#include "PDF/Annots/Popup.h"

#include "Common/Exception.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

void PutAnnotLink(SDF::Obj* dict, const char* key, SDF::Obj* value) {
  // The owner stands in for the value only when it resolves to that same value; otherwise the
  // value itself is put.
  SDF::Obj* owner = value->GetOwnerIndirect();
  if (owner && owner->Resolve() == value) value = owner;
  SDF::Put(dict->Resolve(), SDF::Name(key), value);
}

Annot Popup::GetParent() const {
  Check("GetParent");
  SDF::Obj* parent = mp_obj->Resolve()->FindObj("Parent");
  return Annot(parent && !parent->IsFree() ? parent->Resolve() : nullptr);
}

void Popup::SetParent(const Annot& parent) {
  Check("SetParent");
  ZEL_VERIFY_AT(parent.GetSDFObj() != nullptr, __LINE__, "PDF/Annots/Popup", "SetParent", "Operation on invalid object");
  PutAnnotLink(mp_obj, "Parent", parent.GetSDFObj());
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
