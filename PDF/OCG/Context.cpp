#include "PDF/OCG/Context.h"

#include <string_view>

#include "Common/Exception.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace OCG {
namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// Deepest nesting of visibility expressions that is evaluated.
constexpr int kMaxExpressionDepth = 64;

bool Lists(SDF::Obj* array, const SDF::Obj* id) {
  if (!array || array->IsFree() || !array->IsArray()) return false;
  const UInt32 n = array->Size();
  for (UInt32 i = 0; i < n; ++i)
    if (ObjIdentity(array->GetAt(i)) == id) return true;
  return false;
}

}  // namespace

Context::Context(SDF::Obj* config) {
  if (!IsUsableDict(config)) return;
  mp_intent = config->FindObj("Intent");
  mp_auto_state = config->FindObj("AS");
  mp_doc = config->GetDoc();
  if (!mp_doc) return;
  SDF::Obj* props = nullptr;
  try {
    props = mp_doc->GetRoot()->FindObj("OCProperties");
  } catch (const Common::Exception&) {
    return;
  }
  if (!IsUsableDict(props)) return;
  SDF::Obj* groups = props->FindObj("OCGs");
  if (!groups || groups->IsFree() || !groups->IsArray()) return;

  SDF::Obj* base = config->FindObj("BaseState");
  const bool base_off = base && base->IsName() && std::string_view(base->GetName()) == "OFF";
  SDF::Obj* on = config->FindObj("ON");
  SDF::Obj* off = config->FindObj("OFF");
  const UInt32 n = groups->Size();
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* group = groups->GetAt(i);
    if (!IsUsableDict(group)) continue;
    const SDF::Obj* id = ObjIdentity(group);
    m_states[id] = base_off ? Lists(on, id) : !Lists(off, id);
  }
}

std::optional<bool> Context::GetState(SDF::Obj* group) const {
  auto it = m_states.find(ObjIdentity(group));
  if (it == m_states.end()) return std::nullopt;
  return it->second;
}

void Context::SetState(SDF::Obj* group, bool on) { m_states[ObjIdentity(group)] = on; }

bool Context::IsStackVisible() const noexcept {
  for (bool v : m_stack)
    if (!v) return false;
  return true;
}

bool Context::EvaluateMembership(SDF::Obj* ocmd, int depth) const {
  // A visibility expression, when present, decides.
  if (SDF::Obj* ve = ocmd->FindObj("VE"); ve && ve->IsArray() && depth < kMaxExpressionDepth) {
    struct Eval {
      const Context& ctx;
      bool operator()(SDF::Obj* e, int d) const {
        if (!e || e->IsFree()) return true;
        if (IsUsableDict(e)) return ctx.GetState(e).value_or(true);
        if (!e->IsArray() || e->Size() == 0 || d >= kMaxExpressionDepth) return true;
        SDF::Obj* op = e->GetAt(0);
        if (!op->IsName()) return true;
        const std::string_view name = op->GetName();
        const UInt32 n = e->Size();
        if (name == "Not") return n < 2 ? true : !(*this)(e->GetAt(1), d + 1);
        const bool is_and = name == "And";
        if (!is_and && name != "Or") return true;
        bool result = is_and;
        for (UInt32 i = 1; i < n; ++i) {
          const bool v = (*this)(e->GetAt(i), d + 1);
          result = is_and ? (result && v) : (result || v);
        }
        return result;
      }
    };
    return Eval{*this}(ve, depth);
  }
  SDF::Obj* ocgs = ocmd->FindObj("OCGs");
  std::vector<bool> states;
  if (IsUsableDict(ocgs)) {
    states.push_back(GetState(ocgs).value_or(true));
  } else if (ocgs && !ocgs->IsFree() && ocgs->IsArray()) {
    const UInt32 n = ocgs->Size();
    for (UInt32 i = 0; i < n; ++i) {
      SDF::Obj* g = ocgs->GetAt(i);
      if (IsUsableDict(g)) states.push_back(GetState(g).value_or(true));
    }
  }
  if (states.empty()) return true;
  bool all_on = true, any_on = false;
  for (bool s : states) {
    all_on = all_on && s;
    any_on = any_on || s;
  }
  switch (OCMD::GetVisibilityPolicy(ocmd)) {
    case OCMD::e_AllOn:
      return all_on;
    case OCMD::e_AnyOff:
      return !all_on;
    case OCMD::e_AllOff:
      return !any_on;
    default:
      return any_on;
  }
}

std::optional<bool> Context::Evaluate(SDF::Obj* membership) {
  try {
    if (!IsUsableDict(membership)) return std::nullopt;
    std::optional<bool> result;
    SDF::Obj* type = membership->FindObj("Type");
    if (type && type->IsName() && std::string_view(type->GetName()) == "OCMD")
      result = EvaluateMembership(membership, 0);
    else
      result = GetState(membership);
    if (result) m_visible = *result;
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
