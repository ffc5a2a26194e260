/*
 * Evaluates a one-input function by splitting its domain into k intervals, each served by its own
 * sub-function. The constructor checks the array sizes and lays out m_bounds with k + 1 edges and
 * m_encode with k pairs, so both can be indexed by interval number. Eval clips the input, picks
 * the interval with FindSubdomain, maps the input linearly onto that interval's encode pair and
 * passes the result to the sub-function.
 */
#include "PDF/Function/Stitching.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/Rect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Funct {

namespace {

[[noreturn]] void Fail(const char* condition, Int32 line, const char* message) {
  throw Common::Exception(condition, line, __FILE__, "Stitching", message, Common::Exception::Code(0));
}

}  // namespace

Stitching::Stitching(SDF::Obj* obj) : FunctionImpl(obj) {
  if (!(m_input_sz == 1)) Fail("m_input_sz==1", __LINE__, "Stitching function expects a single input value");

  SDF::Obj* functions = obj->Get("Functions")->second;
  if (!functions->IsArray()) Fail("arr->IsArray()", __LINE__, "Stitching function expects an array of functions");
  const UInt32 k = functions->Size();
  // Must precede k - 1, which would wrap on an unsigned zero, and front(), which needs an element.
  if (k == 0) Fail("k > 0", __LINE__, "Stitching function expects an array of functions");
  m_sub_functions.reserve(k);
  for (UInt32 i = 0; i < k; ++i) {
    m_sub_functions.emplace_back(functions->GetAt(i));
    const Function& f = m_sub_functions.back();
    if (!f.IsValid()) Fail("false", __LINE__, "Stitching functions must have the same cardinality");
    // If the base class left no output count, the first sub-function supplies it; a count already
    // set stays, even where it differs from theirs.
    if (m_output_sz == 0) m_output_sz = f.GetOutputCardinality();
    if (f.GetInputCardinality() != 1 ||
        f.GetOutputCardinality() != m_sub_functions.front().GetOutputCardinality())
      Fail("false", __LINE__, "Stitching functions must have the same cardinality");
  }
  m_sub_output_sz = m_sub_functions.front().GetOutputCardinality();

  SDF::Obj* bounds = obj->Get("Bounds")->second;
  if (!(bounds->IsArray() && bounds->Size() == k - 1))
    Fail("arr->IsArray() && arr->Size() == k-1", __LINE__, "Invalid size of Stitching Bounds array");
  m_bounds.reserve(k + 1);
  m_bounds.push_back(m_domain[0]);
  for (UInt32 i = 0; i + 1 < k; ++i) m_bounds.push_back(bounds->GetAt(i)->GetNumber());
  m_bounds.push_back(m_domain[1]);

  SDF::Obj* encode = obj->Get("Encode")->second;
  const UInt32 k2 = 2 * k;
  if (!(encode->IsArray() && encode->Size() == k2))
    Fail("arr->IsArray() && arr->Size() == k2", __LINE__, "Invalid size of Stitching Encode array");
  ReadNumberArray(encode, m_encode, k2);
}

Stitching::~Stitching() = default;

UInt32 Stitching::FindSubdomain(double x) const noexcept {
  const UInt32 k = static_cast<UInt32>(m_sub_functions.size());
  // An input equal to an inner bound belongs to the interval above it, and the last interval also
  // takes the domain's maximum. With edges 0, 0.25, 0.5, 1 the input 0.25 gives 1 and the input 1
  // gives 2.
  if (k == 1 || x < m_bounds[1]) return 0;
  for (UInt32 i = 1; i + 1 < k; ++i)
    if (x < m_bounds[i + 1]) return i;
  return k - 1;
}

void Stitching::Eval(const double* in, double* out) const {
  const double x = ClipInput(0, in[0]);
  const UInt32 i = FindSubdomain(x);
  const double lo = m_bounds[i], hi = m_bounds[i + 1];
  const double e0 = m_encode[2 * i], e1 = m_encode[2 * i + 1];
  // An interval of almost no width would divide by about zero, so it maps to its first encode
  // value. Otherwise 0.75 between 0.5 and 1 with the pair 1, 0 becomes 0.5 * -1 + 1 = 0.5.
  const double t = Common::AlmostEqual(lo, hi) ? e0 : (x - lo) / (hi - lo) * (e1 - e0) + e0;
  const Function& f = m_sub_functions[i];
  if (m_sub_output_sz == m_output_sz) {
    // The usual case: the sub-function writes straight into the caller's buffer.
    f.Eval(&t, out);
    return;
  }
  // A Range of another size than the sub-functions' outputs: evaluate aside
  // and hand over what fits, zeros for what the sub-functions lack.
  FlexVector<double, 32> scratch;
  scratch.Resize(static_cast<UInt32>(m_sub_output_sz));
  f.Eval(&t, scratch.Data());
  const UInt32 n = static_cast<UInt32>(m_output_sz);
  // With three outputs and one-output sub-functions common is 1, so out[1] and out[2] become 0.
  const UInt32 common = std::min(n, static_cast<UInt32>(m_sub_output_sz));
  for (UInt32 j = 0; j < common; ++j) out[j] = scratch[j];
  for (UInt32 j = common; j < n; ++j) out[j] = 0;
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
