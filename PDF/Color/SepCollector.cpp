#include "PDF/Color/SepCollector.h"

#include <cstring>

#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Color {

void SepCollector::VisitArray(SDF::Array& obj) {
  if (obj.Size() != 4) return;
  SDF::Obj* family = obj.GetAt(0);
  SDF::Obj* name = obj.GetAt(1);
  if (!family || !family->IsName() || std::strcmp(family->GetName(), "Separation") != 0) return;
  if (!name || !name->IsName()) return;
  // The object's own entry, so users refer to it rather than copy it.
  SDF::Obj* entry = obj.GetOwnerIndirect();
  SDF::Obj*& slot = m_seps[name->GetName()];
  if (!slot) slot = entry ? entry : &obj;
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
