// ShadingType 3: colour along the blend between two circles.
#pragma once

#include "PDF/Shading/GradientShading.h"

namespace zel {
namespace PDF {
namespace Shd {

class RadialShading : public GradientShading {
 public:
  explicit RadialShading(SDF::Obj* obj) : GradientShading(obj) {}
  Type GetType() const override { return e_radial_shading; }
  void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const override;
  using ShadingImpl::GetCoords;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
