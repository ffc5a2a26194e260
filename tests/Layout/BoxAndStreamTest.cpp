/*
 * Checks the box node of the flow document and the content streams that let several boxes share
 * one flow. The box tests write through typed setters, keyed properties or copying and read the
 * result back through getters, raw insets or recorded serialization. The stream tests build a
 * chain with AddStreamContinuation: the first box wraps its content in a head stream, a later box
 * loses its own content, and its stream refers back to the head. Insertion, copying and
 * destruction are then followed through that shared head, so the order of the calls in a test
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/IndirectContentStream.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Children;
using testing_elements::FakeRun;
using testing_elements::Tree;

SimpleBox* Box(Tree& t, iContentNode* parent = nullptr) {
  // A null parent means the tree's root; the cast gives both arms of the conditional one type.
  return (parent != nullptr ? parent : static_cast<iContentNode*>(&t.root))
      ->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
}

TEST(BoxTest, SizesAreExtentsInLayoutUnits) {
  Tree t;
  SimpleBox* b = Box(t);
  EXPECT_EQ(b->GetWidth(), 0.0);
  EXPECT_EQ(b->GetHeight(), 0.0);
  b->SetWidth(10);
  EXPECT_EQ(b->GetWidth(), 10.0);
  // One unit of width is 40 stored units, so 10 becomes 400, and SetWidth puts it in the right
  // inset.
  EXPECT_EQ(b->SizeInsets().right, 400);
  b->SetSize(kLeft, 2);
  EXPECT_EQ(b->GetWidth(), 12.0);
  // The insets now add up to -5 + 3 = -2, and the getter reports the size without the sign.
  b->SetSize(kLeft, -5).SetSize(kRight, 3);
  EXPECT_EQ(b->GetWidth(), 2.0);
  // 12.0125 * 40 is 480.5, halfway between two integers, which is where the rounding rule shows.
  b->SetHeight(12.0125);
  EXPECT_EQ(b->SizeInsets().up, 480);  // ties to even
  // A value far beyond 32 bits stops at the largest Int32 instead of wrapping.
  b->SetHeight(1e300);
  EXPECT_EQ(b->SizeInsets().up, 2147483647);
}

TEST(BoxTest, KeyedSettingsAndNestedRecords) {
  Tree t;
  SimpleBox* b = Box(t);
  b->GetOrCreateTransformation();
  const OwnedPropertyValue any(1.0);
  // The transformation exists before this write, so the null afterwards shows that setting the key
  // drops the record. Asking for its property set does not create it again.
  EXPECT_TRUE(b->SetProperty(Key::Transformation, any, 0));
  EXPECT_EQ(b->Transformation(), nullptr);
  EXPECT_EQ(b->GetPropertySet(Key::Transformation, 0), nullptr);
  EXPECT_EQ(b->GetPropertySet(Key::Size, 0), static_cast<iSettableProperties*>(&b->SizeInsets()));
  const OwnedPropertyValue left(80.0);
  // The nested record takes stored units, not box units: 80 / 40 reads back as 2.0.
  b->GetPropertySet(Key::InnerPadding, 0)->SetProperty(Key::Left, left, 0);
  EXPECT_EQ(b->GetInnerPadding(kLeft), 2.0);
  const OwnedPropertyValue colour(4278190335.0);
  EXPECT_TRUE(b->SetProperty(Key::Background, colour, 0));
  EXPECT_EQ(b->GetBackgroundColor(), 0xFF0000FFu);
  EXPECT_NE(b->GetPropertySet(Key::Borders, 0), nullptr);
  // The test asks whether the requested bits are set, so an empty mask passes. Setting and
  // clearing return the resulting flags: 0x6 without 0x2 leaves 0x4.
  EXPECT_TRUE(b->TestBoxFlags(0));
  EXPECT_EQ(b->SetBoxFlags(0x6), 0x6);
  EXPECT_FALSE(b->TestBoxFlags(0x9));
  EXPECT_EQ(b->ClearBoxFlags(0x2), 0x4);
}

TEST(BoxTest, SerializeWithAndWithoutDefaults) {
  Tree t;
  SimpleBox* b = Box(t);
  test::RecordingTreeSerializer plain;
  b->Serialize(plain, 0);
  EXPECT_EQ(plain.Text(), "");
  test::RecordingTreeSerializer all;
  b->Serialize(all, SerializeFlags::kDefaults);
  const std::string text = all.Text();
  // Only the part before the borders is compared. The gravities start at 3 and 1, not at 0.
  EXPECT_EQ(text.substr(0, text.find("Null Borders")),
            "StartObject Size\nInt32 Left=0\nInt32 Up=0\nInt32 Right=0\nInt32 Down=0\nEndObject\n"
            "StartObject InnerPadding\nInt32 Left=0\nInt32 Up=0\nInt32 Right=0\nInt32 Down=0\nEndObject\n"
            "Int32 HorizontalJustification=1\nInt32 VerticalJustification=1\n"
            "Int32 HorizontalScalability=1\nInt32 VerticalScalability=1\n"
            "Int32 HorizontalGravity=3\nInt32 VerticalGravity=1\n"
            "UInt32 Background=0\nNull BackgroundGradient\nNull Transformation\n");
}

TEST(BoxTest, TransformationsRotateAndCopy) {
  Tree t;
  SimpleBox* b = Box(t);
  iTransformation& tr = b->GetOrCreateTransformation();
  tr.Rotate(90);
  const Common::Matrix2D& m = tr.GetMatrix();
  // A quarter turn has cosine 0 and sine 1; the tolerance absorbs the floating-point error of the
  // angle.
  EXPECT_NEAR(m.m_a, 0, 1e-12);
  EXPECT_NEAR(m.m_b, 1, 1e-12);
  EXPECT_NEAR(m.m_c, -1, 1e-12);
  EXPECT_NEAR(m.m_d, 0, 1e-12);
  tr.SetDepthLevel(2.5, false).SetHorizontalCenterAlignment(kAlignmentEnd);
  // Width 5 and gravity 7 differ from the defaults 0 and 3, so a copy that started from a fresh
  // box would be noticed.
  b->SetWidth(5).SetHorizontalGravity(7);
  auto* copy = static_cast<SimpleBox*>(b->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy->Transformation(), nullptr);
  EXPECT_EQ(copy->Transformation()->GetDepthLevel(), 2.5);
  EXPECT_FALSE(copy->Transformation()->GetDepthLevelIsRelative());
  EXPECT_EQ(copy->GetWidth(), 5.0);
  EXPECT_EQ(copy->GetHorizontalGravity(), 7);
  test::RecordingTreeSerializer out;
  tr.Serialize(out);
  EXPECT_NE(out.Text().find("Text HorizontalTransformationCenterAlignment=\"AlignmentEnd\""), std::string::npos);
  EXPECT_NE(out.Text().find("Text Matrix=\"<"), std::string::npos);
}

// Three sibling boxes under one root. The member initialisers run in declaration order after the
// Tree base, and with it the root, has been built, so Box can already use *this.
struct Chain : Tree {
  SimpleBox* a = Box(*this);
  SimpleBox* b = Box(*this);
  SimpleBox* c = Box(*this);
  // Needs a box whose first child is a stream, that is, one that was wrapped or joined to a chain
  // before.
  IndirectContentStream* StreamOf(SimpleBox* box) {
    return static_cast<IndirectContentStream*>(box->FirstChild()->AsNode());
  }
};

TEST(IndirectContentStreamTest, ChainsNumberTheirStreamsAndShareTheHeadContent) {
  Chain t;
  t.Run("one", t.a);
  t.Run("old", t.b);
  t.a->AddStreamContinuation(*t.b);
  t.a->AddStreamContinuation(*t.c);
  IndirectContentStream* head = t.StreamOf(t.a);
  EXPECT_EQ(head->Head(), nullptr);
  // On the head this is the number of streams in the chain, itself included; on a continuation it
  // is the position, with the head as 0.
  EXPECT_EQ(head->OrderOrCount(), 3u);
  EXPECT_EQ(Children(*t.b), "*");  // "old" was destroyed
  IndirectContentStream* second = t.StreamOf(t.b);
  IndirectContentStream* third = t.StreamOf(t.c);
  EXPECT_EQ(second->Head(), head);
  EXPECT_EQ(second->OrderOrCount(), 1u);
  EXPECT_EQ(third->OrderOrCount(), 2u);
  EXPECT_EQ(third->StreamIndex(), head->StreamIndex());
  // Insertions anywhere in the chain land in the head's content root, the
  // group the wrapping put before the moved content.
  t.Run("more", t.c);
  EXPECT_EQ(t.c->ContentRoot(), head->ContentRoot());
  EXPECT_EQ(Children(*head), "*,one");
  EXPECT_EQ(Children(*head->ContentRoot()), "more");
  test::RecordingTreeSerializer out;
  third->Serialize(out, 0);
  EXPECT_EQ(out.Text(), "UInt32 StreamIndex=0\nUInt32 ListOrder=2\nUInt32 ListSize=3\nBool HasHeadStream=true\n");
  test::RecordingTreeSerializer head_out;
  // The head owns the content, so children have to be left out to get just its four fields; the
  // continuation above wrote none with flags 0.
  head->Serialize(head_out, SerializeFlags::kNoChildren | SerializeFlags::kNoFlagsKey | SerializeFlags::kNoTrackedChanges);
  EXPECT_EQ(head_out.Text(), "UInt32 StreamIndex=0\nUInt32 ListOrder=0\nUInt32 ListSize=3\nBool HasHeadStream=false\n");
}

TEST(IndirectContentStreamTest, WrappingPutsAGroupFirstUnlessTheContentStartsWithOne) {
  Chain t;
  t.Run("x", t.a);
  IndirectContentStream* s = IndirectContentStream::WrapInContentStream(*t.a);
  EXPECT_EQ(Children(*t.a), "*");
  EXPECT_EQ(Children(*s), "*,x");
  EXPECT_TRUE(IsOfKind(s->FirstChild()->TypeMask(), TypeMask::kGroup));
  EXPECT_EQ(s->LastChild()->Parent(), s);
  // Box b already starts with a group, so that group becomes the content root and no second one is
  // added.
  SimpleGroup* g = t.Group(t.b);
  IndirectContentStream* s2 = IndirectContentStream::WrapInContentStream(*t.b);
  EXPECT_EQ(s2->FirstChild(), g);
  EXPECT_EQ(s2->ContentRoot(), g);
}

TEST(IndirectContentStreamTest, CopiesJoinTheChain) {
  Chain t;
  t.a->AddStreamContinuation(*t.b);
  IndirectContentStream* head = t.StreamOf(t.a);
  IndirectContentStream* copy = static_cast<IndirectContentStream*>(
      t.StreamOf(t.b)->CopyInto(t.c, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Head(), head);
  // Copying a continuation appends to its chain: the copy follows t.b's order 1, and the head's
  // count rises from 2 to 3.
  EXPECT_EQ(copy->OrderOrCount(), 2u);
  EXPECT_EQ(head->OrderOrCount(), 3u);
}

// A chain may not continue into the container that holds its head: that
// would free the content it flows.
TEST(IndirectContentStreamTest, AChainDoesNotContinueIntoItsOwnHead) {
  Chain t;
  t.Run("keep", t.a);
  t.a->AddStreamContinuation(*t.a);
  IndirectContentStream* head = t.StreamOf(t.a);
  // The box still gets its head stream, but the chain stays at one member and the run survives.
  EXPECT_EQ(head->OrderOrCount(), 1u);
  EXPECT_EQ(Children(*head), "*,keep");
  EXPECT_EQ(IndirectContentStream::AddIndirectContentStream(*head, *head, kInsertAtPosition, PositionRef(-1)), nullptr);
}

// Continuations must not keep pointing at a head that is gone.
TEST(IndirectContentStreamTest, DestroyingTheHeadDetachesItsContinuations) {
  Chain t;
  t.Run("text", t.a);
  t.a->AddStreamContinuation(*t.b);
  t.a->AddStreamContinuation(*t.c);
  IndirectContentStream* second = t.StreamOf(t.b);
  IndirectContentStream* third = t.StreamOf(t.c);
  // This destroys the head stream along with its box. The continuations live in other boxes, so
  // second and third stay usable, while t.a must not be used any more.
  t.root.RemoveChild(t.a);
  EXPECT_EQ(second->Head(), nullptr);
  EXPECT_EQ(third->Head(), nullptr);
  // With no head to forward to, a continuation is its own content root.
  EXPECT_EQ(second->ContentRoot(), second);
  test::RecordingTreeSerializer out;
  third->Serialize(out, 0);
  EXPECT_NE(out.Text().find("Bool HasHeadStream=false"), std::string::npos);
  // A continuation that goes leaves the chain of a live head.
  Chain u;
  u.a->AddStreamContinuation(*u.b);
  u.a->AddStreamContinuation(*u.c);
  u.root.RemoveChild(u.b);
  EXPECT_EQ(u.StreamOf(u.a)->NextStream(), u.StreamOf(u.c));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
