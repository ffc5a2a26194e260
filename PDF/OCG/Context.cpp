#include "PDF/OCG/Context.h"

#include <set>
#include <string_view>

#include "Common/Exception.h"
#include "PDF/OCG/Config.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Indirect.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace OCG {
namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// Deepest nesting of visibility expressions that is evaluated.
constexpr int kMaxExpressionDepth = 64;

}  // namespace

Context::Context(SDF::Obj* config) {
  // A group or membership dictionary that cannot be read (past the nesting
  // limit, a broken object) reads as null and is left out: one bad entry
  // does not lose the configuration, the page or the document.
  SDF::UnreadableAsNullScope unreadable_as_null;
  if (!IsUsableDict(config)) return;
  const Config cfg(config);
  mp_intent = cfg.GetIntentEntry();
  mp_auto_state = cfg.GetUsageApplications();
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

  const UInt32 n = groups->Size();
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* group = groups->GetAt(i);
    if (!IsUsableDict(group)) continue;
    const SDF::Obj* id = ObjIdentity(group);
    m_states[id] = cfg.InitialGroupState(group);
    m_registered.insert(id);
  }
}

std::optional<bool> Context::GetState(const SDF::Obj* group) const {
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

bool Context::IsRegistered(const SDF::Obj* obj) const {
  return IsUsableDict(obj) && m_registered.count(ObjIdentity(obj)) != 0;
}

// False for a malformed expression (its result is then not used).
bool Context::EvalExpression(SDF::Obj* e, int depth, bool& result) const {
  if (depth >= kMaxExpressionDepth || !e || e->IsFree() || !e->IsArray() || e->Size() < 2) return false;
  SDF::Obj* op = e->GetAt(0);
  if (!op || !op->IsName()) return false;
  const std::string_view name = op->GetName();
  const UInt32 n = e->Size();
  if (name == "Not") {
    SDF::Obj* x = e->GetAt(1);
    bool v = false;
    if (x && !x->IsFree() && x->IsArray()) {
      if (!EvalExpression(x, depth + 1, v)) return false;
    } else if (IsRegistered(x)) {
      v = GetGroupState(*this, x);
    } else {
      return false;
    }
    result = !v;
    return true;
  }
  const bool is_and = name == "And";
  if (!is_and && name != "Or") return false;
  result = true;
  for (UInt32 i = 1; i < n; ++i) {
    SDF::Obj* x = e->GetAt(i);
    bool v = false;
    if (x && !x->IsFree() && x->IsArray()) {
      if (!EvalExpression(x, depth + 1, v)) return false;
    } else if (!IsRegistered(x)) {
      return false;
    } else if (m_states.find(ObjIdentity(x)) == m_states.end()) {
      // A group without a state: false, which ends a conjunction.
      if (is_and) {
        result = false;
        return true;
      }
      v = false;
    } else {
      v = GetGroupState(*this, x);
    }
    result = v;
    if (is_and ? !v : v) return true;
  }
  return true;
}

bool Context::EvaluateMembership(SDF::Obj* ocmd, int depth) const {
  // A well-formed visibility expression decides; a malformed one falls back
  // to the groups and the policy.
  if (SDF::Obj* ve = ocmd->FindObj("VE"); ve && !ve->IsFree() && ve->IsArray() && ve->Size() > 0) {
    bool result = true;
    if (EvalExpression(ve, depth, result)) return result;
  }
  const Int32 policy = OCMD::GetVisibilityPolicy(ocmd);
  const bool inverted = policy == OCMD::e_AnyOff || policy == OCMD::e_AllOff;
  SDF::Obj* ocgs = ocmd->FindObj("OCGs");
  if (!ocgs || ocgs->IsFree()) return true;
  if (ocgs->IsDict()) return IsRegistered(ocgs) ? GetGroupState(*this, ocgs) != inverted : true;
  if (!ocgs->IsArray()) return true;
  // Only groups of the document's group list take part.
  UInt32 groups = 0, matching = 0;
  const UInt32 n = ocgs->Size();
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* g = ocgs->GetAt(i);
    if (!IsRegistered(g)) continue;
    ++groups;
    if (GetGroupState(*this, g) != inverted) ++matching;
  }
  if (groups == 0) return true;
  if (policy == OCMD::e_AllOn || policy == OCMD::e_AllOff) return matching == groups;
  return matching > 0;
}

std::optional<bool> Context::Evaluate(SDF::Obj* membership) {
  SDF::UnreadableAsNullScope unreadable_as_null;
  try {
    if (!IsUsableDict(membership)) return std::nullopt;
    std::optional<bool> result;
    if (IsMembershipDictionary(membership))
      result = EvaluateMembership(membership, 0);
    else if (IsRegistered(membership))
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
