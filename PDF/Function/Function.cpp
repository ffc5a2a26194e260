#include "PDF/Function/Function.h"

#include "Common/Exception.h"
#include <mutex>

#include "SDF/SharedResourceCache.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Depth of the function objects being bound on this thread.
thread_local Int32 g_binding_depth = 0;

class BindingDepth {
 public:
  BindingDepth() {
    if (g_binding_depth >= Function::kMaxNesting)
      throw Common::Exception("g_binding_depth < kMaxNesting", __LINE__, __FILE__, __func__,
                              "Functions are nested too deeply.", Common::Exception::Code(0));
    ++g_binding_depth;
  }
  ~BindingDepth() { --g_binding_depth; }
  BindingDepth(const BindingDepth&) = delete;
  BindingDepth& operator=(const BindingDepth&) = delete;
};

// A document registers one resource per object: when the object already
// stands for another kind (a shading that names itself as its function),
// the handle stays empty and binding fails.
void CheckKind(SDF::ResourceHandle& ref) {
  if (ref.IsEmpty() || dynamic_cast<FunctionImpl*>(ref.Get())) return;
  ref = SDF::ResourceHandle();
  throw Common::Exception("v", __LINE__, __FILE__, "Function", "Corrupt Function", Common::Exception::Code(0));
}

}  // namespace

Function::Function(SDF::Obj* obj) {
  if (!obj) return;
  const bool shared = SDF::SharedResourceCache::Attach(m_ref, obj);
  if (!m_ref.IsEmpty()) {
    CheckKind(m_ref);
    return;
  }
  std::unique_ptr<FunctionImpl> impl;
  {
    // Built outside the resource lock: parts of a stitching function bind
    // handles of their own.
    BindingDepth depth;
    impl = FunctionImpl::Create(obj);
  }
  // Another thread may have bound the same object meanwhile: share its one.
  m_ref = SDF::SharedResourceCache::Register(obj, std::move(impl));
  if (shared) CheckKind(m_ref);
}

Function::Function(std::unique_ptr<FunctionImpl> impl) {
  if (impl) m_ref = SDF::ResourceHandle(impl.release());
}

FunctionImpl& Function::Impl(const char* operation) const {
  FunctionImpl* impl = GetImpl();
  if (!impl)
    throw Common::Exception("mp_impl", __LINE__, __FILE__, operation, "NULL Function",
                            Common::Exception::Code(0));
  return *impl;
}

FunctionImpl::Type Function::GetType() const { return Impl("GetType").GetType(); }

Int32 Function::GetInputCardinality() const { return Impl("GetInputCardinality").GetInputCardinality(); }

Int32 Function::GetOutputCardinality() const { return Impl("GetOutputCardinality").GetOutputCardinality(); }

SDF::Obj* Function::GetSDFObj() const { return Impl("GetSDFObj").GetSDFObj(); }

SDF::SDFDoc* Function::GetDoc() const { return Impl("GetDoc").GetDoc(); }

void Function::Eval(const double* in, double* out) const { Impl("Eval").Eval(in, out); }

void Function::Eval(const double* in, UInt32 in_count, double* out, UInt32 out_count) const {
  FunctionImpl& impl = Impl("Eval");
  ZEL_VERIFY(in_count >= static_cast<UInt32>(impl.GetInputCardinality()),
             "Function expects %d inputs, %u given.", impl.GetInputCardinality(), in_count);
  ZEL_VERIFY(out_count >= static_cast<UInt32>(impl.GetOutputCardinality()),
             "Function writes %d outputs, room for %u given.", impl.GetOutputCardinality(), out_count);
  impl.Eval(in, out);
}

std::vector<double> Function::Eval(const std::vector<double>& in) const {
  FunctionImpl& impl = Impl("Eval");
  std::vector<double> out(static_cast<size_t>(impl.GetOutputCardinality()));
  Eval(in.data(), static_cast<UInt32>(in.size()), out.data(), static_cast<UInt32>(out.size()));
  return out;
}

}  // namespace PDF
}  // namespace zel
