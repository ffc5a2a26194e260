/*
 * Checks page settings as they are written by key, by setter and by copying, then read back or
 * serialized. Two scales meet throughout: the setters and getters named for a page measure work in
 * points, while keyed properties, Margins() and serialized text hold whole layout units, 40 to a
 * point. A PaginationDescription keeps one default record plus entries keyed by section, and a
 * lookup goes from a section to the one it was copied from. The expected numbers therefore depend
 * on which scale a call uses and on which record answers it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/PaginationDescription.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// The stored value behind each keyed setting, in layout units for lengths.
Int32 Stored(const SectionDescriptionRecord& d, PropertyKey key) {
  switch (key) {
    // The getter answers in points, so ToUnits brings the length back to the stored scale; page
    // width and grid spacing have getters that answer in units already.
    case Key::HeaderMargin: return SimpleSectionDescription::ToUnits(d.GetHeaderMargin());
    case Key::FooterMargin: return SimpleSectionDescription::ToUnits(d.GetFooterMargin());
    case Key::PageWidth: return d.PageWidthUnits();
    case Key::PageHeight: return SimpleSectionDescription::ToUnits(d.GetPageHeight());
    case Key::FirstPageNumber: return d.GetFirstPageNumber();
    case Key::ChapterStyle: return d.GetChapterStyle();
    case Key::GridCharSpace: return d.GridCharSpaceUnits();
    // Matches the stored column of the unhandled rows, though the test reads a field back only
    // when its key was handled.
    default: return -12345;
  }
}

// Fractions are dropped toward zero, so 480.7 gives 480 and -10.9 gives -10, while 1e300 stops at
// INT_MAX.
TEST(PaginationDescriptionTest, SectionKeysSetTheirFieldsFromTruncatedNumbers) {
  enum ValueKind { kNumber, kText, kBool };
  static const struct {
    PropertyKey key;
    ValueKind kind;
    // Used by kNumber rows only; the other kinds take their value from the fixed text or flag
    // below.
    double number;
    bool handled;
    Int32 stored;  // read back through Stored
  } kCases[] = {
      {Key::HeaderMargin, kNumber, 720, true, 720},
      {Key::FooterMargin, kNumber, 480.7, true, 480},
      {Key::PageWidth, kNumber, 24480.9, true, 24480},
      {Key::PageWidth, kText, 0, true, 0},
      {Key::PageHeight, kNumber, -10.9, true, -10},
      {Key::PageHeight, kBool, 0, true, 0},
      {Key::FirstPageNumber, kNumber, 7.8, true, 7},
      {Key::FirstPageNumber, kNumber, 1e300, true, INT_MAX},
      {Key::ChapterStyle, kNumber, 5, true, 5},
      {Key::ChapterStyle, kNumber, 10, true, -1},  // outside 0 to 9: unchanged
      {Key::ChapterStyle, kNumber, -1, true, -1},
      {Key::GridCharSpace, kNumber, 3, true, 3},
      {Key::Margin, kNumber, 3, false, -12345},  // the margins are a nested object
      {Key::Width, kNumber, 3, false, -12345},
  };
  for (const auto& c : kCases) {
    // A fresh record per row keeps an earlier row's value out: a refused chapter style of 10 must
    // show the default -1, not the 5 set before it.
    SectionDescriptionRecord d;
    // The text "12" and the flag true are chosen so that a stored 0 shows neither was converted to
    // 12 or 1.
    const OwnedPropertyValue number(c.number), text(StringRef("12")), flag(true);
    const OwnedPropertyValue& v = c.kind == kNumber ? number : c.kind == kText ? text : flag;
    // The result tells whether the key is known, not whether the value was taken: chapter style 10
    // returns true yet changes nothing.
    EXPECT_EQ(d.SetProperty(c.key, v, 0), c.handled) << c.key;
    if (c.handled) EXPECT_EQ(Stored(d, c.key), c.stored) << c.key << " " << c.number;
  }
}

TEST(PaginationDescriptionTest, MarginsAreANestedObjectBySide) {
  SectionDescriptionRecord d;
  iSettableProperties* margins = d.GetPropertySet(Key::Margin, 0);
  ASSERT_NE(margins, nullptr);
  // Page width is a plain value, so asking for it as a nested object gives null.
  EXPECT_EQ(d.GetPropertySet(Key::PageWidth, 0), nullptr);
  static const struct {
    PropertyKey side;
    double units;
  } kSides[] = {{Key::Left, 100}, {Key::Up, 200.9}, {Key::Right, 300}, {Key::Down, -40}};
  for (const auto& c : kSides) EXPECT_TRUE(margins->SetProperty(c.side, OwnedPropertyValue(c.units), 0));
  EXPECT_FALSE(margins->SetProperty(Key::DiagonalUp, OwnedPropertyValue(1.0), 0));
  // Stored as left, top, right, bottom.
  EXPECT_EQ(d.Margins()[0], 100);
  // The nested object writes into the record itself, in units and truncated: 200.9 becomes 200.
  EXPECT_EQ(d.Margins()[1], 200);
  EXPECT_EQ(d.Margins()[2], 300);
  EXPECT_EQ(d.Margins()[3], -40);
}

TEST(PaginationDescriptionTest, SerializationWritesWhatDiffersFromTheDefaults) {
  SectionDescriptionRecord d;
  test::RecordingTreeSerializer plain;
  d.Serialize(plain, 0);
  // With no side differing, even the Margin object is left out.
  EXPECT_EQ(plain.Text(), "");

  test::RecordingTreeSerializer all;
  d.Serialize(all, SerializeFlags::kDefaults);
  EXPECT_EQ(all.Text(),
            "StartObject Margin\nInt32 Left=0\nInt32 Up=0\nInt32 Right=0\nInt32 Down=0\nEndObject\n"
            "Int32 HeaderMargin=0\nInt32 FooterMargin=0\nInt32 PageWidth=24480\nInt32 PageHeight=31680\n"
            "Int32 FirstPageNumber=-2147483648\nInt32 ChapterStyle=-1\nInt32 GridCharSpace=0\n");

  // These setters take points: 1 is written as 40 and 100 as 4000. Only the changed side appears
  // inside Margin.
  d.SetMarginBottom(1);
  d.SetPageHeight(100);
  d.SetChapterStyle(2);
  test::RecordingTreeSerializer some;
  d.Serialize(some, 0);
  EXPECT_EQ(some.Text(), "StartObject Margin\nInt32 Down=40\nEndObject\nInt32 PageHeight=4000\nInt32 ChapterStyle=2\n");
}

using testing_elements::Tree;

// Declared before the tree: sections leave the descriptions as they go.
struct DescribedDocument {
  // Members are destroyed in reverse order, so this outlives the sections in the tree.
  PaginationDescription descriptions;
  Tree tree;
  SimpleGroup& root = tree.root;
  DescribedDocument() { tree.doc.SetPaginationDescription(&descriptions); }
  DocumentSection* Section() {
    return tree.root.AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(&tree.doc));
  }
};

TEST(PaginationDescriptionTest, SectionsFindTheirOwnThenTheirSourcesDescription) {
  DescribedDocument t;
  PaginationDescription& p = t.descriptions;
  DocumentSection* a = t.Section();
  // No entry: the default description, which keeps one-inch margins.
  EXPECT_EQ(p.FindDescription(a), nullptr);
  // Addresses are compared, so the default record itself must come back, not an equal copy.
  EXPECT_EQ(&p.DescriptionFor(a), &p.GetDefaultDescription());
  EXPECT_EQ(p.DescriptionFor(a).Margins()[0], 2880);

  // A new entry starts from the class defaults, not from the default description.
  SectionDescriptionRecord& own = p.EditDescription(a);
  EXPECT_EQ(own.Margins()[0], 0);
  EXPECT_EQ(own.PageWidthUnits(), 24480);
  // Editing again returns the existing entry instead of resetting it.
  EXPECT_EQ(&p.EditDescription(a), &own);
  own.SetPageWidth(300);

  auto* b = static_cast<DocumentSection*>(a->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  auto* c = static_cast<DocumentSection*>(b->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(p.FindDescription(c), &own);  // through b back to a
  EXPECT_EQ(p.DescriptionFor(c).PageWidthUnits(), 12000);

  // The nearest entry wins: c now stops at b and reads 200 * 40 = 8000 units, no longer a's 12000.
  p.EditDescription(b).SetPageWidth(200);
  EXPECT_EQ(p.DescriptionFor(c).PageWidthUnits(), 8000);
  t.root.RemoveChild(b);
  // Once b is gone, c has no source left.
  EXPECT_EQ(p.FindDescription(c), nullptr);
  // b's entry went with b, leaving only a's.
  EXPECT_EQ(p.NumDescriptions(), 1u);
}

TEST(PaginationDescriptionTest, CopyCountAndSerialization) {
  PaginationDescription p;
  p.SetExpectedNumPages(3);
  // 3 - 5 would be -2; the count stops at 0, and at INT_MAX in the addition further down.
  p.AddExpectedNumPages(-5);
  EXPECT_EQ(p.GetExpectedNumPages(), 0);
  p.SetExpectedNumPages(-4);
  EXPECT_EQ(p.GetExpectedNumPages(), 0);
  p.SetExpectedNumPages(INT_MAX);
  p.AddExpectedNumPages(10);
  EXPECT_EQ(p.GetExpectedNumPages(), INT_MAX);
  p.SetExpectedNumPages(12);

  const int node = 0;
  // The address of a local int is the key; no element lies behind it.
  const auto* key = reinterpret_cast<const iContentElement*>(&node);
  p.EditDescription(key).SetPageWidth(100);
  p.GetDefaultDescription().SetMarginLeft(10);
  p.GetDefaultDescription().SetChapterStyle(4);

  PaginationDescription q;
  q.CopyFrom(p);
  EXPECT_EQ(q.GetExpectedNumPages(), 12);
  EXPECT_EQ(q.GetDefaultDescription().Margins()[0], 400);
  EXPECT_EQ(q.GetDefaultDescription().GetChapterStyle(), 4);
  EXPECT_EQ(q.FindDescription(key), nullptr);  // entries stay behind

  test::RecordingKeyValueSink out;
  q.Serialize(out);
  // The default record's changed margin and chapter style are not written, only the type and page
  // count.
  EXPECT_EQ(out.Text(), "Text Type=\"PaginationDescription\"\nInt32 ExpectedNumPages=12\n");
}

TEST(PaginationDescriptionTest, ContentSizeIsThePageLessItsMargins) {
  // Sizes are in points. A negative result is kept: 100 - 80 - 40 gives -20. In the last row the
  // page clamps to INT_MAX units and each margin to INT_MIN, so subtracting two margins gives
  // about three times INT_MAX, times 0.025 points per unit.
  static const struct {
    double width, height, left, top, right, bottom;
    double content_width, content_height;
  } kCases[] = {
      {612, 792, 72, 72, 72, 72, 468, 648},
      {612, 792, 0, 10.5, 20.25, 0, 591.75, 781.5},
      {100, 50, 80, 40, 40, 30, -20, -20},  // margins wider than the page
      // Stored extremes do not wrap around.
      {1e12, 1e12, -1e12, -1e12, -1e12, -1e12, 3.0 * INT_MAX * 0.025, 3.0 * INT_MAX * 0.025},
  };
  for (const auto& c : kCases) {
    SimpleSectionDescription d;
    d.SetPageSize(c.width, c.height);
    d.SetMargins(c.left, c.top, c.right, c.bottom);
    EXPECT_DOUBLE_EQ(d.GetMarginTop(), std::clamp(c.top, INT_MIN * 0.025, INT_MAX * 0.025));
    EXPECT_DOUBLE_EQ(d.GetMarginRight(), std::clamp(c.right, INT_MIN * 0.025, INT_MAX * 0.025));
    // The tolerance covers the extreme row, where the exact result is 3 * INT_MAX + 2 units, 0.05
    // points above the expected value.
    EXPECT_NEAR(d.GetContentWidth(), c.content_width, 0.1) << c.width;
    EXPECT_NEAR(d.GetContentHeight(), c.content_height, 0.1) << c.height;
  }
  // The document's default description: a letter page with one-inch margins.
  PaginationDescription p;
  EXPECT_DOUBLE_EQ(p.GetDefaultDescription().GetContentWidth(), 468);
  EXPECT_DOUBLE_EQ(p.GetDefaultDescription().GetContentHeight(), 648);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
