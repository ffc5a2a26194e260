// Type 2 functions: y = C0 + x^N * (C1 - C0) per output, for one input.
#pragma once

#include "PDF/Function/FunctionImpl.h"

namespace zel {
namespace PDF {
namespace Funct {

class Exponential : public FunctionImpl {
 public:
  explicit Exponential(SDF::Obj* obj);
  Type GetType() const override { return e_exponential; }
  void Eval(const double* in, double* out) const override;

  const std::vector<double>& GetC0() const noexcept { return m_c0; }
  const std::vector<double>& GetC1() const noexcept { return m_c1; }
  double GetExponent() const noexcept { return m_n; }

 private:
  std::vector<double> m_c0;
  std::vector<double> m_c1;
  double m_n = 1;
};

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
