// ShadingType 1: colour as a function of a point of the domain.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace zel {
namespace PDF {
namespace Shd {

class FunctionShading : public ShadingImpl {
 public:
  explicit FunctionShading(SDF::Obj* obj);
  Type GetType() const override { return e_function_shading; }
  void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const override;
  Common::Matrix2D GetMatrix() const override;
  ColorPt GetColor(double x, double y) const override;
  using ShadingImpl::GetColor;
  const ShadingFunctions& GetFunctions() const noexcept { return m_functions; }

 private:
  ShadingFunctions m_functions;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
