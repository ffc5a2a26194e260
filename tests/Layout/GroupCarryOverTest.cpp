// What a group carries over to the next area: the children that continue
// or did not fit, linked in its carried chain; a series stops at the first
// of them, a row and overlaid children go on placing the others here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleFixedContentElement.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::PlaceDirect;
using flow_test::Reported;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720;

struct Expected {
  Int32 x, y, w, h;
};
bool operator==(const Expected& a, const Expected& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << "(" << e.x << "," << e.y << " " << e.w << "x" << e.h << ")";
}

std::vector<Expected> Rects(const std::vector<std::string>& page) {
  std::vector<Expected> out;
  for (const auto& r : Boxes(page, 1)) out.push_back(Expected{r.x, r.y, r.w, r.h});
  return out;
}

// A group of three 100 x 300 pt blocks in series: two fit a page.
SimpleGroup* ThreeBlocks(iContentNode* parent) {
  SimpleGroup* blocks = FlowDoc::Group(parent);
  blocks->SetVerticalPlacement(5);
  for (int i = 0; i < 3; ++i) FlowDoc::Box(blocks, 100, 300);
  return blocks;
}

// The laid-out elements of a chain, up to its first document element.
std::vector<iMutableElement*> Chain(iMutableElement* head) {
  std::vector<iMutableElement*> out;
  for (iMutableElement* e = head; e != nullptr;) {
    out.push_back(e);
    const iConstElement* next = e->Sibling();
    if (next == nullptr || !next->IsMutable()) break;
    e = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
  }
  return out;
}

TEST(GroupCarryOverTest, ARowPlacesTheChildBesideOneThatContinuesAndBothRestsGoOn) {
  // Side by side: two groups of three 300 pt blocks; two blocks of each
  // fit page 1, the third of each stands side by side on page 2. Page 2
  // is placed a second time from the page cache (from a copy of the row
  // and its carried chain), collecting after every child.
  struct Case {
    const char* name;
    Int32 vertical;  // the row's placement down
  };
  for (const Case& c : {Case{"from the top", 1}, Case{"aligned to the bottom", 4}}) {
    FlowDoc t;
    SimpleGroup* row = FlowDoc::Group(t.Body());
    row->SetHorizontalPlacement(5);
    row->SetVerticalPlacement(c.vertical);
    ThreeBlocks(row);
    ThreeBlocks(row);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->Context().SetForceMidPageCollection(true);
    p->EnablePageCache();
    ASSERT_EQ(flow_test::PaginateAll(*p), 2) << c.name;
    ASSERT_EQ(p->RewindToPage(2), 2) << c.name;
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << c.name;
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), 3u) << c.name;
    EXPECT_EQ(Rects(pages[0]), (std::vector<Expected>{{kLeft, kTop, 4000, 12000},
                                                      {kLeft, kTop + 12000, 4000, 12000},
                                                      {kLeft + 4000, kTop, 4000, 12000},
                                                      {kLeft + 4000, kTop + 12000, 4000, 12000}}))
        << c.name;
    EXPECT_EQ(Rects(pages[1]), (std::vector<Expected>{{kLeft, kTop, 4000, 12000},
                                                      {kLeft + 4000, kTop, 4000, 12000},
                                                      {kLeft, kTop + 12000, kBodyWidth, 400}}))
        << c.name;
    EXPECT_EQ(pages[2], pages[1]) << c.name;
  }
}

TEST(GroupCarryOverTest, EachRestGoesOnUntilItsChildEnds) {
  // Three children of 5, 1 and 3 blocks of 100 x 300 pt, two blocks a
  // page: page 1 holds two, one and two of them, page 2 the rests of the
  // first and the third, page 3 the first's last block. In a row the rests
  // stand side by side in their order; overlaid they all start at the
  // left. Collected after every child.
  const std::vector<int> blocks = {5, 1, 3};
  struct Case {
    const char* name;
    Int32 horizontal, vertical;
    bool side_by_side;
  };
  for (const Case& c : {Case{"row", 5, 1, true}, Case{"overlaid", 1, 1, false}}) {
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetHorizontalPlacement(c.horizontal);
    group->SetVerticalPlacement(c.vertical);
    for (int n : blocks) {
      SimpleGroup* child = FlowDoc::Group(group);
      child->SetVerticalPlacement(5);
      for (int i = 0; i < n; ++i) FlowDoc::Box(child, 100, 300);
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->Context().SetForceMidPageCollection(true);
    ASSERT_EQ(flow_test::PaginateAll(*p), 3) << c.name;
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), 3u) << c.name;
    std::vector<int> left = blocks;
    for (size_t page = 0; page < pages.size(); ++page) {
      std::vector<Expected> expected;
      Int32 column = 0;
      for (int& n : left) {
        if (n == 0) continue;
        const Int32 x = kLeft + (c.side_by_side ? 4000 * column++ : 0);
        for (int i = 0; i < std::min(n, 2); ++i) expected.push_back(Expected{x, kTop + 12000 * i, 4000, 12000});
        n -= std::min(n, 2);
      }
      EXPECT_EQ(Rects(pages[page]), expected) << c.name << ", page " << page + 1;
    }
  }
}

TEST(GroupCarryOverTest, TheCarriedChainHoldsTheRestsInTheirOrder) {
  // Placed directly into a page's body height (648 pt). A series stops at the child that
  // continues, which is its child list at once; a row and overlaid
  // children carry each child that did not go whole (the first and the
  // third here; the 50 pt box between them fits) and end with nothing
  // left in their list. The next placement makes the chain the list.
  struct Case {
    const char* name;
    Int32 horizontal, vertical;
    bool chain;  // the rests wait in the carried chain
  };
  const Case cases[] = {
      {"series", 1, 5, false},
      {"row", 5, 1, true},
      {"overlaid", 1, 1, true},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* source = FlowDoc::Group(t.Body());
    source->SetHorizontalPlacement(c.horizontal);
    source->SetVerticalPlacement(c.vertical);
    ThreeBlocks(source);
    FlowDoc::Box(source, 100, 50);
    ThreeBlocks(source);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* group = dynamic_cast<MutableElementGroup*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(group, nullptr) << c.name;
    iMutableElement* first = group->FirstChild();
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 25920);
    ASSERT_EQ(PlaceDirect(*group, record), Reported::kContinues) << c.name;
    EXPECT_TRUE(group->HadOverstack()) << c.name;
    if (!c.chain) {
      EXPECT_EQ(group->OverstackNode(), nullptr) << c.name;
      EXPECT_EQ(group->FirstChild(), first) << c.name;
      EXPECT_EQ(group->FlushedSerial(), static_cast<Int32>(first->Serial())) << c.name;
      continue;
    }
    EXPECT_EQ(group->FirstChild(), nullptr) << c.name;
    const std::vector<iMutableElement*> chain = Chain(group->OverstackNode());
    ASSERT_EQ(chain.size(), 2u) << c.name;
    EXPECT_EQ(chain[0], first) << c.name;
    EXPECT_EQ(group->OverstackTail(), chain[1]) << c.name;
    EXPECT_EQ(chain[1]->Sibling(), nullptr) << c.name;
    EXPECT_EQ(chain[1]->Previous(), chain[0]) << c.name;
    // A copy carries copies of the same rests, linked the same way.
    auto* copy = static_cast<MutableElementGroup*>(group->Clone());
    const std::vector<iMutableElement*> copied = Chain(copy->OverstackNode());
    ASSERT_EQ(copied.size(), 2u) << c.name;
    EXPECT_NE(copied[0], chain[0]) << c.name;
    EXPECT_EQ(copy->OverstackTail(), copied[1]) << c.name;
    // Placed again, the rests (the third block of each) go whole.
    for (MutableElementGroup* g : {group, copy}) {
      PageContentBuffer again;
      PlacementRecord next = flow_test::AreaAt(again, kLeft, kTop, kBodyWidth, 25920);
      EXPECT_EQ(PlaceDirect(*g, next), Reported::kWhole) << c.name;
      EXPECT_EQ(g->OverstackNode(), nullptr) << c.name;
      EXPECT_EQ(g->FlushedSerial(), static_cast<Int32>((g == group ? chain : copied)[0]->Serial())) << c.name;
      EXPECT_EQ(next.used, 12000) << c.name;
    }
  }
}

TEST(GroupCarryOverTest, NothingIsCarriedWhereTheRecordCarriesNothingOver) {
  // A 100 x 50 pt box, then one of 400 pt, in a 200 pt area: the second
  // does not fit. Where content goes on, it waits (in the chain, or for a
  // series as its child list); where nothing goes on, the group ends with
  // what it placed and keeps no chain.
  struct Case {
    const char* name;
    Int32 horizontal, vertical;
    bool no_carry;
    Reported reported;
  };
  const Case cases[] = {
      {"series", 1, 5, false, Reported::kContinues},
      {"series, nothing carried", 1, 5, true, Reported::kWhole},
      {"row", 5, 1, false, Reported::kContinues},
      {"row, nothing carried", 5, 1, true, Reported::kWhole},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    SimpleGroup* source = FlowDoc::Group(t.Body());
    source->SetHorizontalPlacement(c.horizontal);
    source->SetVerticalPlacement(c.vertical);
    FlowDoc::Box(source, 100, 50);
    FlowDoc::Box(source, 100, 400);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* group = dynamic_cast<MutableElementGroup*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(group, nullptr) << c.name;
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 8000);
    if (c.no_carry) record.flags |= PlacementRecord::kNoCarryOver;
    EXPECT_EQ(PlaceDirect(*group, record), c.reported) << c.name;
    const bool waits = group->FirstChild() != nullptr || group->OverstackNode() != nullptr;
    EXPECT_EQ(waits, !c.no_carry) << c.name;
    EXPECT_EQ(group->HadOverstack(), !c.no_carry) << c.name;
  }
}

TEST(GroupCarryOverTest, FixedContentCarriesNothingOverFromTheGroupsItHolds) {
  // Fixed content 100 pt tall holding a group of two 60 pt boxes: the
  // second is not shown, and the group keeps nothing to place later.
  FlowDoc t;
  SimpleFixedContentElement* e = AddFixedContentElement(*t.Body(), kInsertAtPosition, PositionRef(-1));
  const PaddingX4 extents(0, 0, 8000, 4000);
  e->SetExplicitExtents(&extents);
  SimpleGroup* source = FlowDoc::Group(e);
  source->SetVerticalPlacement(5);
  FlowDoc::Box(source, 100, 60);
  FlowDoc::Box(source, 100, 60);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* fixed = dynamic_cast<MutableFixedContent*>(e->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(fixed, nullptr);
  auto* group = dynamic_cast<MutableElementGroup*>(fixed->ChildChain());
  ASSERT_NE(group, nullptr);
  PageContentBuffer out;
  PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 20000);
  EXPECT_EQ(PlaceDirect(*fixed, record), Reported::kWhole);
  EXPECT_EQ(fixed->ChildChain(), nullptr);
  EXPECT_EQ(group->FirstChild(), nullptr);
  EXPECT_EQ(group->OverstackNode(), nullptr);
  EXPECT_FALSE(group->HadOverstack());
}

TEST(GroupCarryOverTest, OnlySeriesPlacementsLetChildrenMoveOnTheirAxis) {
  struct Case {
    Int32 placement;
    bool moves;
  };
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{4, true}, Case{5, false}, Case{6, true}}) {
    FlowDoc t;
    SimpleGroup* source = FlowDoc::Group(t.Body());
    source->SetHorizontalPlacement(c.placement);
    source->SetVerticalPlacement(6);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* group = dynamic_cast<MutableElementGroup*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CanPostPosition(kRight), c.moves) << c.placement;
    EXPECT_EQ(group->CanPostPosition(kLeft), c.moves) << c.placement;
    EXPECT_TRUE(group->CanPostPosition(kDown)) << c.placement;
  }
  for (Int32 bad : {0, 7, -1}) {
    FlowDoc t;
    SimpleGroup* source = FlowDoc::Group(t.Body());
    source->SetVerticalPlacement(bad);
    FlowDoc::Box(source, 100, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* group = dynamic_cast<MutableElementGroup*>(source->CreateMutable(nullptr, &p->Context()));
    ASSERT_NE(group, nullptr);
    try {
      group->CanPostPosition(kDown);
      ADD_FAILURE() << bad;
    } catch (const LayoutAssertException& e) {
      EXPECT_STREQ(e.GetCondition(), "(m_align[d] == eSeriesPlacementNextTo)") << bad;
      EXPECT_STREQ(e.GetFunction(), "CanPostPosition") << bad;
    }
  }
}

// The rest of a child that goes on past the area is taken only by a
// group; any other element asked for it refuses, and so does a group
// asked without a rest.
TEST(GroupCarryOverTest, OnlyGroupsTakeTheRestOfAChildThatGoesOn) {
  const char* const refused = "(!\"This element does not handle OOB content\")";
  FlowDoc t;
  SimpleGroup* group_source = ThreeBlocks(t.Body());
  SimpleBox* box_source = FlowDoc::Box(t.Body(), 100, 10);
  SimpleFixedContentElement* fixed_source = AddFixedContentElement(*t.Body(), kInsertAtPosition, PositionRef(-1));
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  iMutableElement* rest = FlowDoc::Box(t.Body(), 100, 10)->CreateMutable(nullptr, &context);
  ASSERT_NE(rest, nullptr);
  struct Case {
    const char* name;
    iMutableElement* element;
    bool has_rest;
    const char* condition;  // none: taken
  };
  const Case cases[] = {
      {"section", t.Body()->CreateMutable(nullptr, &context), true, refused},
      {"box", box_source->CreateMutable(nullptr, &context), true, refused},
      {"fixed content", fixed_source->CreateMutable(nullptr, &context), true, refused},
      {"group without a rest", group_source->CreateMutable(nullptr, &context), false, "(child.HasOverstackNext())"},
      {"group", group_source->CreateMutable(nullptr, &context), true, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.element, nullptr) << c.name;
    PageContentBuffer out;
    const PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 25920);
    ResultBox child;
    if (c.has_rest) child.SetContinuation(rest);
    if (c.condition == nullptr) {
      EXPECT_NO_THROW(c.element->HandleOOBContent(record, child)) << c.name;
      EXPECT_EQ(child.Continuation(), nullptr) << c.name;
      continue;
    }
    try {
      c.element->HandleOOBContent(record, child);
      ADD_FAILURE() << c.name;
    } catch (const LayoutAssertException& e) {
      EXPECT_STREQ(e.GetCondition(), c.condition) << c.name;
      EXPECT_STREQ(e.GetFunction(), "HandleOOBContent") << c.name;
    }
  }
}

// The shared child loop, told to carry over, hands the rest of a child
// that goes on to its container: a box there refuses it.
TEST(GroupCarryOverTest, TheChildLoopHandsTheRestToItsContainer) {
  struct NoCarry final : iCarryOver {
    iMutableElement* HandleNonPlacement(const PlacementRecord&, ResultBox&) override { return nullptr; }
  } carry;
  FlowDoc t;
  SimpleGroup* blocks = ThreeBlocks(t.Body());
  SimpleBox* box_source = FlowDoc::Box(t.Body(), 100, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  iMutableElement* owner = box_source->CreateMutable(nullptr, &context);
  iMutableElement* cursor = blocks->CreateMutable(nullptr, &context);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(cursor, nullptr);
  PageContentBuffer out;
  PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, kBodyWidth, 25920);
  ResultBox placed;
  record.result = &placed;
  try {
    ChildCursor::PlaceFrom(cursor, record, context, owner, nullptr, nullptr, nullptr, &carry);
    ADD_FAILURE() << "the box took the rest";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(!\"This element does not handle OOB content\")");
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
