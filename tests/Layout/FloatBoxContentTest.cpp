// A floating box's box child places its own children inside the float:
// within the box's inner padding, aligned by its justifications, growing
// the float when the box grows to its contents, and continuing in the
// float on the next page when they do not all fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720;
// Floats are drawn as boxes of kind 2, boxes as kind 1, lines as kind 8.
constexpr Int32 kFloatKind = 2, kBoxKind = 1, kLineKind = 8;

struct R {
  Int32 x, y, w, h;
};
bool operator==(const R& a, const R& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& os, const R& r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

std::vector<R> Rects(const std::vector<std::string>& page, Int32 kind) {
  std::vector<R> out;
  for (const auto& r : Boxes(page, kind)) out.push_back(R{r.x, r.y, r.w, r.h});
  return out;
}

// The calls between the float's structure begin and end.
std::vector<std::string> InsideFloat(const std::vector<std::string>& page) {
  std::vector<std::string> inside;
  bool in = false;
  for (const std::string& c : page) {
    if (c.rfind("BeginStructure(\"<<*Float::", 0) == 0) in = true;
    else if (c.rfind("EndStructure(\"<<*Float::", 0) == 0) in = false;
    else if (in) inside.push_back(c);
  }
  return inside;
}

TEST(FloatBoxContentTest, TheBoxChildPlacesItsChildrenInsideTheFloat) {
  struct Case {
    const char* name;
    UInt8 side;  // 1 begin (left), else right
    UInt8 vertical, horizontal;
    UInt8 scaling;
    double pad_left, pad_up, pad_down;
    R outline;
    std::vector<R> children;  // 100 pt and 50 pt wide, 40 pt tall each
  };
  const Int32 right = kLeft + kBodyWidth - 8000;  // a 200 pt float at the right edge
  const Case cases[] = {
      {"right edge, top, begin", 3, 1, 1, 1, 0, 0, 0, {right, kTop, 8000, 6000},
       {{right, kTop, 4000, 1600}, {right, kTop + 1600, 2000, 1600}}},
      {"left edge", 1, 1, 1, 1, 0, 0, 0, {kLeft, kTop, 8000, 6000},
       {{kLeft, kTop, 4000, 1600}, {kLeft, kTop + 1600, 2000, 1600}}},
      {"inner padding", 3, 1, 1, 1, 10, 20, 0, {right, kTop, 8000, 6000},
       {{right + 400, kTop + 800, 4000, 1600}, {right + 400, kTop + 2400, 2000, 1600}}},
      {"bottom", 3, 3, 1, 1, 0, 0, 0, {right, kTop, 8000, 6000},
       {{right, kTop + 2800, 4000, 1600}, {right, kTop + 4400, 2000, 1600}}},
      {"middle, centred across", 3, 2, 2, 1, 0, 0, 0, {right, kTop, 8000, 6000},
       {{right + 2000, kTop + 1400, 4000, 1600}, {right + 3000, kTop + 3000, 2000, 1600}}},
      {"right across", 3, 1, 3, 1, 0, 0, 0, {right, kTop, 8000, 6000},
       {{right + 4000, kTop, 4000, 1600}, {right + 6000, kTop + 1600, 2000, 1600}}},
      // 10 pt tall on its own, it grows to its children and its padding.
      {"grows to its contents", 3, 1, 1, MutableBox::kBoxExpandToContents, 0, 10, 5, {right, kTop, 8000, 3800},
       {{right, kTop + 400, 4000, 1600}, {right, kTop + 2000, 2000, 1600}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, c.scaling == 1 ? 150 : 10);
    f->SetHorizontalAlignment(c.side);
    auto* box = dynamic_cast<SimpleBox*>(f->FirstChild());
    ASSERT_NE(box, nullptr);
    box->SetVerticalJustification(c.vertical);
    box->SetHorizontalJustification(c.horizontal);
    box->SetVerticalScalability(c.scaling);
    box->SetInnerPadding(0, c.pad_left);
    box->SetInnerPadding(1, c.pad_up);
    box->SetInnerPadding(3, c.pad_down);
    FlowDoc::Box(box, 100, 40);
    FlowDoc::Box(box, 50, 40);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << c.name;
    const auto page = Pages(h).at(0);
    EXPECT_EQ(Rects(page, kFloatKind), std::vector<R>{c.outline}) << c.name;
    // The children are drawn inside the float's structure, after its outline.
    EXPECT_EQ(Rects(InsideFloat(page), kBoxKind), c.children) << c.name;
    EXPECT_EQ(Rects(page, kBoxKind), c.children) << c.name << ": nothing of them outside the float";
  }
}

// The float's box draws its border as a box in the flow does: its
// background under its children and its edges over them, inside the
// float's structure.
TEST(FloatBoxContentTest, TheFloatsBoxDrawsItsBackgroundUnderItsChildren) {
  FlowDoc t;
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 150);
  auto* box = dynamic_cast<SimpleBox*>(f->FirstChild());
  ASSERT_NE(box, nullptr);
  box->SetBackgroundColor(0xFF6AA84Fu);
  FlowDoc::Box(box, 100, 40);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto inside = InsideFloat(Pages(h).at(0));
  const auto fill = std::find(inside.begin(), inside.end(), "SetFillColor(0xFF6AA84F)");
  ASSERT_NE(fill, inside.end()) << "the background is drawn inside the float";
  const auto child = std::find_if(inside.begin(), inside.end(), [](const std::string& c) {
    const std::string kind = "," + std::to_string(kBoxKind) + ")";
    return c.rfind("OnBoundingBox(", 0) == 0 && c.size() > kind.size() &&
           c.compare(c.size() - kind.size(), kind.size(), kind) == 0;
  });
  ASSERT_NE(child, inside.end());
  EXPECT_LT(fill - inside.begin(), child - inside.begin()) << "under the children";
}

TEST(FloatBoxContentTest, AParagraphInAFloatBreaksIntoLinesOfTheFloatsInnerWidth) {
  FlowDoc t;
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 150, 300);
  auto* box = dynamic_cast<SimpleBox*>(f->FirstChild());
  ASSERT_NE(box, nullptr);
  box->SetInnerPadding(0, 10);
  box->SetInnerPadding(2, 10);
  SimpleParagraph* para = AddParagraph(*box, kInsertAtPosition, PositionRef(-1));
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? " word" : "word") + std::to_string(i);
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  para->AppendDefaultStyledRun(&ref);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto page = Pages(h).at(0);
  const Int32 x = kLeft + kBodyWidth - 6000 + 400;  // the float's left edge and its padding
  const std::vector<R> lines = Rects(InsideFloat(page), kLineKind);
  ASSERT_GT(lines.size(), 3u);
  Int32 y = kTop;
  for (const R& line : lines) {
    EXPECT_EQ(line.x, x);
    EXPECT_LE(line.w, 6000 - 800) << "each line within the float's inner width";
    EXPECT_EQ(line.y, y) << "lines follow each other from the float's top";
    y += line.h;
  }
  EXPECT_EQ(Rects(page, kLineKind).size(), lines.size()) << "no line outside the float";
}

TEST(FloatBoxContentTest, ChildrenThatDoNotFitContinueInTheFloatOnTheNextPage) {
  // A page-spanning 100 pt float holds two of its three 40 pt children;
  // the third is placed in the float on page 2, at its top.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 500);
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 100);
  f->SetIsPageSpanning(true);
  auto* box = dynamic_cast<SimpleBox*>(f->FirstChild());
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 3; ++i) FlowDoc::Box(box, 100, 40);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto pages = Pages(h);
  const Int32 right = kLeft + kBodyWidth - 8000;
  const Int32 below = kTop + 20000;  // under the 500 pt box
  EXPECT_EQ(Rects(pages[0], kFloatKind), (std::vector<R>{{right, below, 8000, 4000}}));
  EXPECT_EQ(Rects(InsideFloat(pages[0]), kBoxKind),
            (std::vector<R>{{right, below, 4000, 1600}, {right, below + 1600, 4000, 1600}}));
  EXPECT_EQ(Rects(pages[1], kFloatKind), (std::vector<R>{{right, kTop, 8000, 4000}}));
  EXPECT_EQ(Rects(InsideFloat(pages[1]), kBoxKind), (std::vector<R>{{right, kTop, 4000, 1600}}));
}

TEST(FloatBoxContentTest, AFloatWhoseChildrenFitNowhereMovesWhole) {
  // Below a 600 pt box 48 pt are left: the float grows to its children, of
  // which not even the first (60 pt) fits, so the float goes to page 2.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 600);
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 10);
  auto* box = dynamic_cast<SimpleBox*>(f->FirstChild());
  ASSERT_NE(box, nullptr);
  box->SetVerticalScalability(MutableBox::kBoxExpandToContents);
  FlowDoc::Box(box, 100, 60);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto pages = Pages(h);
  EXPECT_TRUE(Rects(pages[0], kFloatKind).empty());
  const Int32 right = kLeft + kBodyWidth - 8000;
  EXPECT_EQ(Rects(pages[1], kFloatKind), (std::vector<R>{{right, kTop, 8000, 2400}}));
  EXPECT_EQ(Rects(InsideFloat(pages[1]), kBoxKind), (std::vector<R>{{right, kTop, 4000, 2400}}));
}

TEST(FloatBoxContentTest, AFloatThatDoesNotFitWaitsForTheNextPageWhileTheFlowGoesOn) {
  // Below a 600 pt box 48 pt are left: the 100 pt float waits for page 2,
  // the 20 pt box after it stays on page 1, and the float opens page 2.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 600);
  FlowDoc::Float(t.Body(), 200, 100);
  FlowDoc::Box(t.Body(), 50, 20);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto pages = Pages(h);
  EXPECT_TRUE(Rects(pages[0], kFloatKind).empty());
  EXPECT_EQ(Rects(pages[0], kBoxKind),
            (std::vector<R>{{kLeft, kTop, kBodyWidth, 24000}, {kLeft, kTop + 24000, 2000, 800}}));
  const Int32 right = kLeft + kBodyWidth - 8000;
  EXPECT_EQ(Rects(pages[1], kFloatKind), (std::vector<R>{{right, kTop, 8000, 4000}}));
  // A float taller than any page is placed on the next one, from the
  // page's top (it is kept on the page as far as it can be).
  FlowDoc tall;
  FlowDoc::Box(tall.Body(), 0, 100);
  FlowDoc::Float(tall.Body(), 200, 2000);
  test::RecordingContentHandler th;
  auto tp = tall.doc.CreatePagination(*tall.doc.GetPaginationDescription(), th, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*tp), 2);
  EXPECT_EQ(Rects(Pages(th)[1], kFloatKind), (std::vector<R>{{right, 0, 8000, 80000}}));
}

TEST(FloatBoxContentTest, AWaitingFloatIsKeptByThePageCache) {
  // The float deferred from page 1 opens page 2; going back to page 2 and
  // placing it again gives the same pages.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 600);
  FlowDoc::Float(t.Body(), 200, 100);
  for (int i = 0; i < 12; ++i) FlowDoc::Box(t.Body(), 50, 100);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 3);
  const auto first = Pages(h);
  ASSERT_EQ(Rects(first[1], kFloatKind).size(), 1u);
  for (Int32 k : {2, 1}) {
    ASSERT_EQ(p->RewindToPage(k), k);
    h.Clear();
    EXPECT_EQ(flow_test::PaginateAll(*p), 4 - k);
    const auto again = Pages(h);
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[k - 1 + i]) << "page " << k + i;
  }
}

TEST(FloatBoxContentTest, FloatsArePositionedByTheirRangesAndDrawnInTheirLayer) {
  // A float at the bottom centre of the page (not wrapping), one behind
  // the text at the page's top left, and two over it whose heights order
  // them; the text box is written between the layers.
  FlowDoc t;
  SimpleFloatingBox* bottom = FlowDoc::Float(t.Body(), 100, 50);
  bottom->SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalAlignment(2).SetVerticalAlignment(3);
  bottom->SetSpaceFillingMode(1).SetZHeight(5);
  SimpleFloatingBox* behind = FlowDoc::Float(t.Body(), 50, 50);
  behind->SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalAlignment(1).SetVerticalAlignment(1);
  behind->SetIsBehindText(true);
  SimpleFloatingBox* low = FlowDoc::Float(t.Body(), 20, 20);
  low->SetZHeight(-1);
  FlowDoc::Box(t.Body(), 30, 30);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto page = Pages(h).at(0);
  const Int32 page_w = 24480, page_h = 31680;
  std::vector<R> drawn;
  for (const auto& c : page) {
    flow_test::Rect r{};
    if (std::sscanf(c.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &r.x, &r.y, &r.w, &r.h, &r.kind) == 5 &&
        (r.kind == kFloatKind || r.kind == kBoxKind))
      drawn.push_back(R{r.x, r.y, r.w, r.h});
  }
  const Int32 right = kLeft + kBodyWidth;
  EXPECT_EQ(drawn, (std::vector<R>{{0, 0, 2000, 2000},                                   // behind the text
                                   {kLeft, kTop, 1200, 1200},                            // the text box
                                   {right - 800, kTop, 800, 800},                        // over it, height -1
                                   {(page_w - 4000) / 2, page_h - 2000, 4000, 2000}}));  // height 5
}

TEST(FloatBoxContentTest, AFloatPositionedOnAnotherGoesDownBelowIt) {
  // Two floats that their ranges put at the top right of the content
  // area, and a third that would end below the page there: the second
  // goes below the first, the third stays where it was put.
  FlowDoc t;
  FlowDoc::Float(t.Body(), 100, 50);
  FlowDoc::Float(t.Body(), 80, 40);
  FlowDoc::Float(t.Body(), 60, 640);
  FlowDoc::Box(t.Body(), 30, 30);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const Int32 right = kLeft + kBodyWidth;
  EXPECT_EQ(Rects(Pages(h).at(0), kFloatKind),
            (std::vector<R>{{right - 4000, kTop, 4000, 2000},
                            {right - 3200, kTop + 2000, 3200, 1600},
                            {right - 2400, kTop, 2400, 25600}}));
}

TEST(FloatBoxContentTest, AFloatOfParagraphsTakesItsSizeLimitsWidth) {
  // A float whose content is a paragraph, not a box, at the bottom of the
  // page: the text is placed inside it, as wide as the content area.
  FlowDoc t;
  SimpleFloatingBox* f = t.Body()->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  f->SetHorizontalRange(2).SetVerticalRange(2).SetHorizontalSizeLimit(2).SetVerticalAlignment(3);
  SimpleParagraph* para = AddParagraph(*f, kInsertAtPosition, PositionRef(-1));
  const std::string text = "words of the float";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  para->AppendDefaultStyledRun(&ref);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto page = Pages(h).at(0);
  const auto outline = Rects(page, kFloatKind);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].x, kLeft);
  EXPECT_EQ(outline[0].w, kBodyWidth);
  EXPECT_GT(outline[0].h, 0);
  EXPECT_EQ(outline[0].y + outline[0].h, kTop + 25920) << "its bottom on the content area's";
  const auto lines = Rects(InsideFloat(page), kLineKind);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].y, outline[0].y);
}

// The float is framed by its record's markers ("&") around those of its
// box content ("*"), each naming the float by its identifier alone; a
// float of a decorative box is marked decorative inside its record.
TEST(FloatBoxContentTest, FloatMarkersNameTheFloatByItsIdentifier) {
  for (const bool decorative : {false, true}) {
    SCOPED_TRACE(decorative);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 20);
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 100);
    if (decorative) dynamic_cast<SimpleBox*>(f->FirstChild())->SetBoxFlags(0x80);
    FlowDoc::Box(t.Body(), 0, 20);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto pages = Pages(h);
    std::vector<std::string> markers;
    for (const std::string& c : pages[0])
      if (c.find("Float:") != std::string::npos || c.find("Decorative") != std::string::npos) markers.push_back(c);
    const std::string id = std::to_string(f->Id());
    std::vector<std::string> expected = {
        "BeginStructure(\"<<&Float::" + id + ">>\")", "BeginStructure(\"<<*Float::" + id + ">>\")",
        "EndStructure(\"<<*Float::" + id + ">>\")", "EndStructure(\"<<&Float::" + id + ">>\")"};
    if (decorative) {
      expected.insert(expected.begin() + 1, "BeginStructure(\"<<Decorative>>\")");
      expected.insert(expected.end() - 1, "EndStructure(\"<<Decorative>>\")");
    }
    EXPECT_EQ(markers, expected);
  }
}

// A float positioned above where it is met (at the top of the content
// area) lands on content already placed: the page is placed again with the
// float there from the start, so that the earlier content goes beside it.
TEST(FloatBoxContentTest, AFloatAboveItsAnchorHasTheContentBeforeItFlowAroundIt) {
  for (const bool trailing_text : {false, true}) {
    SCOPED_TRACE(trailing_text);
    FlowDoc t;
    for (int i = 0; i < 3; ++i) FlowDoc::Box(t.Body(), 0, 20);
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 100);
    f->SetVerticalRange(2).SetVerticalAlignment(1);
    if (trailing_text) FlowDoc::Box(t.Body(), 0, 20);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto pages = Pages(h);
    const std::vector<R> floats = Rects(pages[0], kFloatKind);
    ASSERT_EQ(floats.size(), 1u);
    const R& fr = floats[0];
    EXPECT_EQ(fr.y, kTop) << "at the content area's top";
    const std::vector<R> boxes = Rects(pages[0], kBoxKind);
    ASSERT_EQ(boxes.size(), trailing_text ? 4u : 3u);
    for (const R& b : boxes) {
      SCOPED_TRACE(testing::Message() << b);
      const bool overlaps = b.x < fr.x + fr.w && fr.x < b.x + b.w && b.y < fr.y + fr.h && fr.y < b.y + b.h;
      EXPECT_FALSE(overlaps);
    }
  }
}

// A float that lands on the content placed before it has the page placed
// again, opening with the float's room. When that attempt places the float
// elsewhere, or not at all (the room pushed its anchor to the next page),
// the room opened for it must not stay behind as a hole, nor the float be
// drawn over content that kept off the old room.
TEST(FloatBoxContentTest, TheRoomARetryOpensForAFloatFollowsTheFloat) {
  struct Case {
    const char* name;
    Int32 boxes_before;
    Int32 vertical_range, vertical_alignment, y_position;
    size_t float_page;  // the page that draws the float (1-based)
  };
  const Case cases[] = {
      // At the content area's top, met after 600 of the body's 648 pt:
      // the room pushes the anchor on, and the float waits for page 2.
      {"anchor pushed to the next page", 30, 2, 1, 0, 2},
      // 200 pt above its line: opened with at the top, it moves down with
      // its anchor, and is opened with there.
      {"float moving with its anchor", 10, 5, 6, -8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    // Boxes as wide as the body, 20 pt each: they go below a float.
    for (Int32 i = 0; i < c.boxes_before; ++i) FlowDoc::Box(t.Body(), kBodyWidth / 40.0, 20);
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 100);
    f->SetVerticalRange(c.vertical_range).SetVerticalAlignment(c.vertical_alignment).SetYPosition(c.y_position);
    FlowDoc::Box(t.Body(), kBodyWidth / 40.0, 20);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    size_t floats = 0, float_page = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << i + 1);
      const std::vector<R> drawn = Rects(pages[i], kFloatKind);
      if (!drawn.empty() && float_page == 0) float_page = i + 1;
      floats += drawn.size();
      const std::vector<R> boxes = Rects(pages[i], kBoxKind);
      if (boxes.empty()) continue;
      // The page's content starts at its top, beside or above the float.
      EXPECT_EQ(boxes[0].y, kTop) << boxes[0];
      for (const R& b : boxes)
        for (const R& fr : drawn)
          EXPECT_FALSE(b.x < fr.x + fr.w && fr.x < b.x + b.w && b.y < fr.y + fr.h && fr.y < b.y + b.h)
              << b << " under " << fr;
    }
    EXPECT_EQ(floats, 1u);
    EXPECT_EQ(float_page, c.float_page);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// A laid-out float is anchored to the last element of its paragraph when
// either of its ranges says so, as its element is.
TEST(FloatBoxContentTest, ALaidOutFloatAnswersForItsAnchor) {
  struct Case {
    Int32 horizontal, vertical;
    bool last_element;
  };
  const Case cases[] = {{6, 5, true}, {4, 6, true}, {4, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << "/" << c.vertical);
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 200, 100);
    f->SetHorizontalRange(c.horizontal).SetVerticalRange(c.vertical);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    iMutableElement* laid_out = f->CreateMutable(nullptr, &p->Context());
    ASSERT_NE(dynamic_cast<MutableFloatingBox*>(laid_out), nullptr);
    EXPECT_EQ(laid_out->HasSpecialAnchor(), c.last_element);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
