/*
 * Checks the walks over a flow tree, then the direction tables and the shared default condition.
 * The tree tests build small or very deep group nestings and compare child ranges, stacks, the
 * climb to the topmost ancestor and the search for a floating box. The direction tests hold the
 * vector, axis and name lookups against each other, so a change to one table entry shows up as a
 * disagreement.
 */
#include "Layout/FlowDocument/TreeWalk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Layout/FlowDocument/ConditionCallback.h"

#include "Layout/FlowDocument/StartupTables.h"
#include "Layout/Util/TextRecords.h"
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
  // The cast holds because the root has nothing but runs at this point; the group is added after
  // the loop.
  for (ChildRange r(t.root); !r.AtEnd(); r.Advance()) seen += static_cast<testing_elements::FakeRun*>(r.Current())->Text().ToStdString();
  EXPECT_EQ(seen, "ab");
  SimpleGroup* empty = t.Group();
  EXPECT_TRUE(ChildRange(*empty).AtEnd());

  ElementStack stack;
  EXPECT_TRUE(stack.IsEmpty());
  // Top on an empty stack gives null, so a caller can use it without asking IsEmpty first.
  EXPECT_EQ(stack.Top(), nullptr);
  stack.Push(t.root.FirstChild());
  stack.Push(empty);
  EXPECT_EQ(stack.Top(), empty);
  stack.Pop();
  EXPECT_EQ(stack.Top(), t.root.FirstChild());

  // The same walks over a tree that is only read.
  const Tree& read = t;
  std::string kinds;
  // AsConstNode is null for a run, so the two runs and the group give "RRN" in child order.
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
  // The box sits two levels below g, so the search has to go down through inner to find it.
  inner->AddChild<FakeFloat>(kInsertAtPosition, PositionRef(-1));
  EXPECT_TRUE(ChainHoldsFloatingBox(g));
  EXPECT_TRUE(ChainHoldsFloatingBox(t.root.FirstChild()));
  EXPECT_FALSE(ChainHoldsFloatingBox(nullptr));
}

TEST(TreeWalk, DeepNestingIsWalkedWithoutRecursion) {
  Tree t;
  SimpleGroup* node = t.Group();
  SimpleGroup* top = node;
  // At 100,000 levels a walk that used one call frame per level could exhaust the stack. Both
  // searches start at the top and must reach the innermost group, and TopmostAncestor climbs the
  // whole way back.
  for (int i = 0; i < 100000; ++i) node = t.Group(node);
  EXPECT_FALSE(ChainHoldsFloatingBox(top));
  node->AddChild<FakeFloat>(kInsertAtPosition, PositionRef(-1));
  EXPECT_TRUE(ChainHoldsFloatingBox(top));
  EXPECT_EQ(TopmostAncestor(node), &t.root);
}

TEST(StartupTables, DirectionSteps) {
  // The y axis grows downward: three steps up from y 10 give 7.
  EXPECT_EQ(StepAlong({10, 10}, kUp, 3), (Position64{10, 7}));
  EXPECT_EQ(StepAlong({10, 10}, kRight, 3), (Position64{13, 10}));
  EXPECT_EQ(DirectionVector(3).dx, 0);
  EXPECT_EQ(DirectionVector(3).dy, 1);
  EXPECT_EQ(DirectionName(kLeft), StringRef("Left"));
  EXPECT_EQ(DirectionName(kDown), StringRef("Down"));
  // The distance does not fit in 32 bits, so the step has to be computed in 64.
  EXPECT_EQ(StepAlong({0, 0}, kLeft, INT64_C(1) << 40), (Position64{-(INT64_C(1) << 40), 0}));
  EXPECT_EQ(GetEntityTable().count, 256u);
}

// Each direction lies on the axis its vector moves along, and the opposite
// direction (two steps on) moves back; the output's frame axes come from the
// same table.
TEST(StartupTables, DirectionAxesAgreeWithTheVectors) {
  static const struct {
    UInt8 direction;
    // What SelectOnAxis(10, 20) returns: the first argument for left and right, the second for up
    // and down.
    Int32 picked;
  } kCases[] = {{kLeft, 10}, {kUp, 20}, {kRight, 10}, {kDown, 20}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.direction));
    EXPECT_EQ(Direction(c.direction).SelectOnAxis<Int32>(10, 20), c.picked);
    const DirectionStep v = DirectionVector(c.direction);
    // The sum may pass the last direction. kDown is 3, so this asks for 5 and expects the vector
    // of up: DirectionVector wraps round after four, while SelectOnAxis rejects such values in the
    // next test.
    const DirectionStep back = DirectionVector(static_cast<UInt8>(c.direction + 2));
    EXPECT_EQ(std::abs(v.dx) + std::abs(v.dy), 1);
    EXPECT_EQ(v.dy == 0, Direction(c.direction).SelectOnAxis(true, false));
    EXPECT_EQ(back.dx, -v.dx);
    EXPECT_EQ(back.dy, -v.dy);
    const DirectionAxisPair axes = DirectionAxes(c.direction);
    // The second axis of a pair is the vector of the following direction.
    const DirectionStep next = DirectionVector(static_cast<UInt8>(c.direction + 1));
    EXPECT_EQ((std::array<int, 4>{axes.first_dx, axes.first_dy, axes.second_dx, axes.second_dy}),
              (std::array<int, 4>{v.dx, v.dy, next.dx, next.dy}));
  }
}

TEST(StartupTables, SelectOnAxisRejectsBytesThatAreNoDirection) {
  for (UInt8 bad : {UInt8{4}, UInt8{5}, UInt8{7}, UInt8{0xFF}}) {
    SCOPED_TRACE(int(bad));
    try {
      Direction(bad).SelectOnAxis<Int32>(1, 2);
      ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& e) {
      // The condition text is compared literally, so rewording the assertion in SelectOnAxis
      // breaks this test.
      EXPECT_STREQ(e.GetCondition(), "(m_val == eDownDir)");
      EXPECT_STREQ(e.GetFunction(), "SelectOnAxis");
    }
  }
}

TEST(StartupTables, SharedDefaultConditionIsFalse) {
  const auto& shared = DefaultConditionCallback();
  ASSERT_NE(shared, nullptr);
  // Two calls must hand out the same object, not equal copies.
  EXPECT_EQ(shared.get(), DefaultConditionCallback().get());
  EXPECT_FALSE(shared->Evaluate());
  for (bool value : {true, false}) {
    // Describe is given text to extend, so the string is built afresh for each value.
    std::string text = "is ";
    EXPECT_EQ(SimpleConditionCallback(value).Describe(text), value ? "is True" : "is False");
    EXPECT_EQ(SimpleConditionCallback(value).Evaluate(), value);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
