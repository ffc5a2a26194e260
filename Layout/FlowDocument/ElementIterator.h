// The pre-order cursor over the source tree and the stored position of an
// element (its path with the child index of every level).
#pragma once

#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// Elements from the walk's start (or the document root) down to the
// current one.
class ElementPath {
 public:
  ElementPath() { m_items.reserve(kInline); }
  static constexpr UInt32 kInline = 8;

  void Push(iContentElement* element) { m_items.push_back(element); }
  void Pop() noexcept { m_items.pop_back(); }
  bool Empty() const noexcept { return m_items.empty(); }
  UInt32 Size() const noexcept { return static_cast<UInt32>(m_items.size()); }
  iContentElement* At(UInt32 i) const noexcept { return m_items[i]; }
  iContentElement* Back() const noexcept { return m_items.empty() ? nullptr : m_items.back(); }
  void SetBack(iContentElement* element) noexcept { m_items.back() = element; }
  void Clear() noexcept { m_items.clear(); }
  // Whether each entry after the first is a child of the node before it.
  bool IsChain() const;
  // The entry before the last when it is a content node; else null.
  iContentElement* ParentOfLast() const;
  void Swap(ElementPath& other) noexcept { m_items.swap(other.m_items); }

 private:
  std::vector<iContentElement*> m_items;
};

class ElementIterator {
 public:
  ElementIterator() = default;
  // The walk of `start` and its subtree; nodes whose type mask shares a bit
  // with `exclusion` are visited but not entered.
  ElementIterator(iContentElement* start, TypeMaskBits exclusion);
  ElementIterator(const ElementPath& path, TypeMaskBits exclusion) : m_path(path), m_exclusion(exclusion) {}
  // From the document root down to `element`: the walk goes on through the
  // rest of the document.
  static ElementIterator AtElement(iContentElement* element);

  iContentElement* Current() const noexcept { return m_path.Back(); }
  bool Empty() const noexcept { return m_path.Empty(); }
  bool DescendToFirstChild();
  void NextSiblingOrPop();
  void Advance();

  const ElementPath& Path() const noexcept { return m_path; }
  TypeMaskBits ExclusionMask() const noexcept { return m_exclusion; }

 private:
  ElementPath m_path;
  TypeMaskBits m_exclusion = 0;
};

// A path with the child index of each level (the first entry's is its
// place under its own parent, 0 for a root).
class ElementPosition {
 public:
  ElementPosition() = default;
  explicit ElementPosition(const ElementIterator& at);

  const ElementPath& Path() const noexcept { return m_path; }
  const std::vector<Int32>& Indexes() const noexcept { return m_indexes; }
  TypeMaskBits ExclusionMask() const noexcept { return m_exclusion; }

 private:
  ElementPath m_path;
  std::vector<Int32> m_indexes;
  TypeMaskBits m_exclusion = 0;
};

// True when the node or an element below it is a floating box.
bool ContainsFloatingBox(iContentElement* node);

}  // namespace Layout
}  // namespace zel
