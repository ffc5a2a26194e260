/*
 * Binds the functions of a shading entry and evaluates them into colour components, for one point
 * or many. The constructor checks the shape once, and the evaluators rely on it: an array has one
 * function per component, a single function gives them all.
 */
#include "PDF/Shading/ShadingFunctions.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {
// A colour point never has more components than a DeviceN space may have.
constexpr Int32 kMaxComponents = 32;
}  // namespace

// A null entry leaves the object empty, with an output count of 0.
ShadingFunctions::ShadingFunctions(SDF::Obj* entry) {
  if (!entry) return;
  if (entry->IsArray()) {
    m_is_array = true;
    const UInt32 n = entry->Size();
    // The upper bound matches the fixed buffer in Eval, so no accepted entry can write past it.
    ZEL_VERIFY(n >= 1 && n <= static_cast<UInt32>(kMaxComponents), "Bad Function entry in shading");
    m_functions.reserve(n);
    for (UInt32 i = 0; i < n; ++i) {
      Function f(entry->GetAt(i));
      ZEL_VERIFY(f.IsValid() && f.GetOutputCardinality() == 1,
                 "Each function of a shading's Function array must have one output");
      m_functions.push_back(f);
    }
  } else {
    Function f(entry);
    ZEL_VERIFY(f.IsValid() && f.GetOutputCardinality() >= 1 && f.GetOutputCardinality() <= kMaxComponents,
               "Bad Function entry in shading");
    m_functions.push_back(f);
  }
}

Int32 ShadingFunctions::GetOutputCount() const {
  if (m_functions.empty()) return 0;
  // An array of three functions gives 3, as does one function with three outputs.
  return m_is_array ? GetCount() : m_functions.front().GetOutputCardinality();
}

void ShadingFunctions::Eval(const double* in, Int32 in_count, ColorPt& color) const {
  const Int32 n = GetOutputCount();
  color.SetColorantNum(n);
  double out[kMaxComponents] = {};
  if (!m_is_array) {
    if (n == 0) return;
    m_functions.front().Eval(in, static_cast<UInt32>(in_count), out, static_cast<UInt32>(n));
    for (Int32 i = 0; i < n; ++i) color.Set(i, out[i]);
    return;
  }
  for (Int32 i = 0; i < n; ++i) {
    m_functions[static_cast<std::size_t>(i)].Eval(in, static_cast<UInt32>(in_count), out, 1);
    color.Set(i, out[0]);
  }
}

// For an array, function i starts at out + i and steps by n. With three functions and two points,
// function 1 fills out[1] and out[4].
bool ShadingFunctions::EvalMany(const double* in, Int32 in_count, UInt32 count, double* out) const {
  const Int32 n = GetOutputCount();
  if (n < 1 || in_count < 0) return false;
  // All functions are checked before the first one runs, so a failure leaves no partly filled
  // output.
  for (const Function& f : m_functions)
    if (!f.IsValid() || f.GetImpl()->GetInputCardinality() > in_count) return false;
  const UInt32 stride = static_cast<UInt32>(in_count);
  if (!m_is_array) {
    m_functions.front().GetImpl()->EvalMany(in, stride, count, out, static_cast<UInt32>(n));
    return true;
  }
  // One output per function, written straight into its component.
  for (Int32 i = 0; i < n; ++i)
    m_functions[static_cast<std::size_t>(i)].GetImpl()->EvalMany(in, stride, count, out + i,
                                                                  static_cast<UInt32>(n));
  return true;
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
