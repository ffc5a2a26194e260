// Type 3 functions: one input split into k subdomains by Bounds, each
// mapped through Encode onto one of k sub-functions.
#pragma once

#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"

namespace zel {
namespace PDF {
namespace Funct {

class Stitching : public FunctionImpl {
 public:
  explicit Stitching(SDF::Obj* obj);
  ~Stitching() override;
  Type GetType() const override { return e_stitching; }
  void Eval(const double* in, double* out) const override;

  // The subdomain an input (already clipped to Domain) falls in.
  UInt32 FindSubdomain(double x) const noexcept;
  const std::vector<Function>& GetSubFunctions() const noexcept { return m_sub_functions; }
  const std::vector<double>& GetBounds() const noexcept { return m_bounds; }
  const std::vector<double>& GetEncode() const noexcept { return m_encode; }

 private:
  std::vector<Function> m_sub_functions;
  std::vector<double> m_bounds;  // Domain min, the Bounds, Domain max
  std::vector<double> m_encode;
  // Output count of the sub-functions; may differ from the Range's count.
  Int32 m_sub_output_sz = 0;
};

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
