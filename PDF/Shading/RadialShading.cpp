/*
 * Supplies the two circles of a radial shading, each as centre and radius, from its Coords array.
 */
#include "PDF/Shading/RadialShading.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

void RadialShading::GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const {
  SDF::Obj* c = m_obj->Get("Coords")->second;
  // Elements after the sixth are ignored; a shorter array or another object type throws before
  // anything is assigned.
  ZEL_VERIFY(c->IsArray() && c->Size() >= 6, "Coords of a radial shading must hold six numbers");
  x0 = c->GetAt(0)->GetNumber();
  y0 = c->GetAt(1)->GetNumber();
  r0 = c->GetAt(2)->GetNumber();
  x1 = c->GetAt(3)->GetNumber();
  y1 = c->GetAt(4)->GetNumber();
  r1 = c->GetAt(5)->GetNumber();
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
