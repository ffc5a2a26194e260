/*
 * Reads the two end points of the axis from the shading's Coords array on each call, keeping no
 * copy.
 */
#include "PDF/Shading/AxialShading.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

void AxialShading::GetCoords(double& x0, double& y0, double& x1, double& y1) const {
  SDF::Obj* c = m_obj->Get("Coords")->second;
  // Checked before the outputs are written; entries past the fourth are ignored.
  ZEL_VERIFY(c->IsArray() && c->Size() >= 4, "Coords of an axial shading must hold four numbers");
  x0 = c->GetAt(0)->GetNumber();
  y0 = c->GetAt(1)->GetNumber();
  x1 = c->GetAt(2)->GetNumber();
  y1 = c->GetAt(3)->GetNumber();
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
