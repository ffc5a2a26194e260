// What pagination keeps of its state at the start of each page and gives
// back when an attempt is undone or a cached page is placed again: the
// floats committed on earlier pages and the line-number count.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/PaginationStateRecord.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Count;
using flow_test::FlowDoc;
using flow_test::Pages;

std::set<Int32> Committed(SimplePagination& p) {
  const std::vector<Int32> keys = p.Context().Floats().CommittedIds().Keys();
  std::set<Int32> ids;
  for (Int32 k : keys)
    if (k != IntHashMap::kEmptyKey) ids.insert(k);
  return ids;
}

Int32 IdOf(const SimpleFloatingBox* f) { return static_cast<Int32>(f->Id()); }

TEST(PageStartStateTest, CommittedFloatCopyKeepsSizeCountAndSlots) {
  struct Case {
    const char* name;
    UInt32 capacity;
    std::vector<Int32> ids;
  };
  // 3, 19 and 35 share a home slot in 16 slots: they are found by probing.
  const Case cases[] = {
      {"empty", 1024, {}},
      {"colliding", 16, {3, 19, 35}},
      {"grown past its first size", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    IntHashMap table(c.capacity);
    for (Int32 id : c.ids) table.Insert(id, id);
    const CommittedFloatsCopy copy = CommittedFloatsCopy::Of(table);
    EXPECT_EQ(copy.size, table.Capacity()) << c.name;
    EXPECT_EQ(copy.count, c.ids.size()) << c.name;
    if (c.ids.empty()) {
      EXPECT_TRUE(copy.slots.empty()) << c.name;
      EXPECT_EQ(copy.slots.capacity(), 0u) << c.name;
    } else {
      EXPECT_GE(copy.slots.capacity(), CommittedFloatsCopy::kMinSlots) << c.name;
      ASSERT_EQ(copy.slots.size(), table.Slots().size()) << c.name;
      for (size_t i = 0; i < copy.slots.size(); ++i) EXPECT_EQ(copy.slots[i].key, table.Slots()[i].key) << c.name;
    }
    const IntHashMap back = copy.Table();
    EXPECT_EQ(back.Capacity(), table.Capacity()) << c.name;
    EXPECT_EQ(back.Count(), table.Count()) << c.name;
    for (Int32 id : c.ids) {
      ASSERT_NE(back.Find(id), nullptr) << c.name << " " << id;
      EXPECT_EQ(*back.Find(id), id) << c.name;
    }
    EXPECT_FALSE(back.Contains(100)) << c.name;
  }
}

// Three pages, each starting with a 100 pt float beside a 550 pt box: the
// next float does not fit below the box and opens the next page.
struct FloatPerPage : FlowDoc {
  std::vector<SimpleFloatingBox*> floats;
  FloatPerPage() {
    for (int page = 0; page < 3; ++page) {
      floats.push_back(Float(Body(), 100, 100));
      Box(Body(), 0, 550);
    }
  }
};

TEST(PageStartStateTest, RewindingRestoresTheFloatsCommittedBeforeThePage) {
  FloatPerPage t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  std::vector<std::set<Int32>> after_page;
  while (p->PaginateNextPage()) after_page.push_back(Committed(*p));
  ASSERT_EQ(after_page.size(), 3u);
  const std::set<Int32> a{IdOf(t.floats[0])}, ab{IdOf(t.floats[0]), IdOf(t.floats[1])},
      abc{IdOf(t.floats[0]), IdOf(t.floats[1]), IdOf(t.floats[2])};
  EXPECT_EQ(after_page[0], a);
  EXPECT_EQ(after_page[1], ab);
  EXPECT_EQ(after_page[2], abc);
  // Each page's snapshot holds what was committed when it started.
  EXPECT_EQ(p->PageCache()->Get(1).committed_floats.count, 0u);
  EXPECT_TRUE(p->PageCache()->Get(1).committed_floats.slots.empty());
  EXPECT_EQ(p->PageCache()->Get(3).committed_floats.count, 2u);

  const auto first = Pages(h);
  for (Int32 k : {2, 3, 1}) {
    EXPECT_EQ(p->RewindToPage(k), k);
    const std::set<Int32> expected = k == 1 ? std::set<Int32>{} : after_page[static_cast<size_t>(k) - 2];
    EXPECT_EQ(Committed(*p), expected) << "page " << k;
    h.Clear();
    EXPECT_EQ(flow_test::PaginateAll(*p), 4 - k);
    EXPECT_EQ(Committed(*p), abc) << "page " << k;
    const auto again = Pages(h);
    ASSERT_EQ(again.size(), static_cast<size_t>(4 - k));
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[k - 1 + i]);
  }
  p->Restart();
  EXPECT_TRUE(Committed(*p).empty());
}

TEST(PageStartStateTest, AnUndoneNoteRoundDoesNotCommitItsFloat) {
  // The first placement of page 1 takes the float; the long note then
  // needs room, the page is placed again with the body shrunk and the float
  // moves on to page 2.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  FlowDoc::Note(t.Body(), 8, 100);
  FlowDoc::Box(t.Body(), 0, 400);
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_TRUE(p->PaginateNextPage());
  EXPECT_EQ(flow_test::Boxes(Pages(h)[0], 2).size(), 0u) << "the float is not on page 1";
  EXPECT_TRUE(Committed(*p).empty());
  EXPECT_TRUE(p->Context().Floats().Snapshot().placed_ids.empty());
  flow_test::PaginateAll(*p);
  size_t drawn = 0;
  for (const auto& page : Pages(h)) drawn += flow_test::Boxes(page, 2).size();
  EXPECT_EQ(drawn, 1u);
  EXPECT_EQ(Committed(*p), std::set<Int32>{IdOf(f)});
}

// A page placed twice (its float goes to the top of the content area, over
// the box the first attempt placed there) commits its float once, when the
// standing attempt's page is written: into the page state's placed-float
// id set, through its attempt id stack, which is left empty. The float is
// not placed again on the next page.
TEST(PageStartStateTest, ARetriedPageCommitsItsFloatOnceIntoThePageStatesIdSet) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
  f->SetVerticalRange(2).SetVerticalAlignment(1);
  FlowDoc::Box(t.Body(), 0, 600);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_TRUE(p->PaginateNextPage());
  const FloatManager& floats = p->Context().Floats();
  EXPECT_EQ(floats.Retries(), 1);
  EXPECT_EQ(flow_test::Boxes(Pages(h)[0], 2).size(), 1u);
  EXPECT_EQ(Committed(*p), std::set<Int32>{IdOf(f)});
  EXPECT_EQ(floats.PageState().PlacedIds().Count(), 1u);
  EXPECT_TRUE(floats.PageState().AttemptIds().empty());
  EXPECT_FALSE(floats.PlacedOnThisPage(IdOf(f)));
  flow_test::PaginateAll(*p);
  ASSERT_GE(Pages(h).size(), 2u);
  size_t drawn = 0;
  for (const auto& page : Pages(h)) drawn += flow_test::Boxes(page, 2).size();
  EXPECT_EQ(drawn, 1u);
  EXPECT_EQ(Committed(*p), std::set<Int32>{IdOf(f)});
}

// The placement state counts the widest float a page placed (a float that
// fills the space beside it counts not); each page starts it from 0.
TEST(PageStartStateTest, ThePlacementStateKeepsThePagesWidestFloat) {
  struct Case {
    const char* what;
    std::vector<double> first_page, second_page;  // float widths, points
    Int32 space_filling;
    Int32 after_first, after_second;
  } cases[] = {
      {"the widest of the page", {60, 120, 30}, {20}, 2, 4800, 800},
      {"none on the second page", {60}, {}, 2, 2400, 0},
      {"filling the space beside them", {60, 120}, {20}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDoc t;
    for (double w : c.first_page) FlowDoc::Float(t.Body(), w, 10)->SetSpaceFillingMode(c.space_filling);
    FlowDoc::Box(t.Body(), 0, 645);  // the page is full
    for (double w : c.second_page) FlowDoc::Float(t.Body(), w, 10)->SetSpaceFillingMode(c.space_filling);
    FlowDoc::Box(t.Body(), 0, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_TRUE(p->PaginateNextPage());
    EXPECT_EQ(p->Context().WidestFloat(), c.after_first);
    p->PaginateNextPage();
    EXPECT_EQ(p->Context().WidestFloat(), c.after_second);
    EXPECT_EQ(Pages(h).size(), 2u);
  }
}

// A snapshot taken before a placement gives the counters (the placement
// state with them) and the content back, and is empty afterwards.
TEST(PageStartStateTest, ASnapshotPutsTheCountersAndTheContentBack) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  context.SetFootnoteCounter(3);
  ChildCursor content;
  PlacementSnapshot saved;
  saved.Take(content, context);
  context.SetFootnoteCounter(7);
  context.RaiseWidestFloat(500);
  ChildCursor placed;
  RestoreSnapshot(saved, placed, context);
  EXPECT_EQ(context.FootnoteCounter(), 3);
  EXPECT_EQ(context.WidestFloat(), 0);
  EXPECT_EQ(placed.Current(), nullptr);
  EXPECT_EQ(saved.counters.footnotes, 0);
}

// --- line numbers

SimpleParagraph* Paragraph(iContentNode& parent, const std::string& text) {
  SimpleParagraph* p = AddParagraph(parent, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  return p;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\nline" : "line") + std::to_string(i);
  return text;
}

void NumberEveryLine(DocumentSection* section) {
  LineNumbering& numbering = section->GetOrCreateLineNumbering();
  numbering.SetFormat(StringRef("{{#}}"));
  numbering.m_value_181 = 1;
}

// Lines placed on the pages, outside the note areas.
size_t PlacedBodyLines(const test::RecordingContentHandler& h) {
  size_t lines = 0;
  for (const auto& page : Pages(h)) {
    bool in_notes = false;
    for (const std::string& c : page) {
      if (c == "BeginStructure(\"<<*Footnotes:>>\")") in_notes = true;
      if (c == "EndStructure(\"<<*Footnotes:>>\")") in_notes = false;
      if (!in_notes && c.find("{{NextLine}}") != std::string::npos) ++lines;
    }
  }
  return lines;
}

// Documents whose pages are placed more than once before they are kept.
std::unique_ptr<FlowDoc> NoteRoundDocument() {
  auto t = std::make_unique<FlowDoc>();
  NumberEveryLine(t->Body());
  Paragraph(*t->Body(), Lines(3));
  FlowDoc::Note(t->Body(), 8, 100);
  Paragraph(*t->Body(), Lines(90));
  return t;
}

std::unique_ptr<FlowDoc> BalancedColumnsDocument() {
  auto t = std::make_unique<FlowDoc>();
  DocumentSection* columns = t->Body();
  columns->AddPercentageColumn(false, 1, 20);
  columns->AddPercentageColumn(false, 1, 0);
  NumberEveryLine(columns);
  for (int i = 0; i < 5; ++i) Paragraph(*columns, Lines(7));
  DocumentSection* after = t->doc.AddSection();
  after->SetPageBreakType(4);
  FlowDoc::Box(after, 0, 50);
  return t;
}

TEST(PageStartStateTest, UndonePlacementsDoNotAdvanceLineNumbers) {
  struct Case {
    const char* name;
    std::unique_ptr<FlowDoc> (*make)();
  };
  const Case cases[] = {{"note-area round", NoteRoundDocument}, {"balanced columns", BalancedColumnsDocument}};
  for (const Case& c : cases) {
    std::unique_ptr<FlowDoc> t = c.make();
    test::RecordingContentHandler h;
    auto p = t->doc.CreatePagination(*t->doc.GetPaginationDescription(), h, nullptr);
    p->EnablePageCache();
    flow_test::PaginateAll(*p);
    const size_t lines = PlacedBodyLines(h);
    ASSERT_GT(lines, 0u) << c.name;
    EXPECT_EQ(static_cast<size_t>(p->Context().LineNumbers().Counted()), lines) << c.name;
    // A page placed again from the cache counts on from its start.
    const Int32 pages = p->GetPageCounter() - 1;
    EXPECT_EQ(p->RewindToPage(pages), pages) << c.name;
    flow_test::PaginateAll(*p);
    EXPECT_EQ(static_cast<size_t>(p->Context().LineNumbers().Counted()), lines) << c.name;
  }
}

TEST(PageStartStateTest, TwoPaginationsCountTheirOwnLines) {
  std::unique_ptr<FlowDoc> a = NoteRoundDocument();
  std::unique_ptr<FlowDoc> b = BalancedColumnsDocument();
  test::RecordingContentHandler ha, hb;
  auto pa = a->doc.CreatePagination(*a->doc.GetPaginationDescription(), ha, nullptr);
  auto pb = b->doc.CreatePagination(*b->doc.GetPaginationDescription(), hb, nullptr);
  // Pages of the two runs interleaved.
  bool more_a = true, more_b = true;
  while (more_a || more_b) {
    if (more_a) more_a = pa->PaginateNextPage();
    if (more_b) more_b = pb->PaginateNextPage();
  }
  EXPECT_EQ(static_cast<size_t>(pa->Context().LineNumbers().Counted()), PlacedBodyLines(ha));
  EXPECT_EQ(static_cast<size_t>(pb->Context().LineNumbers().Counted()), PlacedBodyLines(hb));
  // A new run of the same document starts from 1 again.
  pa.reset();
  test::RecordingContentHandler hc;
  auto pc = a->doc.CreatePagination(*a->doc.GetPaginationDescription(), hc, nullptr);
  flow_test::PaginateAll(*pc);
  EXPECT_EQ(static_cast<size_t>(pc->Context().LineNumbers().Counted()), PlacedBodyLines(hc));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
