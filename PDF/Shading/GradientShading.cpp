/*
 * Answers each query about the shading from its dictionary at the time of the call, filling in the
 * defaults for absent keys, while the colour functions are wrapped once at construction and serve
 * GetColor.
 */
#include "PDF/Shading/GradientShading.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

GradientShading::GradientShading(SDF::Obj* obj)
    : ShadingImpl(obj), m_functions(obj->Get("Function")->second) {}

double GradientShading::NumberAt(const char* key, UInt32 i, double fallback) const {
  SDF::Obj* a = m_obj->FindObj(key);
  if (!a) return fallback;
  // Only a missing key gets the fallback; an array that is present but short is an error. Domain
  // [0 2] gives 2 for entry 1, no Domain gives 1.
  ZEL_VERIFY(a->IsArray() && a->Size() > i, "%s array of the shading is too short", key);
  return a->GetAt(i)->GetNumber();
}

double GradientShading::GetParamStart() const { return NumberAt("Domain", 0, 0); }
double GradientShading::GetParamEnd() const { return NumberAt("Domain", 1, 1); }

bool GradientShading::IsExtendStart() const {
  SDF::Obj* e = m_obj->FindObj("Extend");
  if (!e) return false;
  ZEL_VERIFY(e->IsArray() && e->Size() >= 1, "Extend array of the shading is too short");
  return e->GetAt(0)->GetBool();
}

bool GradientShading::IsExtendEnd() const {
  SDF::Obj* e = m_obj->FindObj("Extend");
  if (!e) return false;
  ZEL_VERIFY(e->IsArray() && e->Size() >= 2, "Extend array of the shading is too short");
  return e->GetAt(1)->GetBool();
}

ColorPt GradientShading::GetColor(double t) const {
  ColorPt color;
  m_functions.Eval(&t, 1, color);
  return color;
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
