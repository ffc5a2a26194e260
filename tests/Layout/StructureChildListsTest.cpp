/*
 * Checks how a structure node's child list is matched by key, erased by range, removed from,
 * resized and torn down. Parent builds a flat list and Types renders it as one string, so a step
 * can compare order and content at once. Steps on the same node work on the list the previous step
 * left, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/FlowDocument/impl/StructureChildLists.h"

namespace zel {
namespace Layout {
namespace {

std::string Types(const StructureNode& parent) {
  std::string out;
  // An empty slot has no node to read a type from and shows as "-", which makes the slots added by
  // growing a list visible.
  for (const auto& c : parent.children) out += (out.empty() ? "" : ",") + (c ? c->type : std::string("-"));
  return out;
}

StructureNode Parent(std::initializer_list<const char*> types) {
  StructureNode p("Root", "", "");
  for (const char* t : types) p.AppendChild(t, "", "");
  return p;
}

TEST(StructureChildListsTest, KeysAreTypeThenAttributesThenTheWholeMarker) {
  StructureNode n("Link", "uri=", "x");
  static const struct {
    const char* key;
    bool matches;
  } kCases[] = {
      {"Linkuri=x", true}, {"Linkuri=", false}, {"Linkuri=xy", false}, {"Link", false},
      {"Figureuri=x", false}, {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(n.Matches(StringRef(c.key)), c.matches) << c.key;
  StructureNode bare("TH", "", "");
  EXPECT_TRUE(bare.Matches(StringRef("TH")));
  EXPECT_FALSE(bare.Matches(StringRef("THx")));
}

TEST(StructureChildListsTest, EraseRemoveAndResize) {
  StructureNode p = Parent({"A", "B", "C"});
  // The range is half open, so 1 to 2 takes out only B. The result is the index where the range
  // began, even for the out-of-range call below, which returns 5 and changes nothing.
  EXPECT_EQ(EraseStructureChildren(p, 1, 2), 1u);
  EXPECT_EQ(Types(p), "A,C");
  EXPECT_EQ(EraseStructureChildren(p, 1, 1), 1u);  // an empty range
  EXPECT_EQ(EraseStructureChildren(p, 5, 9), 5u);
  EXPECT_EQ(Types(p), "A,C");

  StructureNode twice = Parent({"X", "Decorative", "Y", "Decorative"});
  EXPECT_TRUE(RemoveStructureChild(twice, StringRef("Decorative")));
  EXPECT_EQ(Types(twice), "X,Y,Decorative");  // only the first match goes
  EXPECT_FALSE(RemoveStructureChild(twice, StringRef("Z")));
  EXPECT_EQ(Types(twice), "X,Y,Decorative");

  StructureNode one = Parent({"A"});
  ResizeStructureChildren(one, 3);
  EXPECT_EQ(Types(one), "A,-,-");
  StructureNode three = Parent({"A", "B", "C"});
  ResizeStructureChildren(three, 1);
  EXPECT_EQ(Types(three), "A");
  EXPECT_THROW(ResizeStructureChildren(three, kMaxStructureChildren + 1), Common::BadAllocException);
  EXPECT_EQ(Types(three), "A");  // unchanged by the refused request

  StructureNode all = Parent({"A", "B", "C"});
  DestroyStructureChildren(all);
  EXPECT_TRUE(all.children.empty());
}

TEST(StructureChildListsTest, DeepTreesAreDestroyedWithoutRecursion) {
  auto root = std::make_unique<StructureNode>("Root", "", "");
  StructureNode* n = root.get();
  // AppendChild returns the new child, so each round goes one level deeper.
  for (int i = 0; i < 200000; ++i) n = n->AppendChild("P", "", "");
  DestroyStructureChildren(*root);
  EXPECT_TRUE(root->children.empty());
  // The first teardown destroyed the node n pointed to, so the first round must start again from
  // the root.
  for (int i = 0; i < 200000; ++i) n = (i == 0 ? root.get() : n)->AppendChild("P", "", "");
  DestroyStructureNode(std::move(root));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
