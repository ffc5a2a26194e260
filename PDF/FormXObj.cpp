#include "PDF/FormXObj.h"

#include <cstring>

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

bool FormXObj::GetTransparencyGroup(bool& isolated, bool& knockout) const {
  SDF::Obj* g = mp_form ? mp_form->FindObj("Group") : nullptr;
  if (!g || !g->IsDict()) return false;
  SDF::Obj* s = g->FindObj("S");
  if (!s || !s->IsName() || std::strcmp(s->GetName(), "Transparency")) return false;
  if (SDF::Obj* i = g->FindObj("I"); i && i->IsBool()) isolated = i->GetBool();
  if (SDF::Obj* k = g->FindObj("K"); k && k->IsBool()) knockout = k->GetBool();
  return true;
}

}  // namespace PDF
}  // namespace zel
