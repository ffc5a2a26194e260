// The colour functions of a shading's "Function" entry: one function giving
// the whole colour, or an array of one-output functions, one per component.
#pragma once

#include <vector>

#include "Common/ColorPt.h"
#include "PDF/Function/Function.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Shd {

class ShadingFunctions {
 public:
  ShadingFunctions() = default;
  // Binds the functions of `entry` (an array or one function). An array
  // entry with more than one output is rejected: it would not fit its
  // single component.
  explicit ShadingFunctions(SDF::Obj* entry);

  bool IsEmpty() const noexcept { return m_functions.empty(); }
  bool IsArray() const noexcept { return m_is_array; }
  Int32 GetCount() const noexcept { return static_cast<Int32>(m_functions.size()); }
  const Function& At(Int32 i) const { return m_functions[static_cast<std::size_t>(i)]; }
  // Components the functions produce together.
  Int32 GetOutputCount() const;
  // Evaluates at the inputs into `color`, sized to GetOutputCount().
  void Eval(const double* in, Int32 in_count, ColorPt& color) const;
  // Evaluates `count` points of `in_count` inputs each, back to back in
  // `in`, writing GetOutputCount() components per point back to back in
  // `out`: the values Eval gives point by point. False (nothing written)
  // when a function is missing or needs more inputs than `in_count`.
  bool EvalMany(const double* in, Int32 in_count, UInt32 count, double* out) const;

 private:
  std::vector<Function> m_functions;
  bool m_is_array = false;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
