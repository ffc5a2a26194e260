/*
 * Exercises a floating box from the outside: its serialized text, the answers it gives about
 * itself, validation, copying, layout and content size. Tests start from their own Tree, append a
 * float to the root and drive it through its setters, so nothing carries over between them.
 * Serialization is compared as text taken from a recording serializer. Layout is judged by the
 * requests that a fake pagination context records.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/TextRun.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

// Position -1 appends at the end of the root. Tests use the returned pointer only while `t` is
// alive and do not delete it.
SimpleFloatingBox* Float(Tree& t) { return t.root.AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1)); }

TEST(FloatingBoxTest, DefaultsAsWritten) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  // A zero flags word does not mean that all settings read false: ShouldConstrainToPage is still
  // written as true for both axes.
  f->SetFlagsWord(0);
  test::RecordingTreeSerializer out;
  f->SerializeFloatingBox(out, 0);
  // The whole text is compared, so a change in the order, spelling or number format of a setting
  // fails here. An empty outline is still written, with no vertices.
  EXPECT_EQ(out.Text(),
            "Int32 SpaceFillingMode=1\nInt32 ZHeight=0\nInt32 XPosition=0\nInt32 YPosition=0\n"
            "Double XRelativeOffset=0\nDouble YRelativeOffset=0\n"
            "Int32 ExtraOuterPadding.left=0\nInt32 ExtraOuterPadding.up=0\n"
            "Int32 ExtraOuterPadding.right=0\nInt32 ExtraOuterPadding.down=0\n"
            "Text HorizontalRange=\"Page\"\nText VerticalRange=\"Page\"\n"
            "Text HorizontalSizeLimit=\"Page\"\nText VerticalSizeLimit=\"Page\"\n"
            "Text HorizontalAlignment=\"AlignmentNone\"\nText VerticalAlignment=\"AlignmentNone\"\n"
            "StartObject ShouldConstrainToPage\nBool x=true\nBool y=true\nEndObject\n"
            "StartObject AllowsNegativeMovement\nBool x=true\nBool y=true\nEndObject\n"
            "Bool IsPageSpanning=false\nBool PositionNestedFloatsLocally=false\n"
            "StartObject BoundingPolygon\nText Type=\"Polygon2D\"\nStartArray Vertices\nEndArray\nEndObject\n"
            "Bool IsBehindText=false\n");
}

TEST(FloatingBoxTest, QueriesFollowTheSettings) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  EXPECT_TRUE(f->IsOutOfLine());
  for (Int32 area = 0; area < 14; ++area) {
    f->SetVerticalRange(area);
    EXPECT_EQ(f->HasSpecialAnchor(), area == 6) << area;
  }
  // Leaves the range at a value without a special anchor before the modes are tried.
  f->SetVerticalRange(1);
  struct Case {
    Int32 mode;
    bool contains;
  };
  // Only mode 1, which is also the mode written by default, makes ContainsFloat answer false.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
    f->SetSpaceFillingMode(c.mode);
    EXPECT_EQ(f->ContainsFloat(), c.contains) << c.mode;
  }
  EXPECT_THROW(f->PlaceContent(), LayoutAssertException);
}

TEST(FloatingBoxTest, ValidationReportsAnInvalidModeOnce) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  // The setter accepts 0; the mode is rejected only when CheckElement runs.
  f->SetSpaceFillingMode(0);
  // The children are validated too.
  f->AddChild<SimpleTextRun>(kInsertAtPosition, PositionRef(-1), StringRef("\xC3\x28"), StyleHandle());
  ValidationMessages messages;
  EXPECT_FALSE(f->CheckElement(&messages));
  // An assertion, because the entries are read next. The float's own message comes before its
  // child's.
  ASSERT_EQ(messages.Count(), 2u);
  EXPECT_EQ(messages.At(0).ToStdString(), "invalid flow obstruction mode");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 lies outside the continuation range 0x80 to
  // 0xBF.
  EXPECT_EQ(messages.At(1).ToStdString(), "Bad text run! Not valid utf8.");
}

TEST(FloatingBoxTest, CopiesTakeANewIdAndLeaveTheExtraSetting) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  f->SetExtraDouble(3.5).SetXPosition(7).SetExtraOuterPadding(kDown, 9).SetIsBehindText(true);
  const PolygonVertex pts[] = {{0, 0}, {10, 0}, {10, 10}};
  f->SetBoundingPolygon(PolygonVertexRange{pts, 3});
  auto* copy = static_cast<SimpleFloatingBox*>(f->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_NE(copy->Id(), f->Id());
  EXPECT_EQ(copy->GetExtraDouble(), 0.0);
  EXPECT_EQ(copy->GetXPosition(), 7);
  EXPECT_EQ(copy->GetExtraOuterPadding(kDown), 9);
  EXPECT_TRUE(copy->GetIsBehindText());
  const PolygonVertexRange copied = copy->GetBoundingPolygon().Vertices();
  // Stops the test before vertex 2 is read from a shorter outline.
  ASSERT_EQ(copied.count, 3u);
  EXPECT_EQ(copied.first[2], (PolygonVertex{10, 10}));
  // The copy holds its own outline: changing the source leaves it.
  f->SetBoundingPolygon(SimplePolygon().AddVertex({5, 6}));
  EXPECT_EQ(copy->GetBoundingPolygon().Vertices().count, 3u);
  // One vertex gives a box at that point with no extent: (5, 6) becomes {5, 6, 0, 0}.
  EXPECT_EQ(f->GetBoundingPolygon().BoundingBox(), (IntRect{5, 6, 0, 0}));
}

// The outline is written as a polygon: its type, then each vertex as an
// [x, y] pair in order.
TEST(FloatingBoxTest, OutlineIsWrittenAsAPolygon) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  const PolygonVertex pts[] = {{0, -40}, {4000, 0}};
  f->SetBoundingPolygon(PolygonVertexRange{pts, 2});
  test::RecordingTreeSerializer out;
  f->SerializeFloatingBox(out, 0);
  // The search runs on to IsBehindText, so it also proves that both vertex arrays and the outline
  // object are closed before the next setting.
  EXPECT_NE(out.Text().find("StartObject BoundingPolygon\nText Type=\"Polygon2D\"\nStartArray Vertices\n"
                            "StartArray\nInt32 0\nInt32 -40\nEndArray\n"
                            "StartArray\nInt32 4000\nInt32 0\nEndArray\n"
                            "EndArray\nEndObject\nBool IsBehindText=false\n"),
            std::string::npos)
      << out.Text();
}

TEST(FloatingBoxTest, LayoutHonoursTheOptionBitAndUnplaceableIds) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  t.Run("inside", f);
  {
    test::FakePaginationContext context(&t.doc);
    // Bit 0x10 of option byte 1 turns the float into a null element.
    context.SetOptionByte(1, 0x10);
    iMutableElement* laid = f->CreateMutable(nullptr, &context);
    EXPECT_EQ(laid->TypeMask(), TypeMask::kNullElement);
    EXPECT_EQ(context.Requests().size(), 1u);  // the children were not touched
  }
  {
    test::FakePaginationContext context(&t.doc);
    context.AddUnplaceable(static_cast<Int32>(f->Id()));
    iMutableElement* laid = f->CreateMutable(nullptr, &context);
    const auto& requests = context.Requests();
    // The requests are indexed below, so their number must hold first. The signal is requested
    // before the floating box.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].kind, kPoolSignal);
    EXPECT_EQ(requests[1].signal_type, 20);
    EXPECT_EQ(requests[2].kind, kPoolFloatingBox);
    // The returned element and the one passed to the box request as `previous` must lead to the
    // same sibling.
    EXPECT_EQ(laid->Sibling(), static_cast<const iConstElement*>(requests[2].previous->Sibling()));
    // Unlike in the option case, the children are laid out here.
    EXPECT_NE(requests[2].first_child, nullptr);
  }
}

TEST(FloatingBoxTest, ContentSizeOfABoxChild) {
  Tree t;
  SimpleFloatingBox* f = Float(t);
  EXPECT_EQ(f->ContentSize().width, 0);
  SimpleBox* b = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  b->SetWidth(10).SetHeight(2.5);
  // Sizes come back at 40 per unit set: 10 * 40 = 400, and 2.5 * 40 = 100, so the fraction is
  // kept.
  EXPECT_EQ(f->ContentSize().width, 400);
  EXPECT_EQ(f->ContentSize().height, 100);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
