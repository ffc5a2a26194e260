#include "Layout/Util/RectTree.h"

#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// Elements are indexes into a rectangle list, stored as pointers.
struct Fixture {
  std::vector<IntRect> rects;
  RectTree tree;
  Fixture() {
    tree.SetAccessor([this](RectTree::Element e) { return *static_cast<const IntRect*>(e); });
  }
  void AddAll() {
    for (const IntRect& r : rects) tree.Add(&r);
  }
};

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
  EXPECT_EQ(f.tree.Depth(), 0u);
  EXPECT_EQ(f.tree.Root()->count, 4u);
}

TEST(RectTree, WideAndTallElementsSplitAtTheRoot) {
  Fixture f;
  for (Int32 i = 0; i < 6; ++i) f.rects.push_back({0, i * 100, 1000, 2});   // horizontal segments
  for (Int32 i = 0; i < 6; ++i) f.rects.push_back({i * 100, 0, 2, 1000});   // vertical segments
  f.AddAll();
  f.tree.Rebuild();
  const RectTree::Node* root = f.tree.Root();
  ASSERT_FALSE(root->IsLeaf());
  std::vector<const RectTree::Node*> left, right;
  CollectLeaves(root->left.get(), left);
  CollectLeaves(root->right.get(), right);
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

TEST(RectTree, IdenticalRectanglesStillGiveShortLeaves) {
  Fixture f;
  f.rects.assign(1000, IntRect{5, 5, 20, 20});
  f.AddAll();
  f.tree.Rebuild();
  EXPECT_LE(f.tree.LargestLeaf(), 4u);
  EXPECT_LE(f.tree.Depth(), RectTree::kMaxDepth);
  std::vector<RectTree::Element> hits;
  f.tree.ElementsAt(10, 10, hits);
  EXPECT_EQ(hits.size(), 1000u);
}

TEST(RectTree, DeepNestingIsCappedAtDepth32) {
  Fixture f;
  // Rectangles shrinking towards one corner push splits deep.
  for (Int32 i = 0; i < 3000; ++i) f.rects.push_back({0, 0, 1 + (i % 31) * 97 + i, 1 + (i % 29) * 89 + i});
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
  for (int q = 0; q < 300; ++q) {
    const Int32 x = Int32(random() % 1100), y = Int32(random() % 1100);
    std::vector<RectTree::Element> hits;
    f.tree.ElementsAt(x, y, hits);
    std::vector<const IntRect*> got, want;
    for (RectTree::Element e : hits) got.push_back(static_cast<const IntRect*>(e));
    for (const IntRect& r : f.rects)
      if (r.x <= x && x < r.Right() && r.y <= y && y < r.Bottom()) want.push_back(&r);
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
  tree.Add(&r);
  EXPECT_THROW(tree.Rebuild(), std::bad_function_call);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
