// What axial and radial shadings share: the t range of "Domain", the
// "Extend" flags and the colour at t from the colour functions.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace zel {
namespace PDF {
namespace Shd {

class GradientShading : public ShadingImpl {
 public:
  explicit GradientShading(SDF::Obj* obj);

  double GetParamStart() const override;
  double GetParamEnd() const override;
  bool IsExtendStart() const override;
  bool IsExtendEnd() const override;
  // The functions evaluated at t as given (no clipping to Domain).
  ColorPt GetColor(double t) const override;
  using ShadingImpl::GetColor;

 protected:
  // Entry `i` of the array `key`, or `fallback` when the key is absent.
  double NumberAt(const char* key, UInt32 i, double fallback) const;

  ShadingFunctions m_functions;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
