// Walking the source tree: child ranges of a node, a stack of open
// elements, the topmost ancestor of an element, and the search for floating
// boxes that switches the float raster on. The walks are iterative, so a
// deeply nested tree cannot exhaust the call stack.
#pragma once

#include <vector>

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

// The children of a node as (current, end); the end is null.
class ChildRange {
 public:
  explicit ChildRange(iContentNodeBase& node) noexcept : m_current(node.FirstChild()) {}
  bool AtEnd() const noexcept { return m_current == m_end; }
  ChildRange& Advance() noexcept {
    if (m_current != nullptr) m_current = m_current->Next();
    return *this;
  }
  iContentElement* Current() const noexcept { return m_current; }

 private:
  iContentElement* m_current;
  iContentElement* m_end = nullptr;
};

// A stack of open elements; the top is the element pushed last.
class ElementStack {
 public:
  bool IsEmpty() const noexcept { return m_items.empty(); }
  iContentElement* Top() const noexcept { return m_items.empty() ? nullptr : m_items.back(); }
  void Push(iContentElement* element) { m_items.push_back(element); }
  void Pop() noexcept {
    if (!m_items.empty()) m_items.pop_back();
  }
  UInt32 Count() const noexcept { return static_cast<UInt32>(m_items.size()); }

 private:
  std::vector<iContentElement*> m_items;
};

// The element reached by following parent links from `element` (itself
// when it has no parent node that is an element).
const iContentElement* TopmostAncestor(const iContentElement* element) noexcept;

// True when the chain from `element` along its next siblings, into the
// children of content nodes (depth first), holds a floating box.
bool ChainHoldsFloatingBox(const iContentElement* element);

}  // namespace Layout
}  // namespace zel
