#include "PDF/Function/FunctionImpl.h"

#include <string>

#include "Common/Exception.h"
#include "Common/ToLowerAsciiInPlace.h"
#include "PDF/Function/Exponential.h"
#include "PDF/Function/Identity.h"
#include "PDF/Function/PostScript.h"
#include "PDF/Function/Sampled.h"
#include "PDF/Function/Stitching.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

[[noreturn]] void UnknownType() {
  throw Common::Exception("false", __LINE__, __FILE__, "Create", "Unknown function type.",
                          Common::Exception::Code(0));
}

}  // namespace

void ReadNumberArray(SDF::Obj* array, std::vector<double>& out, UInt32 count) {
  out.clear();
  out.reserve(count);
  for (UInt32 i = 0; i < count; ++i) out.push_back(array->GetAt(i)->GetNumber());
}

FunctionImpl::FunctionImpl(SDF::Obj* obj) : m_obj(obj), m_doc(obj ? obj->GetDoc() : nullptr) {
  if (!obj || obj->IsName()) return;
  SDF::Obj* domain = obj->Get("Domain")->second;
  const UInt32 domain_numbers = domain->Size();
  m_input_sz = static_cast<Int32>(domain_numbers / 2);
  if (!(m_input_sz >= 0 && m_input_sz <= kMaxCardinality))
    throw Common::Exception("m_input_sz>=0 && m_input_sz<=1024", __LINE__, __FILE__, __func__,
                            "Function has invalid number of inputs.", Common::Exception::Code(0));
  // An odd trailing number has no partner and is not kept.
  ReadNumberArray(domain, m_domain, 2 * static_cast<UInt32>(m_input_sz));

  SDF::Obj* range = obj->FindObj("Range");
  if (!range) {
    m_clip_to_range = false;
    m_output_sz = 0;
    return;
  }
  m_clip_to_range = true;
  m_output_sz = static_cast<Int32>(range->Size() / 2);
  if (!(m_output_sz >= 0 && m_output_sz <= kMaxCardinality))
    throw Common::Exception("m_output_sz>=0 && 1024", __LINE__, __FILE__, __func__,
                            "Function has invalid number of outputs.", Common::Exception::Code(0));
  ReadNumberArray(range, m_range, 2 * static_cast<UInt32>(m_output_sz));
}

FunctionImpl::~FunctionImpl() = default;

void FunctionImpl::EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const {
  for (UInt32 i = 0; i < count; ++i, in += in_stride, out += out_stride) Eval(in, out);
}

std::unique_ptr<FunctionImpl> FunctionImpl::Create(SDF::Obj* obj) {
  ZEL_VERIFY(obj != nullptr, "A function needs an object.");
  if (obj->IsName()) {
    std::string text = obj->GetName();
    Common::ToLowerAsciiInPlace(text.data(), static_cast<UInt32>(text.size()));
    if (text == "identity") return std::make_unique<Funct::Identity>(obj);
    UnknownType();
  }
  const double type = obj->Get("FunctionType")->second->GetNumber();
  // Compared as a number so that fractions and huge values are no kind.
  if (type == 0) return std::make_unique<Funct::Sampled>(obj);
  if (type == 2) return std::make_unique<Funct::Exponential>(obj);
  if (type == 3) return std::make_unique<Funct::Stitching>(obj);
  if (type == 4) return std::make_unique<Funct::PostScript>(obj);
  UnknownType();
}

}  // namespace PDF
}  // namespace zel
