// ShadingType 2: colour along the line between two points.
#pragma once

#include "PDF/Shading/GradientShading.h"

namespace zel {
namespace PDF {
namespace Shd {

class AxialShading : public GradientShading {
 public:
  explicit AxialShading(SDF::Obj* obj) : GradientShading(obj) {}
  Type GetType() const override { return e_axial_shading; }
  void GetCoords(double& x0, double& y0, double& x1, double& y1) const override;
  using ShadingImpl::GetCoords;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
