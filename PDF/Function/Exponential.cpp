#include "PDF/Function/Exponential.h"

#include <cmath>

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Funct {

Exponential::Exponential(SDF::Obj* obj) : FunctionImpl(obj) {
  if (!(m_input_sz == 1))
    throw Common::Exception("m_input_sz==1", __LINE__, __FILE__, __func__,
                            "Exponential function expects a single input.", Common::Exception::Code(0));
  if (!m_clip_to_range) m_output_sz = 1;

  // Reads C0 or C1: with Range its size must be n; without, n follows it.
  auto read = [&](const char* key, std::vector<double>& out, const char* message) {
    SDF::Obj* arr = obj->FindObj(key);
    if (!arr) return false;
    if (m_clip_to_range) {
      if (!(static_cast<UInt32>(m_output_sz) == arr->Size()))
        throw Common::Exception("m_output_sz == arr->Size()", __LINE__, __FILE__, "Exponential", message,
                                Common::Exception::Code(0));
    } else {
      if (arr->Size() > static_cast<UInt32>(kMaxCardinality))
        throw Common::Exception("arr->Size() <= 1024", __LINE__, __FILE__, "Exponential",
                                "Function has invalid number of outputs.", Common::Exception::Code(0));
      m_output_sz = static_cast<Int32>(arr->Size());
    }
    ReadNumberArray(arr, out, arr->Size());
    return true;
  };
  const bool has_c0 = read("C0", m_c0, "Invalid size of function's C0 array.");
  const bool has_c1 = read("C1", m_c1, "Invalid size of function's C1 array.");
  // Without Range the two arrays may differ in size; n follows the last one
  // read, and whatever is missing takes the defaults (C0 zeros, C1 ones).
  const size_t n = static_cast<size_t>(m_output_sz);
  if (!has_c0 || m_c0.size() < n) m_c0.resize(n, 0.0);
  if (!has_c1 || m_c1.size() < n) m_c1.resize(n, 1.0);
  m_c0.resize(n);
  m_c1.resize(n);
  m_n = obj->Get("N")->second->GetNumber();
}

void Exponential::Eval(const double* in, double* out) const {
  const double x = ClipInput(0, in[0]);
  // A negative base with a fractional exponent has no real power: such
  // inputs give C0 rather than a NaN that later integer casts could not take.
  double p = std::pow(x, m_n);
  if (std::isnan(p)) p = 0;
  for (UInt32 j = 0; j < static_cast<UInt32>(m_output_sz); ++j) {
    // Zero to a negative power is infinite; where C0 and C1 agree that
    // would multiply by zero, so such a component keeps its C0.
    double y = m_c0[j] + p * (m_c1[j] - m_c0[j]);
    if (std::isnan(y)) y = m_c0[j];
    out[j] = ClipOutput(j, y);
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
