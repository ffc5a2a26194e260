/*
 * Checks reference and signal elements of the flow document: how they are laid out, written,
 * copied and released. Each test builds a small tree, adds elements under its root and reads the
 * effects from helpers: the pagination context records layout requests, the serializer records its
 * output as text, and the document records events and counts live allocations. A reference carries
 * a separate target beside its own children, while a signal carries a type and an optional set of
 * structure properties.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::FakeRun;
using testing_elements::Tree;

TEST(ReferencesTest, LayoutDependsOnKindAndContent) {
  struct Case {
    const char* name;
    Int32 kind;
    bool target_content;
    bool own_children;
    PoolIndex expect;
  };
  // Kind 1 uses its target when that has content, even if it has children of its own; otherwise it
  // falls back to those children, and with neither it yields a null element. Kind 2 takes its own
  // children although the target is filled.
  const Case cases[] = {
      {"kind 1 with target content", 1, true, true, kPoolReference},
      {"kind 2 goes through its own children", 2, true, true, kPoolTextRun},
      {"kind 1 with nothing at all", 1, false, false, kPoolNullElement},
      {"kind 1 with an empty target", 1, false, true, kPoolTextRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    SimpleReference* ref = SimpleReference::Add(t.root, c.kind, kInsertAtPosition, PositionRef(-1));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Target()->GetVerticalPlacement(), 5);
    if (c.target_content) ref->Target()->AddChild<FakeRun>(kInsertAtPosition, PositionRef(-1), "t");
    if (c.own_children) t.Run("own", ref);
    test::FakePaginationContext context(&t.doc);
    iMutableElement* laid = ref->CreateMutable(nullptr, &context);
    ASSERT_NE(laid, nullptr);
    // The first request shows which route was chosen; any later ones are not compared.
    EXPECT_EQ(context.Requests().front().kind, c.expect);
  }
}

TEST(ReferencesTest, TargetIsOwnedAndSerializedFirst) {
  Tree t;
  SimpleReference* ref = SimpleReference::Add(t.root, 1, kInsertAtPosition, PositionRef(-1));
  SimpleReference* other = SimpleReference::Add(t.root, 2, kInsertAtPosition, PositionRef(-1));
  EXPECT_NE(ref->Id(), other->Id());
  ref->SetFlagsWord(0);
  ref->Target()->AddChild<FakeRun>(kInsertAtPosition, PositionRef(-1), "in target");
  // Text inside the target does not make the reference text content; only the run added to the
  // reference itself does.
  EXPECT_FALSE(ref->IsTextContent());
  t.Run("mine", ref);
  EXPECT_TRUE(ref->IsTextContent());
  test::RecordingTreeSerializer out;
  ref->Serialize(out, 0);
  const std::string text = out.Text();
  // Position 0 means the output starts with the target, ahead of the reference's own children.
  EXPECT_EQ(text.find("StartObject Target\nInt32 VerticalPlacement=5\n"), 0u) << text;
  EXPECT_LT(text.find("in target"), text.find("mine"));
  auto* copy = static_cast<SimpleReference*>(ref->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(copy->ReferenceKind(), 1);
  // The copy has a target of its own, but the run inside the original target is not carried over.
  // The count of 1 below is the copied "mine" run, so the target is not counted as a child.
  EXPECT_EQ(copy->Target()->FirstChild(), nullptr);
  EXPECT_EQ(copy->ChildCount(true, nullptr), 1);
  // Clearing the root must free the targets along with their references, or the live count stays
  // above zero. After this, ref, other and copy all dangle.
  t.root.ClearChildren();
  EXPECT_EQ(t.doc.Allocator().Live(), 0u);
}

TEST(SignalsTest, QueriesByType) {
  Tree t;
  for (Int32 type = 0; type <= 20; ++type) {
    SCOPED_TRACE(type);
    SimpleSignal* s = t.root.AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), type);
    EXPECT_EQ(s->IsPageBreak(), type == SignalPageBreak);
    // Types 8, 9, 10 and 16 are the markers, and exactly these are out of line; the page break is
    // tested by its own constant.
    const bool marker = type == 8 || type == 9 || type == 10 || type == 16;
    EXPECT_EQ(s->IsMarker(), marker);
    EXPECT_EQ(s->IsOutOfLine(), marker);
    EXPECT_FALSE(s->IsColumnBreak());
  }
}

TEST(SignalsTest, SerializesTypeAndStructureProperties) {
  Tree t;
  SimpleSignal* s = t.root.AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalNewLine);
  s->SetFlagsWord(0);
  test::RecordingTreeSerializer plain;
  s->Serialize(plain, 0);
  EXPECT_EQ(plain.Text(), "Int32 SignalType=3\n");
  // The same signal without properties writes nothing about them by default, but an explicit Null
  // once defaults are requested.
  test::RecordingTreeSerializer all;
  s->Serialize(all, SerializeFlags::kDefaults);
  EXPECT_EQ(all.Text(), "Int32 SignalType=3\nNull StructProps\n");
  iSettableProperties* first = s->GetPropertySet(Key::StructProps, 0);
  iSettableProperties* second = s->GetPropertySet(Key::StructProps, 0);
  EXPECT_NE(s->GetStructProps(), nullptr);
  // GetStructProps must match the set returned by the latest GetPropertySet call, so the changes
  // below go through second and not first.
  EXPECT_EQ(s->GetStructProps(), second);
  (void)first;
  const OwnedPropertyValue id(42.0);
  second->SetProperty(Key::Id, id, 0);
  test::RecordingTreeSerializer with;
  s->Serialize(with, 0);
  // The signal writes only the name of its property set; the set itself follows in Resources.
  // Finish therefore comes before the text is read. The Id given as 42.0 is written as the integer
  // 42.
  with.Finish();
  EXPECT_EQ(with.Text(),
            "Int32 SignalType=3\nText StructProps=\"StructProps1\"\n"
            "StartObject Resources\nStartObject StructProps1\nUInt32 Id=42\nEndObject\nEndObject\n");
}

TEST(SignalsTest, CopiesKeepTypeAndPropertiesAndLayOutAfterThePrevious) {
  Tree t;
  SimpleSignal* s = t.root.AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalTab);
  s->CreateStructProps().m_id = 9;
  FakeRun* after = t.Run("after");
  // Drops the events caused by building the tree, so that the list checked below holds only what
  // the copy raised.
  t.doc.ClearEvents();
  auto* copy = static_cast<SimpleSignal*>(s->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(copy->GetSignalType(), SignalTab);
  ASSERT_NE(copy->GetStructProps(), nullptr);
  EXPECT_EQ(copy->GetStructProps()->m_id, 9);
  EXPECT_EQ(t.doc.Events(), (std::vector<std::string>{"copied"}));
  test::FakePaginationContext context(&t.doc);
  iMutableElement* laid = s->CreateMutable(nullptr, &context);
  EXPECT_EQ(context.Requests().back().signal_type, SignalTab);
  // The copy is added before this check, yet the laid-out signal's sibling is still the run that
  // follows it in the root.
  EXPECT_EQ(laid->Sibling(), after);
  // A value of the wrong type is accepted, not refused: SetProperty returns true, the signal type
  // falls back to 0 and the structure properties are dropped.
  const OwnedPropertyValue text(StringRef("x"));
  EXPECT_TRUE(s->SetProperty(Key::SignalType, text, 0));
  EXPECT_EQ(s->GetSignalType(), 0);
  EXPECT_TRUE(s->SetProperty(Key::StructProps, text, 0));
  EXPECT_EQ(s->GetStructProps(), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
