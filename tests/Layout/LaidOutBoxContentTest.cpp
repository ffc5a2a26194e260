// Boxes with children: the children go in series inside the box's inner
// padding, the box takes its final size once they are placed (growing to
// them when it expands to its contents) and aligns them by its vertical
// justification; children that do not fit continue in the next area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::PlaceDirect;
using flow_test::Reported;
using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720;

struct Expected {
  Int32 x, y, w, h;
};

std::vector<Expected> Rects(const std::vector<std::string>& page) {
  std::vector<Expected> out;
  for (const auto& r : Boxes(page, 1)) out.push_back(Expected{r.x, r.y, r.w, r.h});
  return out;
}

bool operator==(const Expected& a, const Expected& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << "(" << e.x << "," << e.y << " " << e.w << "x" << e.h << ")";
}

TEST(LaidOutBoxContentTest, ChildrenGoInsideTheBoxAlignedBySize) {
  struct Case {
    const char* name;
    UInt8 justification;
    UInt8 scaling;
    double own_height;
    double pad_left, pad_up, pad_down;
    std::vector<Expected> boxes;  // the box, its two children, the box after it
  };
  const Int32 w = kBodyWidth;
  const Case cases[] = {
      {"fixed, begin", 1, 1, 200, 0, 0, 0,
       {{kLeft, kTop, w, 8000}, {kLeft, kTop, w, 2000}, {kLeft, kTop + 2000, w, 2000}, {kLeft, kTop + 8000, w, 400}}},
      {"fixed, middle", 2, 1, 200, 0, 0, 0,
       {{kLeft, kTop, w, 8000}, {kLeft, kTop + 2000, w, 2000}, {kLeft, kTop + 4000, w, 2000},
        {kLeft, kTop + 8000, w, 400}}},
      {"fixed, end", 3, 1, 200, 0, 0, 0,
       {{kLeft, kTop, w, 8000}, {kLeft, kTop + 4000, w, 2000}, {kLeft, kTop + 6000, w, 2000},
        {kLeft, kTop + 8000, w, 400}}},
      {"padding", 1, 1, 200, 20, 10, 0,
       {{kLeft, kTop, w, 8000}, {kLeft + 800, kTop + 400, w - 800, 2000}, {kLeft + 800, kTop + 2400, w - 800, 2000},
        {kLeft, kTop + 8000, w, 400}}},
      {"grows to its contents", 1, MutableBox::kBoxExpandToContents, 10, 0, 10, 10,
       {{kLeft, kTop, w, 4800}, {kLeft, kTop + 400, w, 2000}, {kLeft, kTop + 2400, w, 2000},
        {kLeft, kTop + 4800, w, 400}}},
      {"keeps its own size when larger than its contents", 2, MutableBox::kBoxExpandToContents, 200, 0, 0, 0,
       {{kLeft, kTop, w, 8000}, {kLeft, kTop + 2000, w, 2000}, {kLeft, kTop + 4000, w, 2000},
        {kLeft, kTop + 8000, w, 400}}},
      // Padding wider than the box leaves its children no width, never less.
      {"padding wider than the box", 1, 1, 200, 500, 0, 0,
       {{kLeft, kTop, w, 8000}, {kLeft + 20000, kTop, 0, 2000}, {kLeft + 20000, kTop + 2000, 0, 2000},
        {kLeft, kTop + 8000, w, 400}}},
      // Scalability 5: a box taller than its content gives back what the
      // content and its padding leave unused.
      {"shrinks to its contents", 1, 5, 200, 0, 10, 10,
       {{kLeft, kTop, w, 4800}, {kLeft, kTop + 400, w, 2000}, {kLeft, kTop + 2400, w, 2000},
        {kLeft, kTop + 4800, w, 400}}},
      // Padding taller than a growing box's content: the padding and the
      // content together set its height.
      {"grows to its padding and contents", 1, MutableBox::kBoxExpandToContents, 10, 0, 150, 100,
       {{kLeft, kTop, w, 14000}, {kLeft, kTop + 6000, w, 2000}, {kLeft, kTop + 8000, w, 2000},
        {kLeft, kTop + 14000, w, 400}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleBox* box = FlowDoc::Box(t.Body(), 0, c.own_height);
    box->SetVerticalJustification(c.justification);
    box->SetVerticalScalability(c.scaling);
    box->SetInnerPadding(0, c.pad_left);
    box->SetInnerPadding(1, c.pad_up);
    box->SetInnerPadding(3, c.pad_down);
    FlowDoc::Box(box, 0, 50);
    FlowDoc::Box(box, 0, 50);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << c.name;
    EXPECT_EQ(Rects(Pages(h).at(0)), c.boxes) << c.name;
  }
}

// A box that grows to its contents takes the room it lacks whatever its
// vertical gravity, unless the gravity is 6: that adds the content and its
// padding to the box's own height.
TEST(LaidOutBoxContentTest, AGrowingBoxTakesItsRoomByItsGravity) {
  struct Case {
    UInt8 gravity;
    Int32 height;
  };
  const Case cases[] = {{1, 4800}, {2, 4800}, {3, 4800}, {6, 5200}};
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleBox* box = FlowDoc::Box(t.Body(), 0, 10);
    box->SetVerticalScalability(MutableBox::kBoxExpandToContents).SetVerticalGravity(c.gravity);
    box->SetInnerPadding(1, 10);
    box->SetInnerPadding(3, 10);
    FlowDoc::Box(box, 0, 50);
    FlowDoc::Box(box, 0, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << int(c.gravity);
    const auto rects = Rects(Pages(h).at(0));
    ASSERT_EQ(rects.size(), 3u) << int(c.gravity);
    EXPECT_EQ(rects[0].h, c.height) << int(c.gravity);
  }
}

TEST(LaidOutBoxContentTest, EachChildIsMovedAcrossByTheHorizontalJustification) {
  struct Case {
    UInt8 justification;
    std::vector<Int32> x;  // of the 100 pt and the 200 pt child
  };
  const Int32 w = kBodyWidth;
  const Case cases[] = {
      {1, {kLeft, kLeft}},
      {2, {kLeft + (w - 4000) / 2, kLeft + (w - 8000) / 2}},
      {3, {kLeft + w - 4000, kLeft + w - 8000}},
      {6, {kLeft, kLeft}},  // none: left where placed
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleBox* box = FlowDoc::Box(t.Body(), 0, 200);
    box->SetHorizontalJustification(c.justification);
    FlowDoc::Box(box, 100, 50);
    FlowDoc::Box(box, 200, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto rects = Rects(Pages(h).at(0));
    ASSERT_EQ(rects.size(), 3u) << int(c.justification);
    EXPECT_EQ(rects[0].x, kLeft) << "the box itself";
    EXPECT_EQ((std::vector<Int32>{rects[1].x, rects[2].x}), c.x) << int(c.justification);
    EXPECT_EQ(rects[2].y, kTop + 2000) << int(c.justification);
  }
}

TEST(LaidOutBoxContentTest, AGroupNextToSetsItsChildrenSideBySide) {
  struct Case {
    const char* name;
    Int32 placement;
    std::vector<std::pair<double, double>> children;  // width, height in points
    std::vector<std::vector<Expected>> pages;         // the children, then the box after the group
  };
  const Int32 w = kBodyWidth;
  const Case cases[] = {
      {"in series", 1, {{100, 50}, {100, 80}},
       {{{kLeft, kTop, 4000, 2000}, {kLeft, kTop + 2000, 4000, 3200}, {kLeft, kTop + 5200, w, 400}}}},
      {"next to", 5, {{100, 50}, {100, 80}},
       {{{kLeft, kTop, 4000, 2000}, {kLeft + 4000, kTop, 4000, 3200}, {kLeft, kTop + 3200, w, 400}}}},
      {"the last takes the rest", 5, {{100, 50}, {100, 80}, {0, 20}},
       {{{kLeft, kTop, 4000, 2000},
         {kLeft + 4000, kTop, 4000, 3200},
         {kLeft + 8000, kTop, w - 8000, 800},
         {kLeft, kTop + 3200, w, 400}}}},
      // The second is narrowed to what is left of the row; the full row
      // goes on in the next area.
      {"a full row goes on", 5, {{300, 50}, {300, 50}, {300, 50}},
       {{{kLeft, kTop, 12000, 2000}, {kLeft + 12000, kTop, w - 12000, 2000}},
        {{kLeft, kTop, 12000, 2000}, {kLeft, kTop + 2000, w, 400}}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetHorizontalPlacement(c.placement);
    for (const auto& [width, height] : c.children) FlowDoc::Box(group, width, height);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Rects(pages[i]), c.pages[i]) << c.name << ", page " << i + 1;
  }
}

TEST(LaidOutBoxContentTest, AGroupAlignsItsChildrenByItsSeriesPlacements) {
  struct Case {
    const char* name;
    Int32 horizontal, vertical;
    std::vector<Expected> boxes;  // children of 100 x 50 and 200 x 80 points, then the box after the group
  };
  const Int32 w = kBodyWidth;
  const Case cases[] = {
      // In series down the area, aligned across within the widest child.
      {"in series, centred", 2, 5, {{kLeft + 2000, kTop, 4000, 2000}, {kLeft, kTop + 2000, 8000, 3200}, {kLeft, kTop + 5200, w, 400}}},
      {"in series, at the end", 4, 5, {{kLeft + 4000, kTop, 4000, 2000}, {kLeft, kTop + 2000, 8000, 3200}, {kLeft, kTop + 5200, w, 400}}},
      {"in series, baseline", 3, 5, {{kLeft, kTop, 4000, 2000}, {kLeft, kTop + 2000, 8000, 3200}, {kLeft, kTop + 5200, w, 400}}},
      {"in series, none", 6, 5, {{kLeft, kTop, 4000, 2000}, {kLeft, kTop + 2000, 8000, 3200}, {kLeft, kTop + 5200, w, 400}}},
      // Side by side, aligned down within the tallest child.
      {"side by side, start", 5, 1, {{kLeft, kTop, 4000, 2000}, {kLeft + 4000, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      {"side by side, centred", 5, 2, {{kLeft, kTop + 600, 4000, 2000}, {kLeft + 4000, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      {"side by side, at the end", 5, 4, {{kLeft, kTop + 1200, 4000, 2000}, {kLeft + 4000, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      // Neither axis next to: over each other from the group's top.
      {"over each other, start", 1, 1, {{kLeft, kTop, 4000, 2000}, {kLeft, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      {"over each other, centred", 2, 2, {{kLeft + 2000, kTop + 600, 4000, 2000}, {kLeft, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      {"over each other, at the end", 4, 4, {{kLeft + 4000, kTop + 1200, 4000, 2000}, {kLeft, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
      {"over each other, none", 6, 6, {{kLeft, kTop, 4000, 2000}, {kLeft, kTop, 8000, 3200}, {kLeft, kTop + 3200, w, 400}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetHorizontalPlacement(c.horizontal);
    group->SetVerticalPlacement(c.vertical);
    FlowDoc::Box(group, 100, 50);
    FlowDoc::Box(group, 200, 80);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << c.name;
    EXPECT_EQ(Rects(Pages(h).at(0)), c.boxes) << c.name;
  }
}

TEST(LaidOutBoxContentTest, AFullRowAlignedDownTakesItsPlacesOnceItsHeightIsKnown) {
  // Side by side and aligned down: 300 x 50 pt and 300 x 80 pt (narrowed
  // to what is left of the row), then 100 x 20 pt, which goes on in the
  // next area. Each row's children are moved within that row's height.
  struct Case {
    const char* name;
    Int32 vertical;
    std::vector<std::vector<Expected>> pages;
  };
  const Int32 w = kBodyWidth;
  const Case cases[] = {
      {"centred", 2,
       {{{kLeft, kTop + 600, 12000, 2000}, {kLeft + 12000, kTop, w - 12000, 3200}},
        {{kLeft, kTop, 4000, 800}, {kLeft, kTop + 800, w, 400}}}},
      {"at the end", 4,
       {{{kLeft, kTop + 1200, 12000, 2000}, {kLeft + 12000, kTop, w - 12000, 3200}},
        {{kLeft, kTop, 4000, 800}, {kLeft, kTop + 800, w, 400}}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetHorizontalPlacement(5);
    group->SetVerticalPlacement(c.vertical);
    FlowDoc::Box(group, 300, 50);
    FlowDoc::Box(group, 300, 80);
    FlowDoc::Box(group, 100, 20);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(Rects(pages[i]), c.pages[i]) << c.name << ", page " << i + 1;
  }
}

TEST(LaidOutBoxContentTest, AChildGoingOnFromARowAlignedDownGoesOnInTheNextArea) {
  // Side by side, aligned to the row's bottom: a 100 x 50 pt box and a
  // group of three 300 pt blocks, two of which fit. The row is 600 pt
  // tall; the group's third block goes on alone in the row on page 2, so
  // across the whole width. Collections run while the group waits in its
  // saved box: the group and the blocks it holds must survive them.
  FlowDoc t;
  SimpleGroup* row = FlowDoc::Group(t.Body());
  row->SetHorizontalPlacement(5);
  row->SetVerticalPlacement(4);
  FlowDoc::Box(row, 100, 50);
  SimpleGroup* blocks = FlowDoc::Group(row);
  for (int i = 0; i < 3; ++i) FlowDoc::Box(blocks, 0, 300);
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*p);
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 2u);
  const Int32 rest = kBodyWidth - 4000;
  EXPECT_EQ(Rects(pages[0]), (std::vector<Expected>{{kLeft, kTop + 22000, 4000, 2000},
                                                    {kLeft + 4000, kTop, rest, 12000},
                                                    {kLeft + 4000, kTop + 12000, rest, 12000}}));
  EXPECT_EQ(Rects(pages[1]), (std::vector<Expected>{{kLeft, kTop, kBodyWidth, 12000}, {kLeft, kTop + 12000, kBodyWidth, 400}}));
}

TEST(LaidOutBoxContentTest, EachColumnOfAGroupAlignsItsOwnChildren) {
  // Two columns of 234 pt: the first full of two 300 pt blocks, the
  // second holding the 100 and 200 pt wide children, centred within the
  // wider of them.
  FlowDoc t;
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetNumColumns(2);
  group->SetHorizontalPlacement(2);
  FlowDoc::Box(group, 0, 300);
  FlowDoc::Box(group, 0, 300);
  FlowDoc::Box(group, 100, 50);
  FlowDoc::Box(group, 200, 80);
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const Int32 column = kBodyWidth / 2;
  EXPECT_EQ(Rects(Pages(h).at(0)), (std::vector<Expected>{{kLeft, kTop, column, 12000},
                                                          {kLeft, kTop + 12000, column, 12000},
                                                          {kLeft + column + 2000, kTop, 4000, 2000},
                                                          {kLeft + column, kTop + 2000, 8000, 3200},
                                                          {kLeft, kTop + 24000, kBodyWidth, 400}}));
}

TEST(LaidOutBoxContentTest, AGroupInColumnsIsAsTallAsItsTallestColumn) {
  // A column break leaves the first column 50 pt tall; the second holds
  // 200 pt, and what follows the group starts below that.
  FlowDoc t;
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetNumColumns(2);
  FlowDoc::Box(group, 0, 50);
  group->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalColumnBreak);
  FlowDoc::Box(group, 0, 100);
  FlowDoc::Box(group, 0, 100);
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const Int32 column = kBodyWidth / 2;
  EXPECT_EQ(Rects(Pages(h).at(0)), (std::vector<Expected>{{kLeft, kTop, column, 2000},
                                                          {kLeft + column, kTop, column, 4000},
                                                          {kLeft + column, kTop + 4000, column, 4000},
                                                          {kLeft, kTop + 8000, kBodyWidth, 400}}));
}

TEST(LaidOutBoxContentTest, OverlaidChildrenNotPlacedWholeGoOnOverEachOtherInTheNextArea) {
  // 148 pt are left below a 500 pt box. Overlaid from there: a 100 pt box,
  // which fits, and a group of ten 100 pt boxes, one of which fits; the
  // second box goes to page 2 whole, the group's rest goes on over pages 2
  // and 3, each part at the top.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 500);
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetHorizontalPlacement(1);
  group->SetVerticalPlacement(1);
  FlowDoc::Box(group, 100, 100);
  FlowDoc::Box(group, 150, 200);
  SimpleGroup* series = FlowDoc::Group(group);
  for (int i = 0; i < 10; ++i) FlowDoc::Box(series, 50, 100);
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  // Collected after every child, and pages 2 and 3 placed again from the
  // cache (from a copy of the group as it stood after page 1).
  p->Context().SetForceMidPageCollection(true);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 3);
  ASSERT_EQ(p->RewindToPage(2), 2);
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(Rects(pages[0]), (std::vector<Expected>{{kLeft, kTop, kBodyWidth, 20000},
                                                    {kLeft, kTop + 20000, 4000, 4000},
                                                    {kLeft, kTop + 20000, 2000, 4000}}));
  std::vector<Expected> second = {{kLeft, kTop, 6000, 8000}};
  for (Int32 i = 0; i < 6; ++i) second.push_back(Expected{kLeft, kTop + 4000 * i, 2000, 4000});
  EXPECT_EQ(Rects(pages[1]), second);
  std::vector<Expected> third;
  for (Int32 i = 0; i < 3; ++i) third.push_back(Expected{kLeft, kTop + 4000 * i, 2000, 4000});
  third.push_back(Expected{kLeft, kTop + 12000, kBodyWidth, 400});
  EXPECT_EQ(Rects(pages[2]), third);
  EXPECT_EQ(pages[3], pages[1]);
  EXPECT_EQ(pages[4], pages[2]);
}

TEST(LaidOutBoxContentTest, ChildrenThatDoNotFitContinueInTheNextArea) {
  struct Case {
    const char* name;
    double before;                      // a box before it on page 1 (0: none)
    std::vector<double> children;       // heights in points
    std::vector<std::vector<Int32>> y;  // per page: the tops of the box and its children, from the body top
  };
  const Case cases[] = {
      // Two of three fit in the 200 pt box; the third goes on in a box of
      // the same size on page 2.
      {"the box continues", 0, {100, 100, 100}, {{0, 0, 4000}, {0, 0}}},
      // Below a 500 pt box the 200 pt box does not fit: it moves whole.
      {"the box moves whole", 500, {100}, {{0}, {0, 0}}},
      // Its only child is too tall for it: first on the page it is placed
      // anyway, elsewhere the box moves to the next page.
      {"a child too tall, first on the page", 0, {300}, {{0, 0}}},
      {"a child too tall, after other content", 100, {300}, {{0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    if (c.before > 0) FlowDoc::Box(t.Body(), 0, c.before);
    SimpleBox* box = FlowDoc::Box(t.Body(), 0, 200);
    for (double height : c.children) FlowDoc::Box(box, 0, height);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.y.size()) << c.name;
    for (size_t i = 0; i < pages.size(); ++i) {
      std::vector<Int32> tops;
      for (const auto& r : Rects(pages[i])) tops.push_back(r.y - kTop);
      EXPECT_EQ(tops, c.y[i]) << c.name << ", page " << i + 1;
    }
  }
}

TEST(LaidOutBoxContentTest, ABoxShortOfRoomByUnderOnePercentIsPlaced) {
  struct Case {
    double height;
    size_t pages;
  };
  // 200 pt are left below the first box.
  for (const Case& c : {Case{200, 1}, Case{201.9, 1}, Case{202.1, 2}, Case{204, 2}}) {
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 448);
    FlowDoc::Box(t.Body(), 0, c.height);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    EXPECT_EQ(Pages(h).size(), c.pages) << c.height;
  }
}

TEST(LaidOutBoxContentTest, CarriedContentOpensTheAreaAndTakesSomethingThere) {
  struct Case {
    const char* name;
    std::vector<double> boxes;  // in a group carried over
    bool more;
    size_t drawn;
    Int32 used;
  };
  const Case cases[] = {
      {"the rest fits", {100}, false, 1, 4000},
      {"more follows", {100, 100}, true, 1, 4000},
      {"too tall, placed all the same", {300}, false, 1, 12000},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    for (double h : c.boxes) FlowDoc::Box(group, 0, h);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    iMutableElement* carried = group->CreateMutable(nullptr, &p->Context());
    PinGuard pin(p->Context(), carried);
    PageContentBuffer out;
    PlacementRecord area;
    area.x = kLeft;
    area.y = kTop;
    area.width = kBodyWidth;
    area.height = 6000;  // 150 pt
    area.out = &out;
    ResultBox placed;
    PlaceCarriedAtAreaTop(carried, area, placed);
    EXPECT_EQ(placed.Continues(), c.more) << c.name;
    EXPECT_FALSE(placed.CannotPlace()) << c.name;
    EXPECT_EQ(placed.Continuation(), c.more ? carried : nullptr) << c.name;
    EXPECT_EQ(area.used, c.used) << c.name;
    size_t drawn = 0;
    for (const auto& op : out.Ops()) drawn += op.kind == PageContentBuffer::kBox;
    EXPECT_EQ(drawn, c.drawn) << c.name;
    EXPECT_EQ(area.flags & PlacementRecord::kMayForce, 0u) << c.name << ": the area itself is not forced";
  }
}

// One element laid out afresh in a pagination of its document, placed
// into an area of 150 pt at the body's top through PlaceChild.
struct FreshPlacement {
  test::RecordingContentHandler handler;
  std::unique_ptr<SimplePagination> pagination;
  iMutableElement* element = nullptr;
  PageContentBuffer out;
  PlacementRecord area;
  ResultBox box;

  FreshPlacement(FlowDoc& t, const iContentElement* source, Int32 used, Int32 depth) {
    pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), handler, nullptr);
    element = source->CreateMutable(nullptr, &pagination->Context());
    PinGuard pin(pagination->Context(), element);
    area = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 6000);
    area.used = used;
    area.depth = depth;
    box.SetFlags(ResultBox::kTextEmitted);  // what an earlier placement left is cleared
    PlaceChild(element, area, box);
  }
};

TEST(LaidOutBoxContentTest, PlacingAChildReportsItsOutcomeInItsResultBox) {
  // The area is 150 pt (6000 units) tall; the box is told what came of the
  // placement and what was missing.
  struct Case {
    const char* name;
    std::vector<double> boxes;  // one box, or more in a group
    Int32 used;                 // of the area before the child
    Int32 depth;
    UInt32 flags;
    Int32 shortfall;  // down
    bool continues_in_child;
  };
  const Case cases[] = {
      {"fits", {100}, 0, 0, 0, 0, false},
      {"too tall for what is left", {100}, 4000, 0, ResultBox::kCannotPlace, 2000, false},
      {"over by under 1 %, tolerated", {151}, 0, 0, ResultBox::kToleratedOverflow, 0, false},
      {"over by more", {160}, 0, 0, ResultBox::kCannotPlace, 400, false},
      {"the rest continues", {100, 100}, 0, 0, ResultBox::kContinues, 0, true},
      {"too deep, skipped", {100}, 0, PaginationContext::kMaxDepth, ResultBox::kAborted, 0, false},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    iContentNode* parent = t.Body();
    if (c.boxes.size() > 1) parent = FlowDoc::Group(t.Body());
    const iContentElement* source = nullptr;
    for (double h : c.boxes) {
      SimpleBox* b = FlowDoc::Box(parent, 0, h);
      if (source == nullptr) source = b;
    }
    if (c.boxes.size() > 1) source = static_cast<SimpleGroup*>(parent);
    FreshPlacement placed(t, source, c.used, c.depth);
    const ResultBox& box = placed.box;
    iMutableElement* child = placed.element;
    EXPECT_EQ(box.Flags(), c.flags) << c.name;
    EXPECT_EQ(box.Placed(), child) << c.name;
    EXPECT_EQ(box.Continuation(), c.continues_in_child ? child : nullptr) << c.name;
    if (box.CannotPlace()) {
      EXPECT_EQ(box.Shortfall().y, c.shortfall) << c.name;
      EXPECT_EQ(placed.area.used, c.used) << c.name << ": nothing placed";
    }
    EXPECT_EQ(placed.out.Ops().empty(), c.flags == ResultBox::kCannotPlace || c.flags == ResultBox::kAborted) << c.name;
  }
}

TEST(LaidOutBoxContentTest, AChildTooDeepIsPassedOverAndTheSeriesGoesOn) {
  // A group holding a group with a box, then a box: placed two levels
  // above the cap, the inner group's box lies too deep and is skipped;
  // the box after the inner group is still placed.
  FlowDoc t;
  SimpleGroup* outer = FlowDoc::Group(t.Body());
  SimpleGroup* inner = FlowDoc::Group(outer);
  FlowDoc::Box(inner, 0, 50);
  FlowDoc::Box(outer, 0, 20);
  FreshPlacement placed(t, outer, 0, PaginationContext::kMaxDepth - 2);
  EXPECT_TRUE(placed.box.PlacedWhole());
  EXPECT_EQ(placed.pagination->Context().PaginationErrors(), 1u);
  EXPECT_NE(placed.area.flags & PlacementRecord::kPaginationError, 0u);
  size_t drawn = 0;
  placed.out.VisitDrawn([&](const PageContentBuffer::Op& op, Int64, Int64) { drawn += op.kind == PageContentBuffer::kBox; });
  EXPECT_EQ(drawn, 1u);
  EXPECT_EQ(placed.area.used, 800);
}

TEST(LaidOutBoxContentTest, ABoxHandsItsContentOverAsOneBlockAtItsPreMove) {
  // The vertical justification is the content's pre-move: the block is
  // moved, the content stays where it was placed.
  static const struct {
    UInt8 justification;
    Int32 pre_move;
  } kCases[] = {{1, 0}, {2, 2000}, {3, 4000}};
  for (const auto& c : kCases) {
    FlowDoc t;
    SimpleBox* source = FlowDoc::Box(t.Body(), 0, 200);
    source->SetVerticalJustification(c.justification);
    FlowDoc::Box(source, 0, 50);
    FlowDoc::Box(source, 0, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* box = dynamic_cast<MutableBox*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(box, nullptr);
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 20000);
    ASSERT_EQ(PlaceDirect(*box, record), Reported::kWhole) << int(c.justification);
    std::vector<const PageContentBuffer::Op*> blocks;
    for (const PageContentBuffer::Op& op : out.Ops())
      if (op.kind == PageContentBuffer::kBlock) blocks.push_back(&op);
    ASSERT_EQ(blocks.size(), 1u) << int(c.justification);
    EXPECT_EQ(blocks[0]->x, 0);
    EXPECT_EQ(blocks[0]->y, c.pre_move) << int(c.justification);
    EXPECT_EQ(blocks[0]->w, kBodyWidth);
    EXPECT_EQ(blocks[0]->h, 8000);
    std::vector<Int32> tops;
    for (const PageContentBuffer::Op& op : blocks[0]->block->Ops())
      if (op.kind == PageContentBuffer::kBox) tops.push_back(op.y);
    EXPECT_EQ(tops, (std::vector<Int32>{kTop, kTop + 2000})) << int(c.justification);
  }
}

TEST(LaidOutBoxContentTest, AChildMovedAcrossIsHandedOverAsABlockAtItsPreMove) {
  // Inside the box's content block each child moved by the horizontal
  // justification is a block of its own, moved across by its pre-move; what
  // it drew stays where it was placed. At the begin nothing moves and the
  // children draw into the content block directly.
  const Int32 w = kBodyWidth;
  static const struct {
    UInt8 justification;
    std::vector<Int32> pre_moves;  // of the 100 pt and the 200 pt child; none: no blocks
  } kCases[] = {
      {1, {}},
      {2, {(w - 4000) / 2, (w - 8000) / 2}},
      {3, {w - 4000, w - 8000}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.justification));
    FlowDoc t;
    SimpleBox* source = FlowDoc::Box(t.Body(), 0, 200);
    source->SetHorizontalJustification(c.justification);
    FlowDoc::Box(source, 100, 50);
    FlowDoc::Box(source, 200, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* box = dynamic_cast<MutableBox*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(box, nullptr);
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 20000);
    ASSERT_EQ(PlaceDirect(*box, record), Reported::kWhole);
    const PageContentBuffer* content = nullptr;
    for (const PageContentBuffer::Op& op : out.Ops())
      if (op.kind == PageContentBuffer::kBlock) content = op.block.get();
    ASSERT_NE(content, nullptr);
    std::vector<Int32> pre_moves, lefts, tops;
    for (const PageContentBuffer::Op& op : content->Ops()) {
      const PageContentBuffer* drawn = content;
      const PageContentBuffer::Op* rect = &op;
      if (op.kind == PageContentBuffer::kBlock) {
        EXPECT_EQ(op.y, 0);
        pre_moves.push_back(op.x);
        ASSERT_EQ(op.block->Ops().size(), 1u);
        drawn = op.block.get();
        rect = &drawn->Ops().front();
      }
      ASSERT_EQ(rect->kind, PageContentBuffer::kBox);
      lefts.push_back(rect->x);
      tops.push_back(rect->y);
    }
    EXPECT_EQ(pre_moves, c.pre_moves);
    EXPECT_EQ(lefts, (std::vector<Int32>{kLeft, kLeft}));
    EXPECT_EQ(tops, (std::vector<Int32>{kTop, kTop + 2000}));
  }
}

TEST(LaidOutBoxContentTest, NotesReferencedInsideABoxAreFound) {
  // The note area gathers its references through the boxes' blocks.
  FlowDoc t;
  SimpleBox* box = FlowDoc::Box(t.Body(), 0, 100);
  FlowDoc::Box(box, 0, 20);
  FlowDoc::Note(box, 1, 30);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  bool note = false;
  for (const Expected& r : Rects(Pages(h).at(0))) note = note || r.h == 1200;
  EXPECT_TRUE(note);
}

TEST(LaidOutBoxContentTest, PostResizeTakesTheRightAndDownDirectionsOnly) {
  FlowDoc t;
  SimpleBox* source = FlowDoc::Box(t.Body(), 0, 100);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* box = dynamic_cast<MutableBox*>(source->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(box, nullptr);
  for (UInt32 d : {UInt32{kRight}, UInt32{kDown}}) EXPECT_NO_THROW(box->PostResizeNode(d, 100, 50));
  for (UInt32 d : {UInt32{kLeft}, UInt32{kUp}, 7u}) {
    try {
      box->PostResizeNode(d, 100, 50);
      ADD_FAILURE() << "direction " << d;
    } catch (const LayoutAssertException& e) {
      EXPECT_EQ(std::string(e.GetMessage()), "d == eDownDir || d == eRightDir");
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
