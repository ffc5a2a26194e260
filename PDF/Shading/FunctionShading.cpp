/*
 * Evaluates a shading whose colour depends on a point, with functions bound once at construction,
 * while the domain and matrix are read from the dictionary on each call.
 */
#include "PDF/Shading/FunctionShading.h"

#include "Common/Exception.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

FunctionShading::FunctionShading(SDF::Obj* obj) : ShadingImpl(obj), m_functions(obj->Get("Function")->second) {}

void FunctionShading::GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const {
  SDF::Obj* d = m_obj->FindObj("Domain");
  if (!d) {
    // Without a Domain the unit square applies.
    xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    return;
  }
  ZEL_VERIFY(d->IsArray() && d->Size() >= 4, "Domain of a function-based shading must hold four numbers");
  // Stored as pairs per axis: [0 2 0 1] means x from 0 to 2 and y from 0 to 1.
  xmin = d->GetAt(0)->GetNumber();
  xmax = d->GetAt(1)->GetNumber();
  ymin = d->GetAt(2)->GetNumber();
  ymax = d->GetAt(3)->GetNumber();
}

Common::Matrix2D FunctionShading::GetMatrix() const { return SDF::ReadMatrixEntry(m_obj); }

ColorPt FunctionShading::GetColor(double x, double y) const {
  const double in[2] = {x, y};
  ColorPt color;
  m_functions.Eval(in, 2, color);
  return color;
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
