// The identity function, named by the name "identity" where a function is
// expected (transfer functions): one input, returned as the one output.
#pragma once

#include "PDF/Function/FunctionImpl.h"

namespace zel {
namespace PDF {
namespace Funct {

class Identity : public FunctionImpl {
 public:
  explicit Identity(SDF::Obj* name);
  Type GetType() const override { return e_identity; }
  void Eval(const double* in, double* out) const override { out[0] = in[0]; }
};

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
