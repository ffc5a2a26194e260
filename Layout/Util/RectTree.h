// A bounding-box tree over element rectangles, for finding the elements
// under a point (tables use it for their cells and border segments). Inner
// nodes split their run of elements in two by position, alternating the
// axis, or by area when neither axis separates them; leaves hold at most
// four elements, except a run of identical rectangles, which is one leaf,
// and the depth never passes 32. The tree is rebuilt from scratch when
// elements were added since the last build.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

class RectTree {
 public:
  using Element = const void*;
  // Answers an element's rectangle; an empty accessor throws
  // std::bad_function_call when the tree is built.
  using Accessor = std::function<IntRect(Element)>;

  static constexpr UInt32 kMaxDepth = 32;
  static constexpr UInt32 kLeafSize = 4;

  struct Node {
    IntRect bounds;
    Element* elements = nullptr;  // a leaf's run inside the element array
    UInt32 count = 0;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    bool IsLeaf() const noexcept { return !left && !right; }
  };

  explicit RectTree(Accessor accessor = {}) : m_accessor(std::move(accessor)) {}

  void SetAccessor(Accessor accessor) { m_accessor = std::move(accessor); }
  // Adds an element; the tree is stale until the next query or Build.
  void Add(Element element) {
    m_elements.push_back(element);
    m_stale = true;
  }
  void Clear() noexcept {
    m_elements.clear();
    m_root.reset();
    m_stale = false;
  }

  // Sets the root bounds to the union of every rectangle and builds the
  // tree below it (the element array is reordered).
  void Rebuild();
  // Builds below a root whose bounds the caller has set.
  void Build();
  // Appends every element whose rectangle holds the point (edges
  // inclusive at the start, exclusive at the end); rebuilds when stale.
  void ElementsAt(Int32 x, Int32 y, std::vector<Element>& out);

  Node* Root() noexcept { return m_root.get(); }
  void SetRootBounds(const IntRect& bounds);
  UInt32 ElementCount() const noexcept { return static_cast<UInt32>(m_elements.size()); }
  const std::vector<Element>& Elements() const noexcept { return m_elements; }
  // The deepest leaf level (root 0) and the largest leaf run, for checks.
  UInt32 Depth() const;
  UInt32 LargestLeaf() const;

 private:
  IntRect RectOf(Element e) const { return m_accessor(e); }
  void Split(Node& node, Element* run, UInt32 n, UInt32 depth, bool retry);
  static void MakeLeaf(Node& node, Element* run, UInt32 n) noexcept;

  std::vector<Element> m_elements;
  std::unique_ptr<Node> m_root;
  Accessor m_accessor;
  bool m_stale = false;
};

}  // namespace Layout
}  // namespace zel
