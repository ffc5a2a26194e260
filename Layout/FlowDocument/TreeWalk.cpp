/*
 * Climbs parent links to the top of a tree, and searches a sibling chain with its descendants
 * using an explicit stack.
 */
#include "Layout/FlowDocument/TreeWalk.h"

namespace zel {
namespace Layout {

const iContentElement* TopmostAncestor(const iContentElement* element) noexcept {
  const iContentElement* top = element;
  while (top != nullptr) {
    const auto* parent = dynamic_cast<const iContentNode*>(top->Parent());
    // Stops at a parent that isn't a content node, and at an element that is its own parent, which
    // would loop forever.
    if (parent == nullptr || parent == top) break;
    top = parent;
  }
  return top;
}

bool ChainHoldsFloatingBox(const iContentElement* element) {
  // Pending sibling chains, deepest last.
  std::vector<const iContentElement*> pending;
  if (element != nullptr) pending.push_back(element);
  while (!pending.empty()) {
    const iContentElement* e = pending.back();
    pending.pop_back();
    if (e == nullptr) continue;
    if (IsOfKind(e->TypeMask(), TypeMask::kFloatingBoxKind)) return true;
    // The sibling is pushed before the first child, so children are popped first.
    if (e->NextElement() != nullptr) pending.push_back(e->NextElement());
    if (const iContentNode* node = e->AsConstNode()) {
      if (const iContentElement* first = node->ConstFirstChild()) pending.push_back(first);
    }
  }
  return false;
}

}  // namespace Layout
}  // namespace zel
