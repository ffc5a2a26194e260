#include "Layout/FlowDocument/TreeWalk.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/ConditionCallback.h"

#include "Layout/FlowDocument/StartupTables.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

// A floating box stand-in: only its kind matters here.
class FakeFloat : public iContentElement {
 public:
  explicit FakeFloat(iContentNodeBase* container) : iContentElement(container) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kFloatingBox; }
  iContentElement* CopyInto(iContentNode*, UInt32, Int32, const void*) const override { return nullptr; }
  iMutableElement* CreateMutable(iMutableElement*, iPaginationContext*) const override { return nullptr; }
  void Serialize(iTreeSerializer&, UInt32) const override {}
};

TEST(TreeWalk, ChildRangesAndStacks) {
  Tree t;
  t.Run("a");
  t.Run("b");
  std::string seen;
  for (ChildRange r(t.root); !r.AtEnd(); r.Advance()) seen += static_cast<testing_elements::FakeRun*>(r.Current())->Text().ToStdString();
  EXPECT_EQ(seen, "ab");
  SimpleGroup* empty = t.Group();
  EXPECT_TRUE(ChildRange(*empty).AtEnd());

  ElementStack stack;
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.Top(), nullptr);
  stack.Push(t.root.FirstChild());
  stack.Push(empty);
  EXPECT_EQ(stack.Top(), empty);
  stack.Pop();
  EXPECT_EQ(stack.Top(), t.root.FirstChild());

  // The same walks over a tree that is only read.
  const Tree& read = t;
  std::string kinds;
  for (ConstChildRange r(read.root); !r.AtEnd(); r.Advance()) kinds += r.Current()->AsConstNode() ? "N" : "R";
  EXPECT_EQ(kinds, "RRN");
  ConstElementStack open;
  open.Push(read.root.ConstFirstChild());
  EXPECT_EQ(open.Top(), read.root.ConstFirstChild());
  EXPECT_EQ(open.Count(), 1u);
}

TEST(TreeWalk, TopmostAncestorAndFloatSearch) {
  Tree t;
  SimpleGroup* g = t.Group();
  SimpleGroup* inner = t.Group(g);
  testing_elements::FakeRun* run = t.Run("x", inner);
  EXPECT_EQ(TopmostAncestor(run), &t.root);
  EXPECT_EQ(TopmostAncestor(&t.root), &t.root);
  EXPECT_EQ(TopmostAncestor(nullptr), nullptr);

  EXPECT_FALSE(ChainHoldsFloatingBox(g));
  inner->AddChild<FakeFloat>(kInsertAtPosition, PositionRef(-1));
  EXPECT_TRUE(ChainHoldsFloatingBox(g));
  EXPECT_TRUE(ChainHoldsFloatingBox(t.root.FirstChild()));
  EXPECT_FALSE(ChainHoldsFloatingBox(nullptr));
}

TEST(TreeWalk, DeepNestingIsWalkedWithoutRecursion) {
  Tree t;
  SimpleGroup* node = t.Group();
  SimpleGroup* top = node;
  for (int i = 0; i < 100000; ++i) node = t.Group(node);
  EXPECT_FALSE(ChainHoldsFloatingBox(top));
  node->AddChild<FakeFloat>(kInsertAtPosition, PositionRef(-1));
  EXPECT_TRUE(ChainHoldsFloatingBox(top));
  EXPECT_EQ(TopmostAncestor(node), &t.root);
}

TEST(StartupTables, DirectionSteps) {
  EXPECT_EQ(StepAlong({10, 10}, kUp, 3), (Position64{10, 7}));
  EXPECT_EQ(StepAlong({10, 10}, kRight, 3), (Position64{13, 10}));
  EXPECT_EQ(DirectionVector(3).dx, 0);
  EXPECT_EQ(DirectionVector(3).dy, 1);
  EXPECT_EQ(DirectionName(kLeft), StringRef("Left"));
  EXPECT_EQ(DirectionName(kDown), StringRef("Down"));
  EXPECT_EQ(StepAlong({0, 0}, kLeft, INT64_C(1) << 40), (Position64{-(INT64_C(1) << 40), 0}));
  EXPECT_EQ(GetEntityTable().count, 256u);
}

TEST(StartupTables, SharedDefaultConditionIsFalse) {
  const auto& shared = DefaultConditionCallback();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared.get(), DefaultConditionCallback().get());
  EXPECT_FALSE(shared->Evaluate());
  for (bool value : {true, false}) {
    std::string text = "is ";
    EXPECT_EQ(SimpleConditionCallback(value).Describe(text), value ? "is True" : "is False");
    EXPECT_EQ(SimpleConditionCallback(value).Evaluate(), value);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
