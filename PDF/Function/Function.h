// The value handle of a PDF function. Binding a handle to a function object
// of a document shares one implementation per object through the document's
// shared-resource cache; a function without a document is owned by its
// handles alone. Every operation of a bound handle is safe to call from
// several threads.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/ResourceHandle.h"

namespace zel {
namespace PDF {

class Function {
 public:
  // Nested function objects (stitching functions of stitching functions)
  // are bound at most this deep, which also stops reference cycles.
  static constexpr Int32 kMaxNesting = 32;

  Function() noexcept = default;
  // Binds to a function object; a null object gives an empty handle.
  explicit Function(SDF::Obj* obj);
  // Owns a new implementation alone (its object's document is not used).
  explicit Function(std::unique_ptr<FunctionImpl> impl);
  Function(const Function&) = default;
  Function& operator=(const Function&) = default;
  ~Function() = default;

  bool IsValid() const noexcept { return !m_ref.IsEmpty(); }
  explicit operator bool() const noexcept { return IsValid(); }

  // The operations below throw "NULL Function" on an empty handle.
  FunctionImpl::Type GetType() const;
  Int32 GetInputCardinality() const;
  Int32 GetOutputCardinality() const;
  SDF::Obj* GetSDFObj() const;
  SDF::SDFDoc* GetDoc() const;
  // Reads GetInputCardinality() inputs and writes GetOutputCardinality()
  // outputs; the caller sizes both buffers.
  void Eval(const double* in, double* out) const;
  // Checked form: fails unless `in_count` and `out_count` cover the
  // function's input and output counts.
  void Eval(const double* in, UInt32 in_count, double* out, UInt32 out_count) const;
  // The outputs for `in` (which must hold at least the input count).
  std::vector<double> Eval(const std::vector<double>& in) const;

  FunctionImpl* GetImpl() const noexcept { return static_cast<FunctionImpl*>(m_ref.Get()); }

 private:
  FunctionImpl& Impl(const char* operation) const;

  SDF::ResourceHandle m_ref;
};

}  // namespace PDF
}  // namespace zel
