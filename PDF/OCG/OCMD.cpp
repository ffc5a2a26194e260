/*
 * Turns the /P name of a membership dictionary into the policy by which
 * Context::EvaluateMembership weighs its groups.
 */
#include "PDF/OCG/OCMD.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace OCG {

Int32 OCMD::GetVisibilityPolicy(SDF::Obj* ocmd) {
  SDF::Obj* p = ocmd ? ocmd->FindObj("P") : nullptr;
  // A null dictionary ends here too; under AnyOn one registered group that is on makes the content
  // visible.
  if (!p || !p->IsName()) return e_AnyOn;
  const char* name = p->GetName();
  if (std::strcmp(name, "AnyOn") == 0) return e_AnyOn;
  if (std::strcmp(name, "AnyOff") == 0) return e_AnyOff;
  if (std::strcmp(name, "AllOn") == 0) return e_AllOn;
  if (std::strcmp(name, "AllOff") == 0) return e_AllOff;
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetVisibilityPolicy", "Unknown Policy");
  return e_AnyOn;
}

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
