/*
 * Sorts an element array in place into a binary tree of bounding rectangles, so that a point
 * lookup can pass over whole branches. Leaves own nothing: each points at a run inside m_elements,
 * so the tree is usable only while that array's storage and order stay put. Build divides the
 * elements by shape first, then Split divides them by position, alternating the axis with depth. A
 * lookup rebuilds a stale or absent tree before it walks it.
 */
#include "Layout/Util/RectTree.h"

#include <algorithm>

#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"

namespace zel {
namespace Layout {
namespace {

// Bounds accumulated in 64 bits, so that page-sized rectangles cannot wrap.
struct Bounds {
  Int64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Tells "nothing added yet" from a real rectangle of zero size at the origin.
  bool any = false;
  void Add(const IntRect& r) {
    const Int64 rx1 = r.Right(), ry1 = r.Bottom();
    if (!any) {
      x0 = r.x, y0 = r.y, x1 = rx1, y1 = ry1;
      any = true;
      return;
    }
    x0 = std::min<Int64>(x0, r.x), y0 = std::min<Int64>(y0, r.y);
    x1 = std::max(x1, rx1), y1 = std::max(y1, ry1);
  }
  IntRect Rect() const {
    // An extent too large for 32 bits becomes 0x7FFFFFFF, the value ElementsAt takes as a sign not
    // to rely on these bounds.
    auto c = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF)); };
    return any ? IntRect{c(x0), c(y0), c(x1 - x0), c(y1 - y0)} : IntRect{};
  }
  bool operator==(const Bounds& o) const { return any == o.any && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

Int64 OverlapArea(const IntRect& r, const Bounds& b) {
  if (!b.any) return 0;
  const Int64 w = std::min(r.Right(), b.x1) - std::max<Int64>(r.x, b.x0);
  const Int64 h = std::min(r.Bottom(), b.y1) - std::max<Int64>(r.y, b.y0);
  // Both sides are tested, since two gaps of -3 and -4 would otherwise multiply to an overlap of
  // 12.
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

void RectTree::MakeLeaf(Node& node, Element* run, UInt32 n) noexcept {
  node.left.reset();
  node.right.reset();
  node.elements = run;
  node.count = n;
}

void RectTree::SetRootBounds(const IntRect& bounds) {
  if (!m_root) m_root = std::make_unique<Node>();
  m_root->bounds = bounds;
}

// Replaces bounds given through SetRootBounds with the union of all elements; calling Build
// directly keeps them.
void RectTree::Rebuild() {
  Bounds all;
  for (Element e : m_elements) all.Add(RectOf(e));
  m_root = std::make_unique<Node>();
  m_root->bounds = all.Rect();
  Build();
}

void RectTree::Build() {
  if (!m_root) m_root = std::make_unique<Node>();
  m_stale = false;
  Node& root = *m_root;
  root.left.reset();
  root.right.reset();
  const UInt32 n = static_cast<UInt32>(m_elements.size());
  Element* run = m_elements.data();
  // First split: wide elements to the front, tall ones to the back; squares
  // go where they overlap less.
  Bounds front, back;
  // Elements before head are in front, those from tail on are at the back, and those between are
  // undecided. A swap brings an undecided element to head, so head does not advance then.
  UInt32 head = 0, tail = n;
  while (head < tail) {
    const IntRect r = RectOf(run[head]);
    bool to_front;
    if (r.height < r.width) {
      to_front = true;
    } else if (r.height > r.width) {
      to_front = false;
    } else {
      // A square sharing an area of 50 with the front bounds and 20 with the back ones goes to the
      // front. A tie goes to the back, so an array of squares only leaves head at 0 and gets no
      // split by shape.
      to_front = OverlapArea(r, back) < OverlapArea(r, front);
    }
    if (to_front) {
      front.Add(r);
      ++head;
    } else {
      back.Add(r);
      --tail;
      std::swap(run[head], run[tail]);
    }
  }
  if (head > 0 && head < n) {
    root.elements = nullptr;
    root.count = 0;
    root.left = std::make_unique<Node>();
    root.left->bounds = front.Rect();
    root.right = std::make_unique<Node>();
    root.right->bounds = back.Rect();
    Split(*root.left, run, head, 1, false);
    Split(*root.right, run + head, n - head, 1, false);
  } else {
    // With all elements in one group the root is split by position itself, starting at depth 0 and
    // so on y. After a split by shape, both children start at depth 1, on x.
    Split(root, run, n, 0, false);
  }
}

// Even depths divide by y and odd ones by x. `retry` says that the other axis has just failed for
// this same node and run.
void RectTree::Split(Node& node, Element* run, UInt32 n, UInt32 depth, bool retry) {
  if (depth >= kMaxDepth || n <= kLeafSize) {
    MakeLeaf(node, run, n);
    return;
  }
  const bool by_x = (depth & 1) != 0;
  // The middle of the node's bounds, with the sum taken in 64 bits: x 10 and width 5 give 12.
  // Centres keep their half, so one at 12.5 falls to the back.
  const Int64 split = by_x ? (2 * Int64{node.bounds.x} + node.bounds.width) / 2
                           : (2 * Int64{node.bounds.y} + node.bounds.height) / 2;
  Bounds front, back;
  UInt32 head = 0, tail = n;
  while (head < tail) {
    const IntRect r = RectOf(run[head]);
    const double centre = by_x ? (2.0 * r.x + r.width) / 2 : (2.0 * r.y + r.height) / 2;
    if (centre <= static_cast<double>(split)) {
      front.Add(r);
      ++head;
    } else {
      back.Add(r);
      --tail;
      std::swap(run[head], run[tail]);
    }
  }
  if (head == 0 || head == n) {
    if (!retry) {
      // One more depth switches the axis while node, run and bounds stay the same. The step still
      // counts towards kMaxDepth, so it can end in a leaf.
      Split(node, run, n, depth + 1, true);
      return;
    }
    // Neither axis separates the run: halve it by area, largest first.
    // Halves with equal bounds (identical rectangles) would only be halved
    // again: the run stays one leaf.
    const std::function<AreaRect(const Element&)> size = [this](const Element& e) {
      const IntRect r = RectOf(e);
      return AreaRect{r.x, r.y, r.width, r.height};
    };
    // The stable sort keeps elements that compare equal in their present order, so the halves
    // don't depend on the sort's implementation.
    std::stable_sort(run, run + n, LargerAreaFirst<Element>(size));
    head = n / 2;
    front = Bounds{};
    back = Bounds{};
    for (UInt32 i = 0; i < n; ++i) (i < head ? front : back).Add(RectOf(run[i]));
    if (front == back) {
      // This leaf may hold more than kLeafSize elements, as may one made at kMaxDepth.
      MakeLeaf(node, run, n);
      return;
    }
  }
  node.elements = nullptr;
  node.count = 0;
  node.left = std::make_unique<Node>();
  node.left->bounds = front.Rect();
  node.right = std::make_unique<Node>();
  node.right->bounds = back.Rect();
  // The children get adjacent runs that don't overlap, so reordering one leaves the other alone.
  // Each may try both axes again.
  Split(*node.left, run, head, depth + 1, false);
  Split(*node.right, run + head, n - head, depth + 1, false);
}

// Appends to `out` without clearing it, in the order of the walk. Right and bottom edges are
// outside: x 10 with width 5 holds 10 to 14, so rectangles that only touch don't both match.
void RectTree::ElementsAt(Int32 x, Int32 y, std::vector<Element>& out) {
  if (m_stale || !m_root) Rebuild();
  auto holds = [x, y](const IntRect& r) { return r.x <= x && x < r.Right() && r.y <= y && y < r.Bottom(); };
  // The root is entered without a test, so root bounds that are too small hide no element.
  std::vector<const Node*> stack{m_root.get()};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (node->IsLeaf()) {
      for (UInt32 i = 0; i < node->count; ++i) {
        if (holds(RectOf(node->elements[i]))) out.push_back(node->elements[i]);
      }
      continue;
    }
    // Child bounds cover their elements, so a child that misses the point
    // holds none of them; bounds whose extent was cut to 32 bits are no
    // test and are always entered.
    for (const Node* child : {node->left.get(), node->right.get()}) {
      if (child == nullptr) continue;
      const IntRect& b = child->bounds;
      if (holds(b) || b.IsEmpty() || b.width == 0x7FFFFFFF || b.height == 0x7FFFFFFF) stack.push_back(child);
    }
  }
}

// A lone root and an absent one both give 0. Nothing is rebuilt here, so a stale tree is measured
// as it was last built.
UInt32 RectTree::Depth() const {
  UInt32 deepest = 0;
  std::vector<std::pair<const Node*, UInt32>> stack;
  if (m_root) stack.push_back({m_root.get(), 0});
  while (!stack.empty()) {
    const auto [node, d] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, d);
    if (node->left) stack.push_back({node->left.get(), d + 1});
    if (node->right) stack.push_back({node->right.get(), d + 1});
  }
  return deepest;
}

UInt32 RectTree::LargestLeaf() const {
  UInt32 largest = 0;
  std::vector<const Node*> stack;
  if (m_root) stack.push_back(m_root.get());
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    // Only leaves count, as Split and Build set an inner node's own count to 0.
    if (node->IsLeaf()) largest = std::max(largest, node->count);
    if (node->left) stack.push_back(node->left.get());
    if (node->right) stack.push_back(node->right.get());
  }
  return largest;
}

}  // namespace Layout
}  // namespace zel
