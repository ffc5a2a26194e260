// Walking the source tree: child ranges of a node, a stack of open
// elements, the topmost ancestor of an element, and the search for floating
// boxes that switches the float raster on. The walks are iterative, so a
// deeply nested tree cannot exhaust the call stack.
#pragma once

#include <vector>

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

namespace tree_walk {
inline iContentElement* FirstChildOf(iContentNodeBase& node) { return node.FirstChild(); }
inline const iContentElement* FirstChildOf(const iContentNodeBase& node) { return node.ConstFirstChild(); }
inline iContentElement* NextOf(iContentElement* element) { return element->Next(); }
inline const iContentElement* NextOf(const iContentElement* element) { return element->NextElement(); }
}  // namespace tree_walk

// The children of a node as (current, end); the end is null. ChildRange
// walks a tree that may change, ConstChildRange one that is only read.
template <class tElement>
class BasicChildRange {
 public:
  template <class tNode>
  explicit BasicChildRange(tNode& node) : m_current(tree_walk::FirstChildOf(node)) {}
  bool AtEnd() const noexcept { return m_current == m_end; }
  BasicChildRange& Advance() {
    if (m_current != nullptr) m_current = tree_walk::NextOf(m_current);
    return *this;
  }
  tElement* Current() const noexcept { return m_current; }

 private:
  tElement* m_current;
  tElement* m_end = nullptr;
};
using ChildRange = BasicChildRange<iContentElement>;
using ConstChildRange = BasicChildRange<const iContentElement>;

// A stack of open elements; the top is the element pushed last.
template <class tElement>
class BasicElementStack {
 public:
  bool IsEmpty() const noexcept { return m_items.empty(); }
  tElement* Top() const noexcept { return m_items.empty() ? nullptr : m_items.back(); }
  void Push(tElement* element) { m_items.push_back(element); }
  void Pop() noexcept {
    if (!m_items.empty()) m_items.pop_back();
  }
  UInt32 Count() const noexcept { return static_cast<UInt32>(m_items.size()); }

 private:
  std::vector<tElement*> m_items;
};
using ElementStack = BasicElementStack<iContentElement>;
using ConstElementStack = BasicElementStack<const iContentElement>;

// The element reached by following parent links from `element` (itself
// when it has no parent node that is an element).
const iContentElement* TopmostAncestor(const iContentElement* element) noexcept;

// True when the chain from `element` along its next siblings, into the
// children of content nodes (depth first), holds a floating box.
bool ChainHoldsFloatingBox(const iContentElement* element);

}  // namespace Layout
}  // namespace zel
