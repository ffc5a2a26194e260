/*
 * Walks the source tree in pre-order with an explicit path from the start node down to the current
 * element, so a step needs no recursion. Advance first tries to go down and otherwise moves
 * sideways or up; an empty path means the walk is over. ElementPosition freezes such a path
 * together with its child indexes.
 */
#include "Layout/FlowDocument/ElementIterator.h"

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"

namespace zel {
namespace Layout {

namespace {

// Parent links deeper than this are taken as a cycle.
constexpr UInt32 kMaxParentWalk = 1u << 20;

iContentElement* ElementOf(iContentNodeBase* node) noexcept { return dynamic_cast<iContentNode*>(node); }

}  // namespace

// Scans the children of every parent, so the cost grows with the sibling counts. Paths of zero or
// one entry pass; a null entry in a longer path fails.
bool ElementPath::IsChain() const {
  for (size_t i = 1; i < m_items.size(); ++i) {
    iContentElement* parent = m_items[i - 1];
    iContentNode* node = parent != nullptr ? parent->AsNode() : nullptr;
    if (node == nullptr || m_items[i] == nullptr) return false;
    bool found = false;
    for (iContentElement* e = node->FirstChild(); e != nullptr && !found; e = e->Next()) found = e == m_items[i];
    if (!found) return false;
  }
  return true;
}

iContentElement* ElementPath::ParentOfLast() const {
  if (m_items.size() < 2) return nullptr;
  iContentElement* e = m_items[m_items.size() - 2];
  return e != nullptr && e->AsNode() != nullptr ? e : nullptr;
}

ElementIterator::ElementIterator(iContentElement* start, TypeMaskBits exclusion) : m_exclusion(exclusion) {
  if (start != nullptr) m_path.Push(start);
}

// Collects the ancestors bottom-up, then pushes them in reverse so that the root comes first. Null
// gives an empty iterator.
ElementIterator ElementIterator::AtElement(iContentElement* element) {
  std::vector<iContentElement*> upwards;
  for (iContentElement* e = element; e != nullptr; e = ElementOf(e->Parent())) {
    if (upwards.size() >= kMaxParentWalk)
      throw LayoutException("(depth < kMaxParentWalk)", __LINE__, "Layout/FlowDocument/ElementIterator",
                            "AtElement", "the parent links of an element do not end");
    upwards.push_back(e);
  }
  ElementIterator it;
  for (auto i = upwards.rbegin(); i != upwards.rend(); ++i) it.m_path.Push(*i);
  return it;
}

bool ElementIterator::DescendToFirstChild() {
  iContentElement* e = Current();
  if (e == nullptr || !IsOfKind(e->TypeMask(), TypeMask::kContentNode)) return false;
  iContentNode* node = e->AsNode();
  if (node == nullptr) return false;
  iContentElement* first = node->FirstChild();
  if (first == nullptr) return false;
  // Tested before the push, so an excluded node stays current and Advance goes on to its sibling.
  if ((e->TypeMask() & m_exclusion) != 0) return false;
  m_path.Push(first);
  return true;
}

void ElementIterator::NextSiblingOrPop() {
  // The start entry is never replaced by its own sibling, which keeps the walk inside the subtree.
  // With path A, B, C, where C is a last child and B is followed by D, the result is A, D.
  while (m_path.Size() > 1) {
    if (iContentElement* next = m_path.Back()->Next()) {
      m_path.SetBack(next);
      return;
    }
    m_path.Pop();
  }
  m_path.Clear();
}

void ElementIterator::Advance() {
  if (!DescendToFirstChild()) NextSiblingOrPop();
}

ElementPosition::ElementPosition(const ElementIterator& at) : m_path(at.Path()), m_exclusion(at.ExclusionMask()) {
  std::vector<const iContentElement*> chain;
  chain.reserve(m_path.Size());
  for (UInt32 i = 0; i < m_path.Size(); ++i) chain.push_back(m_path.At(i));
  // A path that starts at a parentless node starts at the document's one
  // root: its place there is 0.
  m_indexes = ChildIndexPath(chain, [](const iContentElement&) { return Int32{0}; });
}

bool ContainsFloatingBox(iContentElement* node) {
  // The node itself is tested first; null gives an empty walk and so false.
  for (ElementIterator it(node, 0); !it.Empty(); it.Advance())
    if (IsOfKind(it.Current()->TypeMask(), TypeMask::kFloatingBoxKind)) return true;
  return false;
}

// The observer of a split sees the split index at a copy of its path.
void iContentNode::NotifySplit(iSplitObserver& observer, Int32 mode, const void* reference) {
  ElementIterator at = observer.Path() != nullptr ? ElementIterator(*observer.Path(), 0) : ElementIterator();
  observer.OnSplit(at, IndexForPosition(mode, reference, false, nullptr));
}

}  // namespace Layout
}  // namespace zel
