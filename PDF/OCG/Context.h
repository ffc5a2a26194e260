// An optional-content context: for one configuration of a document, whether
// each optional-content group is on or off, plus the state the content
// reader keeps while it walks marked content. Evaluate answers the
// visibility of a membership object; it never throws.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
namespace OCG {

class Context {
 public:
  // From a configuration dictionary (such as /OCProperties /D).
  explicit Context(SDF::Obj* config);

  // On/off of a group, none for an object that is not a group of the map.
  std::optional<bool> GetState(const SDF::Obj* group) const;
  void SetState(SDF::Obj* group, bool on);
  size_t GetGroupCount() const noexcept { return m_states.size(); }

  // The visibility of an optional-content group or membership dictionary
  // (none for anything else); a known answer also becomes the current
  // visibility. Damaged membership data counts as visible.
  std::optional<bool> Evaluate(SDF::Obj* membership);
  bool IsVisible() const noexcept { return m_visible; }

  // The stack of visibilities of nested marked-content sections.
  void Push(bool visible) { m_stack.push_back(visible); }
  void Pop() {
    if (!m_stack.empty()) m_stack.pop_back();
  }
  // Empties the stack, for content read from its start.
  void ResetStack() noexcept { m_stack.clear(); }
  // True when no enclosing section is hidden.
  bool IsStackVisible() const noexcept;

  SDF::Obj* GetIntent() const noexcept { return mp_intent; }
  SDF::Obj* GetAutoState() const noexcept { return mp_auto_state; }
  SDF::SDFDoc* GetDoc() const noexcept { return mp_doc; }

 private:
  bool EvaluateMembership(SDF::Obj* ocmd, int depth) const;
  bool EvalExpression(SDF::Obj* expression, int depth, bool& result) const;
  // A dictionary listed in the document's group list.
  bool IsRegistered(const SDF::Obj* obj) const;

  // Keyed by the identity of the group dictionary.
  std::map<const SDF::Obj*, bool> m_states;
  std::set<const SDF::Obj*> m_registered;
  std::vector<bool> m_stack;
  SDF::Obj* mp_intent = nullptr;
  SDF::Obj* mp_auto_state = nullptr;
  SDF::SDFDoc* mp_doc = nullptr;
  bool m_visible = true;
};

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
