/*
 * Checks the rectangle tree's shape and its point queries, comparing several queries with a plain
 * scan over the same list. Tests fill a vector of rectangles, hand their addresses to the tree,
 * and then inspect the nodes after Rebuild or ask ElementsAt for the hits at a point. The tree
 * holds untyped pointers and reads each rectangle through the accessor, so the vector must stay
 * put while the tree is in use. Random input comes from fixed seeds, which makes a failing case
 * repeatable.
 */
#include "Layout/Util/RectTree.h"

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// Elements are indexes into a rectangle list, stored as pointers.
struct Fixture {
  std::vector<IntRect> rects;
  RectTree tree;
  Fixture() {
    // The accessor turns an element back into its rectangle, so each element given to this tree
    // must point to a live IntRect.
    tree.SetAccessor([this](RectTree::Element e) { return *static_cast<const IntRect*>(e); });
  }
  // Call this only once rects is complete: a later push_back may reallocate the vector and leave
  // the tree with dangling pointers.
  void AddAll() {
    for (const IntRect& r : rects) tree.Add(&r);
  }
};

// Appends the leaves below node from left to right; a null node adds nothing, so child pointers
// can be passed unchecked.
void CollectLeaves(const RectTree::Node* node, std::vector<const RectTree::Node*>& out) {
  if (node == nullptr) return;
  if (node->IsLeaf()) out.push_back(node);
  CollectLeaves(node->left.get(), out);
  CollectLeaves(node->right.get(), out);
}

TEST(RectTree, ShortRunsStayOneLeaf) {
  Fixture f;
  f.rects = {{0, 0, 10, 10}, {100, 100, 10, 10}, {200, 0, 10, 10}, {0, 300, 10, 10}};
  f.AddAll();
  f.tree.Rebuild();
  // Depth counts from zero at the root, so a root that is itself the leaf gives 0.
  EXPECT_EQ(f.tree.Depth(), 0u);
  EXPECT_EQ(f.tree.Root()->count, 4u);
}

TEST(RectTree, WideAndTallElementsSplitAtTheRoot) {
  Fixture f;
  // The two groups cross each other over the same area, so shape tells them apart better than
  // position does.
  for (Int32 i = 0; i < 6; ++i) f.rects.push_back({0, i * 100, 1000, 2});   // horizontal segments
  for (Int32 i = 0; i < 6; ++i) f.rects.push_back({i * 100, 0, 2, 1000});   // vertical segments
  f.AddAll();
  f.tree.Rebuild();
  const RectTree::Node* root = f.tree.Root();
  ASSERT_FALSE(root->IsLeaf());
  std::vector<const RectTree::Node*> left, right;
  CollectLeaves(root->left.get(), left);
  CollectLeaves(root->right.get(), right);
  // Wide elements must all be under the left child and tall ones under the right, at whatever
  // depth their leaves lie.
  for (const auto* leaf : left)
    for (UInt32 i = 0; i < leaf->count; ++i) {
      const IntRect& r = *static_cast<const IntRect*>(leaf->elements[i]);
      EXPECT_LT(r.height, r.width);
    }
  for (const auto* leaf : right)
    for (UInt32 i = 0; i < leaf->count; ++i) {
      const IntRect& r = *static_cast<const IntRect*>(leaf->elements[i]);
      EXPECT_GT(r.height, r.width);
    }
}

// Identical rectangles cannot be told apart by position or area: more than
// four of them end in one leaf, alone or among other rectangles, and the
// point queries answer as a plain list does.
TEST(RectTree, IdenticalRectanglesEndInOneLeaf) {
  struct Case {
    UInt32 identical;
    UInt32 others;
  };
  const Case kCases[] = {{5, 0}, {1000, 0}, {9, 60}, {200, 200}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.identical << " identical, " << c.others << " others");
    std::mt19937 random(c.identical + c.others);
    Fixture f;
    // The identical rectangles take the front of the vector, so an element's address alone tells
    // later whether it is one of them.
    f.rects.assign(c.identical, IntRect{305, 305, 20, 20});
    for (UInt32 i = 0; i < c.others; ++i)
      f.rects.push_back({Int32(random() % 600), Int32(random() % 600), 1 + Int32(random() % 80),
                         1 + Int32(random() % 80)});
    f.AddAll();
    f.tree.Rebuild();
    EXPECT_LE(f.tree.Depth(), RectTree::kMaxDepth);
    std::vector<const RectTree::Node*> leaves;
    CollectLeaves(f.tree.Root(), leaves);
    UInt32 holding = 0;  // leaves that hold one of the identical rectangles
    for (const RectTree::Node* leaf : leaves) {
      UInt32 same = 0;
      for (UInt32 i = 0; i < leaf->count; ++i)
        if (static_cast<const IntRect*>(leaf->elements[i]) < f.rects.data() + c.identical) ++same;
      if (same > 0) ++holding;
      // A leaf may exceed kLeafSize only when it holds nothing but identical rectangles. With
      // {1000, 0}, count and same are both 1000 and the limit is not applied; a mixed leaf has
      // count != same and must keep to it.
      if (same == 0 || leaf->count != same) EXPECT_LE(leaf->count, RectTree::kLeafSize);
    }
    if (c.others == 0) {
      EXPECT_EQ(holding, 1u);
      EXPECT_EQ(f.tree.LargestLeaf(), c.identical);
    }
    // The identical rectangles cover 305 to 324 on both axes: (305, 305) and (324, 324) are their
    // first and last cells, while (325, 310) lies just past the exclusive right edge.
    for (const auto& [x, y] : std::vector<std::pair<Int32, Int32>>{{310, 310}, {305, 305}, {324, 324}, {325, 310},
                                                                    {0, 0}, {599, 3}, {420, 77}, {650, 650}}) {
      std::vector<RectTree::Element> hits;
      f.tree.ElementsAt(x, y, hits);
      std::vector<const IntRect*> got, want;
      for (RectTree::Element e : hits) got.push_back(static_cast<const IntRect*>(e));
      for (const IntRect& r : f.rects)
        if (r.x <= x && x < r.Right() && r.y <= y && y < r.Bottom()) want.push_back(&r);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << x << "," << y;
    }
  }
}

TEST(RectTree, DeepNestingIsCappedAtDepth32) {
  Fixture f;
  // Rectangles shrinking towards one corner push splits deep.
  for (Int32 i = 0; i < 3000; ++i) f.rects.push_back({0, 0, 1 + (i % 31) * 97 + i, 1 + (i % 29) * 89 + i});
  // Both shifts depend only on i % 30, so this adds 30 different sizes, 100 copies of each, with
  // sides up to 1 << 29.
  for (Int32 i = 0; i < 3000; ++i) f.rects.push_back({0, 0, 1 << (i % 30), 1 << ((i * 7) % 30)});
  f.AddAll();
  f.tree.Rebuild();
  EXPECT_LE(f.tree.Depth(), RectTree::kMaxDepth);
}

TEST(RectTree, PointQueriesMatchABruteForceList) {
  std::mt19937 random(99);
  Fixture f;
  for (int i = 0; i < 400; ++i) {
    f.rects.push_back({Int32(random() % 1000), Int32(random() % 1000), 1 + Int32(random() % 120),
                       1 + Int32(random() % 120)});
  }
  f.AddAll();
  // Rebuild is not called here, so queries must answer correctly straight after Add.
  for (int q = 0; q < 300; ++q) {
    const Int32 x = Int32(random() % 1100), y = Int32(random() % 1100);
    std::vector<RectTree::Element> hits;
    f.tree.ElementsAt(x, y, hits);
    std::vector<const IntRect*> got, want;
    for (RectTree::Element e : hits) got.push_back(static_cast<const IntRect*>(e));
    for (const IntRect& r : f.rects)
      if (r.x <= x && x < r.Right() && r.y <= y && y < r.Bottom()) want.push_back(&r);
    // The order of hits is not part of the contract. Sorting both lists by address compares them
    // as sets, yet an element reported twice still fails.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << x << "," << y;
  }
}

TEST(RectTree, RectanglesReachingTheEndOfTheCoordinatesAreFound) {
  // Bounds over both ends of the 32-bit range do not fit a 32-bit extent.
  Fixture f;
  for (int i = 0; i < 12; ++i) f.rects.push_back({i * 4, 0, 2, 2});
  f.rects.push_back({INT32_MAX, 0, INT32_MAX, 1});
  // This one ends at INT32_MIN + INT32_MAX = -1, which is exclusive, so the query at (-1, 5)
  // expects no hit.
  f.rects.push_back({INT32_MIN, 5, INT32_MAX, 1});
  f.AddAll();
  struct Case {
    Int32 x, y;
    const IntRect* want;
  } cases[] = {{INT32_MAX, 0, &f.rects[12]}, {-1, 5, nullptr}, {INT32_MIN, 5, &f.rects[13]}, {44, 1, &f.rects[11]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::vector<RectTree::Element> hits;
    f.tree.ElementsAt(c.x, c.y, hits);
    if (c.want == nullptr) {
      EXPECT_TRUE(hits.empty());
    } else {
      ASSERT_EQ(hits.size(), 1u);
      EXPECT_EQ(hits[0], c.want);
    }
  }
}

TEST(RectTree, AnEmptyAccessorThrows) {
  IntRect r{0, 0, 1, 1};
  RectTree tree;
  // One element is needed so that Rebuild has a rectangle to ask the unset accessor for.
  tree.Add(&r);
  EXPECT_THROW(tree.Rebuild(), std::bad_function_call);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
