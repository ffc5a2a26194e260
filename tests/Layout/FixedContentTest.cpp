/*
 * Checks how a fixed content element replays, measures, wraps, serializes and copies the drawing
 * held in its content buffer. Each test builds a fresh document tree, adds an element, and reads
 * the outcome mostly from recording doubles: a handler for replayed calls, a pagination context
 * for layout requests, a serializer for text. The layout test runs a table of cases and compares
 * the requests CreateMutable leaves in the context, in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleFixedContentElement.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

struct Fixture {
  testing_elements::Tree t;
  // The context is given the address of t's document, so t stays declared above it: members are
  // initialized in declaration order.
  test::FakePaginationContext context{&t.doc};
  SimpleFixedContentElement* Fixed() { return AddFixedContentElement(t.root, kInsertAtPosition, PositionRef(-1)); }
};

TEST(FixedContentTest, ReplaysWhatWasRecorded) {
  Fixture f;
  SimpleFixedContentElement* e = f.Fixed();
  test::RecordingContentHandler empty;
  e->ReplayContent(empty);
  // An element with nothing recorded still makes one call; rfind from position 0 tests that it
  // starts with AddElements.
  ASSERT_EQ(empty.Calls().size(), 1u);
  EXPECT_EQ(empty.Calls()[0].rfind("AddElements", 0), 0u) << empty.Calls()[0];

  e->ContentBuffer().SetFillColor(0xFF112233u);
  e->ContentBuffer().Rect(40, 80, 400, 200);
  ContentBufferSink replayed;
  e->ReplayContent(replayed);
  EXPECT_EQ(replayed.GetElementCount(), e->ContentBuffer().GetElementCount());
  e->ClearContent();
  EXPECT_EQ(e->ContentBuffer().GetElementCount(), 0u);
}

TEST(FixedContentTest, ExtentsAndTheBoxAroundIt) {
  struct Case {
    const char* name;
    PaddingX4 margin;
    UInt8 horizontal;
    UInt8 vertical;
    bool explicit_extents;
    bool boxed;
    std::vector<Int32> extents;      // of the fixed element
    std::vector<Int32> box_extents;  // of the box, when boxed
  };
  // The rectangle spans 40 to 440 across and 80 to 280 down. Measured extents hold the near edges
  // negated and the far edges as they are, so each pair sums to the size, 400 by 200. A box is
  // expected when either justification differs from 1 or the margin is set on both axes. Vertical
  // justification 2 moves the box's whole height, 200, into its second extent.
  const Case cases[] = {
      {"plain", PaddingX4(), 1, 1, false, false, {-40, -80, 440, 280}, {}},
      {"margin on one axis", PaddingX4(10, 0, 10, 0), 1, 1, false, false, {-40, -80, 440, 280}, {}},
      {"margin on both axes", PaddingX4(10, 5, 10, 5), 1, 1, false, true, {-40, -80, 440, 280}, {-40, -80, 440, 280}},
      {"vertical justification", PaddingX4(10, 0, 10, 0), 1, 2, false, true, {-40, -80, 440, 280}, {-40, 200, 440, 0}},
      {"horizontal justification", PaddingX4(), 3, 1, false, true, {-40, -80, 440, 280}, {-40, -80, 440, 280}},
      {"explicit extents", PaddingX4(), 1, 1, true, false, {1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    SimpleFixedContentElement* e = f.Fixed();
    e->ContentBuffer().Rect(40, 80, 400, 200);
    for (UInt8 side = 0; side < 4; ++side) e->SetMargin(side, c.margin.Side(side));
    e->SetHorizontalJustification(c.horizontal).SetVerticalJustification(c.vertical);
    const PaddingX4 given(1, 2, 3, 4);
    if (c.explicit_extents) e->SetExplicitExtents(&given);
    iMutableElement* made = e->CreateMutable(nullptr, &f.context);
    ASSERT_NE(made, nullptr);
    const auto& requests = f.context.Requests();
    // The fixed element is requested before the box that holds it as first child.
    ASSERT_EQ(requests.size(), c.boxed ? 2u : 1u);
    const LaidOutRequest& fixed = requests[0];
    EXPECT_EQ(fixed.kind, kPoolFixedContentElement);
    EXPECT_EQ(std::vector<Int32>(fixed.extents, fixed.extents + 4), c.extents);
    EXPECT_EQ(fixed.content.count, e->ContentBuffer().GetElementCount());
    if (c.boxed) {
      const LaidOutRequest& box = requests[1];
      EXPECT_EQ(box.kind, kPoolBox);
      EXPECT_NE(box.first_child, nullptr);
      EXPECT_EQ(std::vector<Int32>(box.extents, box.extents + 4), c.box_extents);
      EXPECT_EQ(box.insets[0], c.margin.left);
      EXPECT_EQ(box.horizontal_justification, c.horizontal);
      EXPECT_EQ(static_cast<const test::StubLaidOut*>(made)->Request().kind, kPoolBox);
    }
  }
}

TEST(FixedContentTest, SerializeAndCopy) {
  Fixture f;
  SimpleFixedContentElement* e = f.Fixed();
  e->SetMargin(kLeft, 10).SetMargin(kDown, 20).SetVerticalJustification(3).SetAlias("logo");
  e->ContentBuffer().Rect(0, 0, 40, 40);
  test::RecordingTreeSerializer out;
  e->Serialize(out, 0);
  // Sides left at zero and the untouched horizontal justification are not written.
  EXPECT_EQ(out.Text().substr(0, out.Text().find("Int32 Flags")),
            "StartObject Margin\nInt32 Left=10\nInt32 Down=20\nEndObject\nInt32 VerticalJustification=3\n"
            "Text Alias=\"logo\"\n");
  auto* copy = static_cast<SimpleFixedContentElement*>(e->CopyInto(&f.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetMargin(kDown), 20);
  EXPECT_EQ(copy->GetAlias().ToStdString(), "logo");
  EXPECT_EQ(copy->ContentBuffer().GetElementCount(), e->ContentBuffer().GetElementCount());
  EXPECT_NE(copy->Id(), e->Id());
  const double eleven = 11;
  EXPECT_TRUE(e->SetProperty(Key::HorizontalJustification, PropertyValue::Number(eleven), 0));
  EXPECT_EQ(e->GetHorizontalJustification(), 11);
  // Comparing addresses shows that the property set is the element's own margin, not a copy.
  ASSERT_EQ(e->GetPropertySet(Key::Margin, 0), &e->Margin());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
