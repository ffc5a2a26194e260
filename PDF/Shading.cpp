#include "PDF/Shading.h"

#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

Shading::Shading(SDF::Obj* shading) {
  if (!shading || shading->IsFree() || !(shading->IsDict() || shading->IsStream())) return;
  mp_obj = shading;
  if (SDF::Obj* cs = shading->FindObj("ColorSpace")) m_cs = ColorSpace(cs);
}

Int32 Shading::GetType() const {
  SDF::Obj* t = mp_obj ? mp_obj->FindObj("ShadingType") : nullptr;
  return t && t->IsNumber() ? SDF::SaturateToInt32(t->GetNumber()) : 0;
}

ColorSpace Shading::GetColorSpace() const { return m_cs; }

}  // namespace PDF
}  // namespace zel
