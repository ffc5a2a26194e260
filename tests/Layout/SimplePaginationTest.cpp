#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cmath>
#include <limits>

#include "PDF/InterruptedException.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Boxes;
using flow_test::Count;
using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::TextsIn;

// Letter page, inch margins: the body is 18720 x 25920 units at (2880, 2880).
constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720, kBodyHeight = 25920;

// The document of the end-to-end tests: a section of 100 pt boxes with a
// float and a long footnote, then a two-column section followed by a
// continuous one, every section with page-number headers and page-count
// footers. It paginates to 5 pages.
struct EndToEnd : FlowDoc {
  DocumentSection* columns = nullptr;
  DocumentSection* after = nullptr;
  EndToEnd() {
    DocumentSection* s = Body();
    AddHeaderAndFooter(s);
    Box(s, 0, 100);
    Float(s, 100, 150);
    Box(s, 0, 100);
    Note(s, 8, 100);
    for (int i = 0; i < 12; ++i) Box(s, 0, 100);
    columns = doc.AddSection();
    AddHeaderAndFooter(columns);
    columns->AddPercentageColumn(false, 1, 20);
    columns->AddPercentageColumn(false, 1, 0);
    for (int i = 0; i < 6; ++i) Box(columns, 0, 50);
    after = doc.AddSection();
    after->SetPageBreakType(4);
    AddHeaderAndFooter(after);
    for (int i = 0; i < 2; ++i) Box(after, 0, 50);
  }
};

std::vector<flow_test::Rect> BodyBoxes(const std::vector<std::string>& page) {
  return Boxes(flow_test::StructureCalls(page, "<<*Footnotes:>>", false), 1);
}

std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& label) {
  return flow_test::StructureCalls(page, label, true);
}

TEST(SimplePaginationTest, EndToEndDocumentHasHeadersFootersFloatsNotesAndBalancedColumns) {
  EndToEnd t;
  test::RecordingContentHandler first_run;
  {
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), first_run, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 5);
  }
  const auto first_pages = Pages(first_run);
  for (size_t i = 0; i < first_pages.size(); ++i)
    EXPECT_EQ(TextsIn(first_pages[i], "<<*Footer:" + std::to_string(i + 1) + ":>>"), std::vector<std::string>{"N"});

  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->SetPageCountValue(5);
  EXPECT_EQ(flow_test::PaginateAll(*p), 5);
  EXPECT_TRUE(p->IsFinished());
  EXPECT_FALSE(p->PaginateNextPage());
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 5u);
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    SCOPED_TRACE(n);
    EXPECT_EQ(pages[i].front(), "BeginPage(24480,31680)");
    EXPECT_EQ(Count(pages[i], "<<&Header:" + n + ":>>"), 2u);
    EXPECT_EQ(Count(pages[i], "<<&Footer:" + n + ":>>"), 2u);
    EXPECT_EQ(TextsIn(pages[i], "<<*Header:" + n + ":>>"), std::vector<std::string>{n});
    EXPECT_EQ(TextsIn(pages[i], "<<*Footer:" + n + ":>>"), std::vector<std::string>{"5"});
    for (const auto& r : BodyBoxes(pages[i])) {
      EXPECT_GE(r.y, kTop);
      EXPECT_LE(r.y + r.h, kTop + kBodyHeight);
    }
  }

  // Page 1: the float at the right edge, the next box beside it.
  const auto floats = Boxes(pages[0], 2);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats[0].x, kLeft + kBodyWidth - 4000);
  EXPECT_EQ(floats[0].y, kTop + 4000);
  const auto body1 = BodyBoxes(pages[0]);
  // Under the full body (six boxes) no 100 pt box of the note can start:
  // the body gives way by one box, so that the note's first box stands on
  // the page of its reference. The rest fills page 2, which holds nothing
  // else, and its last box opens page 3's area. No area has a separator:
  // the document has none of its own.
  ASSERT_EQ(body1.size(), 5u);
  EXPECT_EQ(body1[1].w, kBodyWidth - 4000);
  EXPECT_EQ(body1[1].y, kTop + 4000);
  EXPECT_EQ(Count(pages[0], "OnFootnoteReference(1)"), 1u);
  const auto notes1 = Section(pages[0], "<<*Footnotes:>>");
  EXPECT_TRUE(Boxes(notes1, 3).empty());
  ASSERT_EQ(Boxes(notes1, 1).size(), 1u);
  EXPECT_EQ(Boxes(notes1, 1).back().y + 4000, kTop + kBodyHeight);
  const auto notes2 = Section(pages[1], "<<*Footnotes:>>");
  EXPECT_TRUE(Boxes(notes2, 3).empty());
  EXPECT_EQ(Boxes(notes2, 1).size(), 6u);
  EXPECT_EQ(Boxes(notes2, 1).back().y + 4000, kTop + kBodyHeight);
  EXPECT_TRUE(BodyBoxes(pages[1]).empty());
  const auto notes3 = Section(pages[2], "<<*Footnotes:>>");
  EXPECT_TRUE(Boxes(notes3, 3).empty());
  EXPECT_EQ(Boxes(notes3, 1).size(), 1u);
  EXPECT_EQ(Boxes(notes3, 1).back().y + 4000, kTop + kBodyHeight);
  EXPECT_EQ(BodyBoxes(pages[2]).size(), 5u);
  EXPECT_TRUE(Section(pages[3], "<<*Footnotes:>>").empty());

  // Page 5: two balanced columns of three boxes, then the continuous section.
  const auto body5 = BodyBoxes(pages[4]);
  ASSERT_EQ(body5.size(), 8u);
  const Int32 column_width = (kBodyWidth - 800) / 2;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(body5[i].x, i < 3 ? kLeft : kLeft + column_width + 800) << i;
    EXPECT_EQ(body5[i].w, column_width);
    EXPECT_EQ(body5[i].y, kTop + (i % 3) * 2000) << i;
  }
  EXPECT_EQ(body5[6].y, kTop + 6000);
  EXPECT_EQ(body5[7].y, kTop + 8000);
  EXPECT_EQ(body5[6].w, kBodyWidth);
  EXPECT_EQ(p->SectionPageCounts(), (std::vector<Int32>{4, 1, 1}));
}

TEST(SimplePaginationTest, ASectionAfterABodyEndingBesideLongNotesIsStillPlaced) {
  // The body ends on page 1 while its note needs more room than is left:
  // the page is placed again with the body shrunk, and that second try
  // must still find the next section.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  FlowDoc::Note(t.Body(), 8, 100);
  FlowDoc::Box(t.Body(), 0, 100);
  DocumentSection* second = t.doc.AddSection();
  FlowDoc::Box(second, 0, 77);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*p);
  size_t found = 0;
  for (const auto& page : Pages(h))
    for (const auto& r : BodyBoxes(page)) found += r.h == 77 * 40;
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(p->SectionPageCounts().size(), 2u);
}

TEST(SimplePaginationTest, RewindingToACachedPageRepeatsTheOutput) {
  EndToEnd t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  EXPECT_EQ(flow_test::PaginateAll(*p), 5);
  const auto first = Pages(h);
  EXPECT_EQ(p->PageCache()->Count(), 5u);
  EXPECT_TRUE(p->PageCache()->IsClosed());
  for (Int32 k : {3, 1, 5, 2}) {
    h.Clear();
    EXPECT_EQ(p->RewindToPage(k), k);
    EXPECT_EQ(p->GetPageCounter(), k);
    EXPECT_EQ(flow_test::PaginateAll(*p), 6 - k);
    const auto again = Pages(h);
    ASSERT_EQ(again.size(), static_cast<size_t>(6 - k));
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[k - 1 + i]) << "page " << k + i;
  }
  // Past the end resumes at the last cached page.
  h.Clear();
  EXPECT_EQ(p->RewindToPage(40), 5);
}

// A restarted run writes what the first run wrote, notes, floats and
// section numbers included, with and without a page cache.
// The source a run stands at: the root group's first child before the
// first page and once the body is done; while it runs, the section its
// body lays out (a section that goes on keeps it, the next one takes over).
TEST(SimplePaginationTest, TheCurrentSourceIsTheSectionTheBodyLaysOut) {
  FlowDoc t;
  DocumentSection* first = t.Body();
  for (int i = 0; i < 8; ++i) FlowDoc::Box(first, 0, 100);  // two pages
  DocumentSection* second = t.doc.AddSection();
  FlowDoc::Box(second, 0, 100);
  NullContentStream out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  const iContentElement* root_first = t.doc.GetRootGroup().ConstFirstChild();
  ASSERT_NE(root_first, nullptr);
  EXPECT_EQ(p->GetCurrentSource(), root_first);
  const std::vector<const iContentElement*> after_page{first, second, root_first};
  for (size_t i = 0; i < after_page.size(); ++i) {
    ASSERT_TRUE(p->PaginateNextPage()) << "page " << i + 1;
    EXPECT_EQ(p->GetCurrentSource(), after_page[i]) << "after page " << i + 1;
  }
  EXPECT_FALSE(p->PaginateNextPage());
  EXPECT_TRUE(p->IsFinished());
  EXPECT_EQ(p->GetCurrentSource(), root_first);
  p->Restart();
  EXPECT_EQ(p->GetCurrentSource(), root_first);
  ASSERT_TRUE(p->PaginateNextPage());
  EXPECT_EQ(p->GetCurrentSource(), first);
}

// A section's page count is recorded when the next section starts (on the
// page the section ends on, or the page after it), the last section's when
// the body ends; a restarted run records them again over the same entries.
TEST(SimplePaginationTest, SectionPageCountsAreRecordedAsTheNextSectionStarts) {
  FlowDoc t;
  for (int i = 0; i < 8; ++i) FlowDoc::Box(t.Body(), 0, 100);  // pages 1 and 2
  DocumentSection* same_page = t.doc.AddSection();
  same_page->SetPageBreakType(4);
  FlowDoc::Box(same_page, 0, 100);  // page 2
  DocumentSection* own_pages = t.doc.AddSection();
  for (int i = 0; i < 7; ++i) FlowDoc::Box(own_pages, 0, 100);  // pages 3 and 4
  NullContentStream out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  const std::vector<std::vector<Int32>> after_page{{}, {2, 1}, {2, 1}, {2, 1, 2}};
  for (int run = 0; run < 2; ++run) {
    for (size_t i = 0; i < after_page.size(); ++i) {
      ASSERT_TRUE(p->PaginateNextPage()) << "page " << i + 1;
      // The second run finds the first run's counts until it records its own.
      const std::vector<Int32> expected = run == 0 ? after_page[i] : after_page.back();
      EXPECT_EQ(p->SectionPageCounts(), expected) << "run " << run << ", after page " << i + 1;
    }
    EXPECT_FALSE(p->PaginateNextPage());
    p->Restart();
  }
}

TEST(SimplePaginationTest, ARestartedRunRepeatsTheOutput) {
  for (bool cache : {false, true}) {
    EndToEnd t;
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    if (cache) p->EnablePageCache();
    ASSERT_EQ(flow_test::PaginateAll(*p), 5);
    const std::vector<std::string> first = h.Calls();
    h.Clear();
    p->Restart();
    ASSERT_EQ(flow_test::PaginateAll(*p), 5);
    EXPECT_EQ(h.Calls(), first) << (cache ? "cached" : "plain");
  }
}

// A rewind lays the pages out by the description as it is now: a page
// size changed after the first run is the size of the pages laid again.
TEST(SimplePaginationTest, RewindingReadsTheSectionDescriptionAgain) {
  EndToEnd t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 5);
  t.doc.GetPaginationDescription()->GetDefaultDescription().SetPageWidth(500);
  h.Clear();
  ASSERT_EQ(p->RewindToPage(4), 4);
  ASSERT_TRUE(p->PaginateNextPage());
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].front(), "BeginPage(20000,31680)");
}

// However a run ends, its output hears that the document ended exactly
// once: at the last page, at Finish, or when the pagination goes.
TEST(SimplePaginationTest, TheOutputHearsTheDocumentEndOnce) {
  struct Case {
    const char* name;
    bool hidden_section;
    bool cache;
    bool finish;
  };
  for (const Case& c : {Case{"plain", false, false, false}, Case{"cached", false, true, false},
                        Case{"cached, finished", false, true, true}, Case{"no section", true, false, false},
                        Case{"no section, cached", true, true, false}}) {
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 100);
    if (c.hidden_section) t.Body()->SetFlags(ElementFlags::kSkipped);
    test::RecordingContentHandler h;
    {
      auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      if (c.cache) p->EnablePageCache();
      EXPECT_EQ(flow_test::PaginateAll(*p), c.hidden_section ? 0 : 1) << c.name;
      if (c.finish) p->Finish();
    }
    EXPECT_EQ(std::count(h.Calls().begin(), h.Calls().end(), "BeginDocument()"), 1) << c.name;
    EXPECT_EQ(std::count(h.Calls().begin(), h.Calls().end(), "EndDocument()"), 1) << c.name;
  }
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "(no exception)";
}

TEST(SimplePaginationTest, PageCacheReportsItsErrorsAsSpecified) {
  EndToEnd t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(MessageOf([&] { p->RewindToPage(1); }), "State record not set");
  EXPECT_TRUE(p->IsCurrentPageCached());
  p->EnablePageCache();
  EXPECT_EQ(p->RewindToPage(2), 1);  // empty cache: nothing changes
  p->PaginateNextPage();
  p->PaginateNextPage();
  PaginationStateRecord& cache = *p->PageCache();
  EXPECT_EQ(MessageOf([&] { cache.Get(0); }), "Page numbers start from 1");
  EXPECT_EQ(MessageOf([&] { cache.Get(4); }), "Requesting the page beyond cache limits");
  cache.DropCachedPage(1);  // the start of page 2
  EXPECT_EQ(MessageOf([&] { cache.Get(2); }), "Requesting empty page from cache");
  EXPECT_EQ(cache.FirstUncachedPage(), 1);
  EXPECT_EQ(p->RewindToPage(2), 1);  // falls back to the nearest earlier page
  EXPECT_EQ(MessageOf([&] { cache.DropCachedPage(0); }), "Page numbers start from 1");
  // Removing the section every record lays out leaves nothing to resume,
  // and ends the run that was placing it.
  EXPECT_FALSE(p->IsFinished());
  t.doc.GetRootGroup().RemoveChild(t.doc.GetRootGroup().FirstChild());
  EXPECT_TRUE(p->IsFinished());
  EXPECT_EQ(MessageOf([&] { p->RewindToPage(3); }), "Requesting empty page from cache");
}

TEST(SimplePaginationTest, PageCacheStoreGrowsCutsAndCloses) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationStateRecord cache;
  cache.Store(1, nullptr, {}, p->Context());
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_TRUE(cache.IsClosed());
  EXPECT_EQ(cache.FirstUncachedPage(), 0);
  iMutableElement* body = t.Body()->CreateMutable(nullptr, &p->Context());
  p->Context().Pin(body);
  for (Int32 page = 1; page <= 3; ++page) cache.Store(page, body, {}, p->Context());
  EXPECT_FALSE(cache.IsClosed());
  EXPECT_EQ(cache.FirstUncachedPage(), 3);
  cache.Store(4, nullptr, {}, p->Context());
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_TRUE(cache.IsClosed());
  EXPECT_EQ(cache.FirstUncachedPage(), 0);
  PaginationStateRecord grown;
  grown.Store(1, body, {}, p->Context());
  grown.Store(2, body, {}, p->Context());
  grown.Store(5, body, {}, p->Context());
  EXPECT_EQ(grown.Count(), 5u);
  EXPECT_EQ(grown.FirstUncachedPage(), 2);
  grown.OnElementUnlinked(t.Body());
  EXPECT_EQ(grown.FirstUncachedPage(), 0);
  p->Context().Unpin();
}

// A long document with a header, a footer, a float and a footnote on every
// page, collected after every child placed.
TEST(SimplePaginationTest, FiveHundredPagesWithCollectionAfterEveryChild) {
  FlowDoc t;
  DocumentSection* s = t.Body();
  t.AddHeaderAndFooter(s);
  for (int page = 0; page < 500; ++page) {
    FlowDoc::Box(s, 0, 100);
    FlowDoc::Float(s, 100, 100);
    FlowDoc::Note(s, 1, 20);
    SimpleGroup* g = FlowDoc::Group(s);
    for (int i = 0; i < 4; ++i) FlowDoc::Box(g, 0, 100);
    FlowDoc::Box(s, 0, 100);
  }
  NullContentStream null_output;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), null_output, nullptr);
  p->Context().SetForceMidPageCollection(true);
  p->EnablePageCache();
  const Int32 pages = flow_test::PaginateAll(*p);
  EXPECT_GE(pages, 500);
  EXPECT_LE(pages, 520);
  EXPECT_GT(p->Context().CollectionCount(), 500u * 6);
  EXPECT_EQ(p->RewindToPage(250), 250);
  EXPECT_EQ(flow_test::PaginateAll(*p), pages - 249);
}

class RecordingSink : public PaginationMessageSink {
 public:
  void Log(Int32 level, Int32 line, const char*, const std::string& text) override {
    messages.push_back(std::to_string(level) + ":" + std::to_string(line) + ":" + text);
  }
  std::vector<std::string> messages;
};

TEST(SimplePaginationTest, TooManyPagesAreReportedAtFourTimesTheExpectedCountPlusSixteen) {
  FlowDoc t;
  for (int i = 0; i < 30; ++i) FlowDoc::Box(t.Body(), 0, 600);
  PaginationDescription description;
  description.SetExpectedNumPages(2);
  RecordingSink sink;
  RunInformation run;
  run.sink = &sink;
  NullContentStream out;
  auto p = t.doc.CreatePagination(description, out, &run);
  Int32 pages_when_logged = 0;
  for (Int32 n = 1; p->PaginateNextPage(); ++n)
    if (pages_when_logged == 0 && !sink.messages.empty()) pages_when_logged = n;
  EXPECT_EQ(pages_when_logged, 23);
  EXPECT_EQ(sink.messages,
            std::vector<std::string>{"3:926:Pagination has produced too many pages, something is likely wrong"});
  EXPECT_DOUBLE_EQ(run.progress, 1.0);
}

// A source element whose laid-out form runs a test's placement.
template <class Behaviour>
class ScriptedElement final : public iContentElement {
 public:
  class LaidOut final : public LaidOutElement {
   public:
    LaidOut(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iContentElement* source)
        : LaidOutElement(pool, context, previous, source) {}
    void Place(PlacementRecord& record) override { Behaviour::Place(Context(), record); }
    LaidOutElement* Clone() override {
      auto* copy = Context().Pools().Create<LaidOut>(kPoolCallbackElement, &Context(), nullptr, Source());
      if (Source()->Sibling() != nullptr) copy->SetSibling(Source()->Sibling());
      return copy;
    }
  };
  explicit ScriptedElement(iContentNodeBase* container) : iContentElement(container) {}
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override {
    auto* c = static_cast<PaginationContext*>(context);
    iMutableElement* made = c->Pools().Create<LaidOut>(kPoolCallbackElement, c, previous, this);
    if (Sibling() != nullptr) made->SetSibling(Sibling());
    return made;
  }
  iContentElement* CopyInto(iContentNode*, UInt32, Int32, const void*) const override { return nullptr; }
  void Serialize(iTreeSerializer&, UInt32) const override {}
  bool CheckElement(ValidationMessages* errors) const override {
    if (!Behaviour::kValid && errors != nullptr) errors->Add("scripted element is broken");
    return Behaviour::kValid;
  }
};

struct AlwaysRetry {
  static constexpr bool kValid = true;
  static inline int places = 0;
  static void Place(PaginationContext& c, PlacementRecord& r) {
    ++places;
    c.Floats().RequestRetry();
    r.used += 400;
    ReportPlacedWhole(r);
  }
};
struct NeverFits {
  static constexpr bool kValid = true;
  static void Place(PaginationContext&, PlacementRecord& r) { ReportNothingPlaced(r); }
};
struct Broken {
  static constexpr bool kValid = false;
  static void Place(PaginationContext&, PlacementRecord& r) { ReportPlacedWhole(r); }
};

TEST(SimplePaginationTest, RetriedPagesStopWhereTheFloatManagerStops) {
  FlowDoc t;
  for (int i = 0; i < 40; ++i) t.Body()->AddChild<ScriptedElement<AlwaysRetry>>(kInsertAtPosition, PositionRef(-1));
  NullContentStream out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  AlwaysRetry::places = 0;
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
  // One page, asking for another placement every time: the float manager
  // grants requested retries while it has made at most 23, so the page is
  // placed 25 times, each time whole; the page's own cap lies above that.
  EXPECT_EQ(p->Context().Floats().Retries(), 24);
  EXPECT_EQ(AlwaysRetry::places, 25 * 40);
  static_assert(SimplePagination::kMaxAttempts > FloatManager::kRetryLimit + 1,
                "the page's cap must not cut the float manager's retries short");
}

TEST(SimplePaginationTest, BadInputEndsCleanly) {
  struct Case {
    const char* name;
    std::function<void(FlowDoc&)> build;
    std::function<void(SimplePagination&)> setup;
    std::string error;  // empty: paginates to the end
  };
  static std::atomic<UInt8> cancelled{1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"cancelled", [](FlowDoc& t) { FlowDoc::Box(t.Body(), 0, 10); },
       [](SimplePagination& p) { p.Context().SetCancelFlag(&cancelled); }, "interrupted"},
      {"nothing fits ever", [](FlowDoc& t) { t.Body()->AddChild<ScriptedElement<NeverFits>>(kInsertAtPosition, PositionRef(-1)); },
       nullptr, "A page could not place any content"},
      {"page limit", [](FlowDoc& t) { for (int i = 0; i < 10; ++i) FlowDoc::Box(t.Body(), 0, 700); },
       [](SimplePagination& p) { p.SetPageLimit(3); },
       "Pagination has produced too many pages, something is likely wrong"},
      {"NaN and huge lengths",
       [nan](FlowDoc& t) {
         FlowDoc::Box(t.Body(), nan, nan);
         FlowDoc::Box(t.Body(), 1e300, 1e300);
         FlowDoc::Box(t.Body(), -1e300, -1e300);
         FlowDoc::Float(t.Body(), 1e300, nan);
         FlowDoc::Note(t.Body(), 2, 1e300);
         FlowDoc::Box(t.Body(), 0, 10);
       },
       nullptr, ""},
      {"many columns",
       [](FlowDoc& t) {
         for (int i = 0; i < 3000; ++i) t.Body()->AddPercentageColumn(false, 1, 0);
         FlowDoc::Box(t.Body(), 0, 10);
       },
       nullptr, ""},
      {"deep nesting",
       [](FlowDoc& t) {
         iContentNode* parent = t.Body();
         for (int i = 0; i < 300; ++i) parent = FlowDoc::Group(parent);
         FlowDoc::Box(parent, 0, 10);
         FlowDoc::Box(t.Body(), 0, 10);
       },
       nullptr, ""},
      {"many footnotes",
       [](FlowDoc& t) {
         for (int i = 0; i < 60; ++i) {
           FlowDoc::Note(t.Body(), 3, 200);
           FlowDoc::Box(t.Body(), 0, 30);
         }
       },
       nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    c.build(t);
    NullContentStream out;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    p->SetPageLimit(2000);
    if (c.setup) c.setup(*p);
    std::string error;
    Int32 pages = 0;
    try {
      pages = flow_test::PaginateAll(*p);
    } catch (const Common::Exception& e) {
      error = e.GetMessage();
    } catch (const PDF::InterruptedException&) {
      error = "interrupted";
    }
    EXPECT_EQ(error, c.error);
    EXPECT_LT(pages, 1000);
  }
}

TEST(SimplePaginationTest, CancellationRaisesTheInterruptedException) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 10);
  std::atomic<UInt8> flag{0};
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->Context().SetCancelFlag(&flag);
  flag.store(1, std::memory_order_release);
  EXPECT_THROW(p->PaginateNextPage(), PDF::InterruptedException);
}

TEST(SimplePaginationTest, TooDeepNodesAreSkippedAndCounted) {
  FlowDoc t;
  iContentNode* parent = t.Body();
  for (int i = 0; i < 300; ++i) parent = FlowDoc::Group(parent);
  FlowDoc::Box(parent, 0, 10);
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
  EXPECT_EQ(p->Context().PaginationErrors(), 1u);
  EXPECT_EQ(Boxes(Pages(h)[0], 1).size(), 1u);
}

TEST(SimplePaginationTest, SectionChainThatComesBackEndsTheBody) {
  FlowDoc t;
  DocumentSection* first = t.Body();
  FlowDoc::Box(first, 0, 10);
  DocumentSection* second = t.doc.AddSection();
  FlowDoc::Box(second, 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  second->SetNext(first);  // a cycle made after validation
  const Int32 pages = flow_test::PaginateAll(*p);
  second->SetNext(nullptr);
  EXPECT_EQ(pages, 2);
}

TEST(SimplePaginationTest, BrokenDocumentsAreRefusedBeforePagination) {
  FlowDoc t;
  t.Body()->AddChild<ScriptedElement<Broken>>(kInsertAtPosition, PositionRef(-1));
  NullContentStream out;
  try {
    t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    ADD_FAILURE();
  } catch (const BadDocumentException& e) {
    EXPECT_NE(std::string(e.what()).find("broken flow doc"), std::string::npos);
    EXPECT_NE(std::string(e.GetMessage()).find("scripted element is broken"), std::string::npos);
  }
}

struct FailsToPlace {
  static constexpr bool kValid = true;
  static void Place(PaginationContext&, PlacementRecord&) {
    throw LayoutException("(placed)", __LINE__, "test", "Place", "placement failed");
  }
};

// Every page is timed in the run's page bucket, a page whose placement
// fails too, and placing floats in a section of its own inside the page's
// time; the run information's profiler holds the figures.
TEST(SimplePaginationTest, PagesAndFloatPlacementsAreTimedInTheRunsProfiler) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 300);
  FlowDoc::Float(t.Body(), 100, 100);
  FlowDoc::Box(t.Body(), 0, 600);  // page 2
  FlowDoc::Box(t.Body(), 0, 600);  // page 3, which fails
  t.Body()->AddChild<ScriptedElement<FailsToPlace>>(kInsertAtPosition, PositionRef(-1));
  RunInformation run;
  NullContentStream out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, &run);
  const Common::RunProfiler& profiler = run.profiler;
  EXPECT_EQ(&p->Context().Profiler(), &run.profiler);
  EXPECT_TRUE(p->PaginateNextPage());
  EXPECT_TRUE(p->PaginateNextPage());
  const Common::RunProfiler::Figures pages = profiler.Bucket(RunInformation::kPageBucket);
  EXPECT_EQ(pages.count, 2u);
  EXPECT_EQ(profiler.Depth(), 0u);
  const Common::RunProfiler::Figures& floats = profiler.Bucket(FloatManager::kPlaceFloatSection);
  EXPECT_GE(floats.count, 1u);
  EXPECT_LE(floats.total, pages.total);

  EXPECT_THROW(p->PaginateNextPage(), LayoutException);
  const Common::RunProfiler::Figures& after = profiler.Bucket(RunInformation::kPageBucket);
  EXPECT_EQ(after.count, 3u);
  EXPECT_EQ(profiler.Depth(), 0u) << "the failing page's bucket is closed";
  EXPECT_GE(after.minimum, 0);
  EXPECT_LE(after.minimum, after.maximum);
  EXPECT_GE(after.total, pages.total + after.minimum);
  EXPECT_LE(after.maximum, after.total);
}

TEST(SimplePaginationTest, SectionBreakKindsPlaceBlankPagesAndNumbers) {
  FlowDoc t;
  t.AddHeaderAndFooter(t.Body());
  FlowDoc::Box(t.Body(), 0, 10);
  DocumentSection* odd = t.doc.AddSection();
  odd->SetPageBreakType(3);  // even page: page 1 is odd, so page 2
  t.AddHeaderAndFooter(odd);
  FlowDoc::Box(odd, 0, 10);
  DocumentSection* next = t.doc.AddSection();
  next->SetPageBreakType(2);  // odd page after page 2: page 3
  FlowDoc::Box(next, 0, 10);
  DocumentSection* skip = t.doc.AddSection();
  skip->SetPageBreakType(3);  // even after 3: page 4
  t.AddHeaderAndFooter(skip);
  FlowDoc::Box(skip, 0, 10);
  DocumentSection* blank = t.doc.AddSection();
  blank->SetPageBreakType(3);  // even after 4: page 6, page 5 is blank
  FlowDoc::Box(blank, 0, 10);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 6);
  const auto pages = Pages(h);
  EXPECT_EQ(Boxes(pages[4], 1).size(), 0u);
  EXPECT_EQ(Count(pages[4], "<<*Header:"), 0u);
  EXPECT_EQ(Count(pages[4], "<<&Header:5:>>"), 2u);
  EXPECT_EQ(Boxes(pages[5], 1).size(), 1u);
  EXPECT_EQ(TextsIn(pages[1], "<<*Header:2:>>"), std::vector<std::string>{"2"});
}

// The first-page header and footer go to the page on which a section's
// content starts: a continuous section that cannot start on the page the
// section before it ends on takes them on the next page, and its page
// after that takes the odd and even ones.
TEST(SimplePaginationTest, TheFirstPageHeaderGoesWhereTheSectionsContentStarts) {
  // Boxes of these heights (in points) tell which header and footer a page shows.
  constexpr Int32 kFirstHeader = 7, kOtherHeader = 9, kFirstFooter = 5, kOtherFooter = 8;
  struct Case {
    const char* name;
    double before;   // height of the first section's content
    Int32 break_kind;  // of the second section
    // Header and footer box heights of pages 1 to 3 (0: none).
    std::vector<std::pair<Int32, Int32>> shown;
  };
  const std::vector<Case> cases = {
      {"continuous, too low to start on the shared page", 600, 4,
       {{0, 0}, {kFirstHeader, kFirstFooter}, {kOtherHeader, kOtherFooter}}},
      {"continuous, starts on the shared page", 300, 4,
       {{0, 0}, {kOtherHeader, kOtherFooter}, {kOtherHeader, kOtherFooter}}},
      {"next page", 300, 1, {{0, 0}, {kFirstHeader, kFirstFooter}, {kOtherHeader, kOtherFooter}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, c.before);
    DocumentSection* second = t.doc.AddSection();
    second->SetPageBreakType(c.break_kind);
    FlowDoc::Box(second->GetOrCreateHeaderFooter(kHeader, kFirstPage), 0, kFirstHeader);
    FlowDoc::Box(second->GetOrCreateHeaderFooter(kFooter, kFirstPage), 0, kFirstFooter);
    for (Int32 kind : {kOddPages, kEvenPages}) {
      FlowDoc::Box(second->GetOrCreateHeaderFooter(kHeader, kind), 0, kOtherHeader);
      FlowDoc::Box(second->GetOrCreateHeaderFooter(kFooter, kind), 0, kOtherFooter);
    }
    for (int i = 0; i < 14; ++i) FlowDoc::Box(second, 0, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_GE(pages.size(), c.shown.size());
    for (size_t i = 0; i < c.shown.size(); ++i) {
      std::pair<Int32, Int32> shown{0, 0};
      for (const flow_test::Rect& r : Boxes(pages[i], 1)) {
        if (r.h == kFirstHeader * 40 || r.h == kOtherHeader * 40) shown.first = r.h / 40;
        if (r.h == kFirstFooter * 40 || r.h == kOtherFooter * 40) shown.second = r.h / 40;
      }
      EXPECT_EQ(shown, c.shown[i]) << "page " << i + 1;
    }
  }
}

// A continuous section that starts on the page of the one before it stands
// between its own left and right margins, under what that one placed; on a
// page of its own it takes its own margins whole.
TEST(SimplePaginationTest, AContinuousSectionOnTheSamePageKeepsItsOwnSideMargins) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  DocumentSection* narrow = t.doc.AddSection();
  narrow->SetPageBreakType(4);
  FlowDoc::Box(narrow, 0, 100);
  for (int i = 0; i < 8; ++i) FlowDoc::Box(narrow, 0, 100);
  PaginationDescription d;
  d.EditDescription(narrow).SetMargins(144, 36, 108, 36);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(d, h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto pages = Pages(h);
  const auto first = BodyBoxes(pages[0]);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0].x, 72 * 40);
  EXPECT_EQ(first[0].w, (612 - 144) * 40);
  EXPECT_EQ(first[1].x, 144 * 40);
  EXPECT_EQ(first[1].y, first[0].y + 100 * 40);
  EXPECT_EQ(first[1].w, (612 - 144 - 108) * 40);
  const auto second = BodyBoxes(pages[1]);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0].x, 144 * 40);
  EXPECT_EQ(second[0].y, 36 * 40);
}

TEST(SimplePaginationTest, ASectionsPageFloatingBoxIsDrawnOnEachOfItsPages) {
  // Section one: three pages and a page float (centred on the page); the
  // second starts on an odd page after a blank one and has a float of its
  // own at the page's top left, taller than the page.
  FlowDoc t;
  for (int i = 0; i < 3; ++i) FlowDoc::Box(t.Body(), 0, 600);
  SimpleFloatingBox& first = t.Body()->GetOrCreatePageFloatingBox();
  EXPECT_EQ(&t.Body()->GetOrCreatePageFloatingBox(), &first);
  first.SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalSizeLimit(1).SetVerticalSizeLimit(1);
  first.SetHorizontalAlignment(2).SetVerticalAlignment(2);
  FlowDoc::Box(&first, 100, 50);
  DocumentSection* second = t.doc.AddSection();
  second->SetPageBreakType(2);
  FlowDoc::Box(second, 0, 10);
  SimpleFloatingBox& tall = second->GetOrCreatePageFloatingBox();
  tall.SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalSizeLimit(1).SetVerticalSizeLimit(1);
  tall.SetHorizontalAlignment(1).SetVerticalAlignment(1);
  FlowDoc::Box(&tall, 20, 2000);
  // Neither is one of its section's children.
  EXPECT_EQ(t.Body()->ConstFirstChild()->TypeMask(), TypeMask::kBox);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 5);
  const auto pages = Pages(h);
  using Placed = std::vector<std::array<Int32, 4>>;
  const struct {
    size_t page;
    Placed floats;
  } kPages[] = {
      {0, {{(24480 - 4000) / 2, (31680 - 2000) / 2, 4000, 2000}}},
      {1, {{(24480 - 4000) / 2, (31680 - 2000) / 2, 4000, 2000}}},
      {2, {{(24480 - 4000) / 2, (31680 - 2000) / 2, 4000, 2000}}},
      {3, {}},  // blank: no floating element
      {4, {{0, 0, 800, 80000}}},
  };
  for (const auto& c : kPages) {
    Placed got;
    for (const auto& r : Boxes(pages.at(c.page), 2)) got.push_back({r.x, r.y, r.w, r.h});
    EXPECT_EQ(got, c.floats) << "page " << c.page + 1;
  }
  // Released, the box is the caller's; the section makes a new one on
  // demand.
  SimpleFloatingBox* released = second->ReleasePageFloatingBox();
  EXPECT_EQ(released, &tall);
  EXPECT_EQ(second->GetPageFloatingBox(), nullptr);
  iContentNodeBase::DestroyElement(*t.doc.GetResourceProvider(), released);
}

TEST(SimplePaginationTest, DocumentPageSettingsAndModes) {
  SimpleFlowDocument doc;
  doc.SetDocumentPageSize(8.5, 11);
  doc.SetDocumentMargins(0.5, 0.5, 0.5, 0.5);
  const SimpleSectionDescription& d = doc.GetPaginationDescription()->GetDefaultDescription();
  EXPECT_EQ(d.PageWidthUnits(), 24480);
  for (Int32 m : d.Margins()) EXPECT_EQ(m, 1440);
  doc.BeginModeThree();
  doc.EndModeOne();
  EXPECT_EQ(doc.DocumentMode(), 3);
  doc.EndModeThree();
  EXPECT_EQ(doc.DocumentMode(), 0);
  EXPECT_EQ(doc.NextIdFromOne(), 1u);
  EXPECT_EQ(doc.NextIdFromOne(), 2u);
  EXPECT_EQ(doc.NextIdFromZero(), 0u);
  EXPECT_EQ(doc.GetTrailingSection(), doc.GetTrailingSection());
  EXPECT_EQ(doc.GetTrailingSection()->GetPageBreakType(), 4);
  EXPECT_EQ(doc.GetResourceId(&doc.GetRootGroup()), 0);
  EXPECT_EQ(doc.GetSharedResource(&doc.GetRootGroup()), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, PageFillIsCopiedAndReplaced) {
  SimpleFlowDocument doc;
  EXPECT_FALSE(doc.HasPageFill());
  Gradient empty;
  empty.type = Gradient::kRadial;
  doc.SetPageFill(empty);
  ASSERT_TRUE(doc.HasPageFill());
  EXPECT_TRUE(doc.GetPageFill()->stops.empty());
  const Gradient* kept = doc.GetPageFill();
  Gradient three;
  three.type = Gradient::kLinear;
  three.direction_x = 500;
  for (UInt32 c : {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu})
    three.stops.PushBack(GradientStop{three.stops.size() * 0.5, c});
  doc.SetPageFill(three);
  EXPECT_EQ(doc.GetPageFill(), kept);
  EXPECT_EQ(doc.GetPageFill()->type, Gradient::kLinear);
  EXPECT_EQ(doc.GetPageFill()->direction_x, 500);
  ASSERT_EQ(doc.GetPageFill()->stops.size(), 3u);
  EXPECT_EQ(doc.GetPageFill()->stops[2].color, 0xFFFFFFFFu);
  EXPECT_EQ(doc.GetPageFill()->stops[2].location, 1.0);
}

TEST(SimplePaginationTest, FloatRegionIndexIsEmptiedForEachPage) {
  FloatManager floats;
  floats.ResetForPage(24480, 31680);
  floats.AddFloat({1000, 1000, 4000, 4000});
  EXPECT_TRUE(floats.Region(FloatManager::kFloatBoxes).Intersects(IntRect{0, 0, 2000, 2000}));
  Int32 width = 0, x = 0;
  EXPECT_EQ(floats.Position(0, 20000, 1500, 400, width, x), 1500);
  EXPECT_EQ(x, 5000);
  EXPECT_EQ(width, 15000);
  width = 2000;
  EXPECT_EQ(floats.Position(0, 5000, 1500, 400, width, x), 5000);  // neither side is wide enough
  floats.ResetForPage(24480, 31680);
  for (UInt32 i = 0; i < FloatManager::kRegionCount; ++i)
    EXPECT_FALSE(floats.Region(static_cast<FloatManager::RegionIndex>(i)).Intersects(IntRect{0, 0, 24480, 31680}));
  width = 0;
  EXPECT_EQ(floats.Position(0, 20000, 1500, 400, width, x), 1500);
  EXPECT_EQ(width, 20000);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/impl/LayoutFlowBox.h"

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, AFlowBoxIsOnePageOfTheBoxSize) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 100, 50);
  FlowDoc::Box(t.Body(), 100, 50);
  FlowDoc::Box(t.Body(), 100, 50);  // past the box: not drawn
  test::RecordingContentHandler h;
  EXPECT_EQ(LayoutFlowBox(t.doc, h, 200, 100), 4000);
  // Each box the page is written through opens with the move to its place
  // (none here) and a region record of its own.
  std::string drawn;
  for (const std::string& c : h.Calls())
    if (c != "MoveRelative(0,0)" && c.rfind("OnRegion(15,", 0) != 0) drawn += c + "\n";
  EXPECT_EQ(drawn,
            "BeginDocument()\n"
            "BeginPage(8000,4000)\n"
            "BeginStructure(\"<<&Header:1:>>\")\n"
            "EndStructure(\"<<&Header:1:>>\")\n"
            "SetMiterLimit(10)\n"
            "OnBoundingBox(0,0,4000,2000,1)\n"
            "OnBoundingBox(0,2000,4000,2000,1)\n"
            "BeginStructure(\"<<&Footer:1:>>\")\n"
            "EndStructure(\"<<&Footer:1:>>\")\n"
            "EndPage()\n"
            "OnFlush()\n"
            "EndDocument()\n");
  EXPECT_EQ(t.doc.LivePaginations(), 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, GroupsPlaceTheirChildrenInClampedColumns) {
  struct Case {
    Int32 columns;
    size_t boxes_in_first_column;
    Int32 second_x;  // -1: one column only
  } cases[] = {
      {2, 2, kLeft + (kBodyWidth - 400) / 2 + 400},
      {1, 4, -1},
      {0, 4, -1},
      {-7, 4, -1},
      {-2147483647 - 1, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    FlowDoc t;
    SimpleGroup* g = FlowDoc::Group(t.Body());
    g->SetNumColumns(c.columns);
    g->SetColumnSpacing(400);
    for (int i = 0; i < 4; ++i) FlowDoc::Box(g, 0, 300);
    // Boxes that fill most of the page leave room for two boxes a column.
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    PaginationDescription d;
    d.GetDefaultDescription().SetPageHeight(72 + 72 + 600 + 10);
    auto p = t.doc.CreatePagination(d, h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.second_x < 0 ? 2 : 1);
    const auto boxes = Boxes(Pages(h)[0], 1);
    size_t first_column = 0;
    for (const auto& b : boxes) first_column += b.x == kLeft && b.h == 12000 ? 1 : 0;
    EXPECT_EQ(first_column, c.second_x < 0 ? 2u : c.boxes_in_first_column);
    if (c.second_x >= 0) EXPECT_EQ(boxes[2].x, c.second_x);
  }
  // A count far past the width still ends: columns of at least one unit.
  FlowDoc t;
  SimpleGroup* g = FlowDoc::Group(t.Body());
  g->SetNumColumns(2147483647);
  for (int i = 0; i < 3; ++i) FlowDoc::Box(g, 0, 10);
  NullContentStream out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
}

// A group's columns are cut from a 1000-unit body with 40 units between
// them: an even width that fits, the last column taking what is left.
TEST(SimplePaginationTest, GroupColumnsTakeEvenWidthsWithTheRestInTheLast) {
  const struct {
    Int32 columns;
    std::vector<Int32> offsets;
  } kCases[] = {
      {2, {0, 520}},
      {3, {0, 348, 696}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.columns);
    FlowDoc t;
    SimpleGroup* g = FlowDoc::Group(t.Body());
    g->SetNumColumns(c.columns);
    g->SetColumnSpacing(40);
    // One 300 pt box fits a column of the 400 pt body.
    for (Int32 i = 0; i < c.columns; ++i) FlowDoc::Box(g, 0, 300);
    test::RecordingContentHandler h;
    PaginationDescription d;
    d.GetDefaultDescription().SetPageWidth((2 * kLeft + 1000) / 40.0);
    d.GetDefaultDescription().SetPageHeight(72 + 72 + 400);
    auto p = t.doc.CreatePagination(d, h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 1);
    std::vector<Int32> offsets;
    for (const auto& b : Boxes(Pages(h)[0], 1))
      if (b.h == 12000) offsets.push_back(b.x - kLeft);
    EXPECT_EQ(offsets, c.offsets);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, DocumentDumpStoresTheTreeAndStylesAsRecords) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 10, 20);
  t.doc.GetStyleManager()->GetOrCreateNamedTextStyle("Emphasis");
  test::RecordingTreeSerializer out;
  t.doc.DumpDocument(out);
  const std::string text = out.Text();
  EXPECT_NE(text.find("Text Document=\"Document1\""), std::string::npos) << text;
  EXPECT_NE(text.find("Text Styles=\"Styles1\""), std::string::npos) << text;
  EXPECT_NE(text.find("StartObject Resources"), std::string::npos) << text;
  EXPECT_NE(text.find("Emphasis"), std::string::npos) << text;
  // The styles record holds the manager's own: the defaults, then the named.
  for (const char* record : {"DefaultTextStyle", "DefaultParagraphStyle", "NamedTextStyles", "NamedParagraphStyles"}) {
    const size_t at = text.find(record);
    ASSERT_NE(at, std::string::npos) << record << "\n" << text;
    EXPECT_GT(at, text.find("Text Document=")) << record;
  }
  test::RecordingTreeSerializer again;
  t.doc.DumpDocument(again);
  EXPECT_EQ(again.Text(), text);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// A heading of style "Heading1" with the given text, 10 pt tall.
struct HeadingTitle {
  static constexpr bool kValid = true;
  static inline int placements = 0;
  static void Place(PaginationContext& c, PlacementRecord& r) {
    ++placements;
    if (!c.SecondPass()) c.Headings().StartHeadingText("Heading1") = "Title";
    c.NoteHeadingPlaced();
    r.used += 400;
    ReportPlacedWhole(r);
  }
};

// The request to place a page again goes back with an undone placement,
// as the headings it recorded do, and a page starts without one.
TEST(SimplePaginationTest, AnUndonePlacementTakesItsRelayoutRequestBack) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& c = p->Context();
  c.Headings().used = true;
  PlacementRecord r;
  const PlacementUndo undo = PlacementUndo::Save(c, r);
  c.NoteHeadingPlaced();
  EXPECT_TRUE(c.RelayoutRequested());
  undo.Restore(c, r);
  EXPECT_FALSE(c.RelayoutRequested());
  c.NoteHeadingPlaced();
  c.StartPagePlacement();
  EXPECT_FALSE(c.RelayoutRequested());
}

TEST(SimplePaginationTest, APageWhoseHeaderShowsAHeadingItPlacesIsPlacedTwice) {
  FlowDoc t;
  DocumentSection* s = t.Body();
  for (Int32 page : {kOddPages, kEvenPages})
    s->GetOrCreateHeaderFooter(kHeader, page)
        ->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), kFieldRunningHeading, std::string("HeadLine1"));
  s->AddChild<ScriptedElement<HeadingTitle>>(kInsertAtPosition, PositionRef(-1));
  for (int i = 0; i < 7; ++i) FlowDoc::Box(s, 0, 100);  // a second page without headings
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  HeadingTitle::placements = 0;
  EXPECT_EQ(flow_test::PaginateAll(*p), 2);
  EXPECT_EQ(HeadingTitle::placements, 2);
  const auto pages = Pages(h);
  EXPECT_EQ(TextsIn(pages[0], "<<*Header:1:>>"), std::vector<std::string>{"Title"});
  EXPECT_EQ(Count(pages[0], "<<*Header:1:>>"), 2u);  // only the second placement reached the output
  EXPECT_EQ(TextsIn(pages[1], "<<*Header:2:>>"), std::vector<std::string>{"Title"});
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, PageAndColumnBreaksEndTheirArea) {
  struct Case {
    const char* name;
    Int32 columns;
    std::vector<Int32> content;  // 0: a 10 pt box, else a signal type
    Int32 pages;
    std::vector<Int32> xs_on_first_page;
  };
  const Int32 second = kLeft + (kBodyWidth - 400) / 2 + 400;
  const std::vector<Case> cases = {
      {"page break", 1, {0, SignalPageBreak, 0}, 2, {kLeft}},
      {"column break", 2, {0, SignalColumnBreak, 0}, 1, {kLeft, second}},
      {"page break in columns", 2, {0, SignalPageBreak, 0}, 2, {kLeft}},
      {"break at the end", 1, {0, SignalPageBreak}, 1, {kLeft}},
      {"break inside a group", 1, {-1, 0}, 2, {kLeft}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    DocumentSection* s = t.Body();
    if (c.columns > 1) {
      s->AddPercentageColumn(false, 1, 10);
      s->AddPercentageColumn(false, 1, 0);
    }
    for (Int32 item : c.content) {
      if (item == 0) {
        FlowDoc::Box(s, 0, 10);
      } else if (item < 0) {
        SimpleGroup* g = FlowDoc::Group(s);
        FlowDoc::Box(g, 0, 10);
        g->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
      } else {
        s->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), item);
      }
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.pages);
    std::vector<Int32> xs;
    for (const auto& b : Boxes(Pages(h)[0], 1)) xs.push_back(b.x);
    EXPECT_EQ(xs, c.xs_on_first_page);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// Headers and footers 36 pt from the page's edges, where the tests below
// measure from.
void HalfAnInchFromTheEdges(PaginationDescription& d) {
  d.GetDefaultDescription().SetHeaderMargin(36);
  d.GetDefaultDescription().SetFooterMargin(36);
}

// A header starts and a footer ends at the description's distance from
// the page's edges; a description that sets none puts them at the edges.
TEST(SimplePaginationTest, HeadersAndFootersStandAtTheDescriptionsDistance) {
  for (const double distance : {-1.0, 0.0, 36.0}) {
    SCOPED_TRACE(distance);
    FlowDoc t;
    FlowDoc::Box(t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages), 0, 10);
    FlowDoc::Box(t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages), 0, 10);
    FlowDoc::Box(t.Body(), 0, 100);
    PaginationDescription& d = *t.doc.GetPaginationDescription();
    if (distance >= 0) {
      d.GetDefaultDescription().SetHeaderMargin(distance);
      d.GetDefaultDescription().SetFooterMargin(distance);
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(d, h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto page = Pages(h)[0];
    const auto header = Boxes(Section(page, "<<*Header:1:>>"), 1);
    const auto footer = Boxes(Section(page, "<<*Footer:1:>>"), 1);
    ASSERT_EQ(header.size(), 1u);
    ASSERT_EQ(footer.size(), 1u);
    const Int32 edge = distance > 0 ? static_cast<Int32>(distance * 40) : 0;
    EXPECT_EQ(header[0].y, edge);
    EXPECT_EQ(footer[0].y + footer[0].h, 31680 - edge);
  }
}

TEST(SimplePaginationTest, TallHeadersAndFootersShrinkTheBodyAndMirroredMarginsSwap) {
  FlowDoc t;
  DocumentSection* s = t.Body();
  for (Int32 page : {kOddPages, kEvenPages}) {
    DocumentSection* header = s->GetOrCreateHeaderFooter(kHeader, page);
    for (int i = 0; i < 3; ++i) FlowDoc::Box(header, 0, 30);  // 90 pt from 36 pt: 54 pt past the margin
    FlowDoc::Box(s->GetOrCreateHeaderFooter(kFooter, page), 0, 60);  // 60 pt from 36 pt: 24 pt past it
  }
  for (int i = 0; i < 12; ++i) FlowDoc::Box(s, 0, 100);
  PaginationDescription d;
  d.GetDefaultDescription().SetMarginLeft(90);
  HalfAnInchFromTheEdges(d);
  t.doc.GetPaginationOptions().SetMirrorMargins(true);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(d, h, nullptr);
  const Int32 pages = flow_test::PaginateAll(*p);
  const auto recorded = Pages(h);
  ASSERT_GE(pages, 2);
  const Int32 top = kTop + 2160, bottom = 31680 - kTop - 960;
  for (Int32 i = 0; i < 2; ++i) {
    const auto body = BodyBoxes(recorded[i]);
    // Header boxes come first (three), then the footer box, then the body.
    ASSERT_GE(body.size(), 5u);
    EXPECT_EQ(body[0].y, 1440);
    EXPECT_EQ(body[3].y + body[3].h, 31680 - 1440);
    EXPECT_EQ(body[4].y, top);
    EXPECT_EQ(body[4].x, i == 0 ? 3600 : kLeft);  // the even page takes the right margin at the left
    for (size_t b = 4; b < body.size(); ++b) EXPECT_LE(body[b].y + body[b].h, bottom);
  }
  // (792 - 72 - 72 - 54 - 24) pt holds five 100 pt boxes a page.
  EXPECT_EQ(BodyBoxes(recorded[0]).size(), 4u + 5u);
  EXPECT_EQ(pages, 3);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/SimpleImage.h"

namespace zel {
namespace Layout {
namespace {

class ImageRecorder : public test::RecordingContentHandler {
 public:
  void OnImage(const ImageRecord& image) override {
    std::string bytes;
    for (UInt32 i = 0; i < image.buffer_size; ++i) bytes += std::to_string(image.buffer[i]);
    images.push_back(std::to_string(image.width) + "x" + std::to_string(image.height) + " flags " +
                     std::to_string(image.content_flags) + " bytes " + bytes);
    RecordingContentHandler::OnImage(image);
  }
  std::vector<std::string> images;
};

TEST(SimplePaginationTest, ImagesFlowLikeBoxesAndCarryTheirBytes) {
  FlowDoc t;
  static const Byte data[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    image->SetWidth(50);
    image->SetHeight(40);
    image->SetDataRecord(data, 3);
    if (i == 1) image->SetRotation(90);
    // Flips reach the writer as the record's flags 0x4 (vertical), 0x8.
    if (i == 2) image->SetFlipVertical(true).SetFlipHorizontal(true);
  }
  ImageRecorder h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
  EXPECT_EQ(h.images, (std::vector<std::string>{"2000x1600 flags 0 bytes 123", "2000x1600 flags 2 bytes 123",
                                                "2000x1600 flags 12 bytes 123"}));
  const auto page = Pages(h)[0];
  // Each image's number goes out at its place, then its drawing.
  EXPECT_EQ(Count(page, "MoveRelative(2880,2880)"), 2u);
  EXPECT_EQ(Count(page, "MoveRelative(2880,4480)"), 2u);
  EXPECT_EQ(Count(page, "OnImage()"), 3u);
  // Images are numbered in the order they are placed.
  auto at = page.begin();
  for (const char* number : {"1", "2", "3"}) {
    SCOPED_TRACE(number);
    at = std::find(at, page.end(), std::string("OnTextSignal(\"{{ImageID}}") + number + "\")");
    ASSERT_NE(at, page.end());
    at = std::find(at, page.end(), "OnImage()");
    ASSERT_NE(at, page.end());
  }
}

// A QR image draws its light ground and dark modules in the colours it
// names, black on white when it names none.
TEST(SimplePaginationTest, AQRImageDrawsInItsOwnColours) {
  static const struct {
    const char* name;
    double background, foreground;  // < 0: not set
    const char* light;
    const char* dark;
  } kCases[] = {
      {"default colours", -1, -1, "SetFillColor(0xFFFFFFFF)", "SetFillColor(0xFF000000)"},
      {"own colours", double(0xFF00FF00u), double(0xFF0000FFu), "SetFillColor(0xFF00FF00)",
       "SetFillColor(0xFF0000FF)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    image->SetWidth(100);
    image->SetHeight(100);
    image->SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef("qr")), 0);
    if (c.background >= 0) image->SetProperty(Key::Background, PropertyValue::Number(c.background), 0);
    if (c.foreground >= 0) image->SetProperty(Key::Foreground, PropertyValue::Number(c.foreground), 0);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto page = Pages(h)[0];
    const auto light = std::find(page.begin(), page.end(), c.light);
    ASSERT_NE(light, page.end());
    EXPECT_NE(std::find(light, page.end(), c.dark), page.end());
  }
}

TEST(SimplePaginationTest, AnImagesCropsReachTheWriterAtMostWhole) {
  static const struct {
    double crop[4];
    const char* want;
  } kCases[] = {
      {{0, 0, 0, 0}, "flags 0 crop 0 0 0 0"},
      {{0.1, 0, 1.5, 0}, "flags 1 crop 0.1 0 1 0"},
      {{0, 2, 0, 1}, "flags 1 crop 0 1 0 1"},
  };
  for (const auto& c : kCases) {
    FlowDoc t;
    SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    image->SetWidth(50);
    image->SetHeight(40);
    for (UInt32 d = 0; d < 4; ++d) image->SetCrop(d, c.crop[d]);
    struct Crops : test::RecordingContentHandler {
      std::string seen;
      void OnImage(const ImageRecord& r) override {
        char text[96];
        std::snprintf(text, sizeof text, "flags %u crop %g %g %g %g", static_cast<unsigned>(r.content_flags),
                      r.left_crop, r.top_crop, r.right_crop, r.bottom_crop);
        seen = text;
      }
    } h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 1);
    EXPECT_EQ(h.seen, c.want);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(SimplePaginationTest, DocumentRegistriesAndContentRoots) {
  FlowDoc t;
  DocumentSection* first = t.Body();
  DocumentSection* header = first->GetOrCreateHeaderFooter(kHeader, kOddPages);
  DocumentSection* second = t.doc.AddSection();
  // The same header in a second section is listed once.
  second->SetHeaderFooter(kHeader, kEvenPages, first->GetHeaderFooter(kHeader, kOddPages));
  DocumentSection* footer = second->GetOrCreateHeaderFooter(kFooter, kFirstPage);
  const auto roots = t.doc.CollectHeaderFooterContent();
  EXPECT_EQ(roots, (std::vector<const iContentElement*>{&t.doc.GetRootGroup(), header, footer}));

  SimpleBox* a = FlowDoc::Box(first, 1, 1);
  SimpleBox* b = FlowDoc::Box(first, 1, 1);
  const Int32 before = t.doc.GetResourceId(a);
  EXPECT_EQ(before, -1);
  auto ra = t.doc.GetSharedResource(a);
  auto rb = t.doc.GetSharedResource(b);
  EXPECT_EQ(rb->number, ra->number + 1);
  EXPECT_EQ(t.doc.GetSharedResource(a), ra);
  EXPECT_EQ(t.doc.GetResourceById(rb->number), rb);
  EXPECT_EQ(t.doc.GetResourceById(0), nullptr);

  // A broken header stops validation before the footer is asked.
  header->AddChild<ScriptedElement<Broken>>(kInsertAtPosition, PositionRef(-1));
  NullContentStream out;
  EXPECT_THROW(t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr), BadDocumentException);
  EXPECT_EQ(t.doc.LivePaginations(), 0);
}

TEST(SimplePaginationTest, PaginatingWithASectionDescriptionUsesItsPage) {
  FlowDoc t;
  for (int i = 0; i < 3; ++i) FlowDoc::Box(t.Body(), 0, 100);
  SimpleSectionDescription small;
  small.SetPageWidth(300);
  small.SetPageHeight(250);  // one 100 pt box a page with 50 pt margins
  for (auto side : {&SimpleSectionDescription::SetMarginLeft, &SimpleSectionDescription::SetMarginRight,
                    &SimpleSectionDescription::SetMarginTop, &SimpleSectionDescription::SetMarginBottom})
    (small.*side)(50);
  test::RecordingContentHandler h;
  EXPECT_TRUE(t.doc.PaginateWithSection(small, h, nullptr));
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& page : pages) {
    EXPECT_EQ(page.front(), "BeginPage(12000,10000)");
    EXPECT_EQ(Boxes(page, 1).size(), 1u);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// The header's room and what it takes of the body: below compatibility
// level 15 a header gets half the body, from 15 on the page below its
// distance; a header whose section has the secondary switch set lays over
// the body instead of pushing it down. Four 100 pt header boxes from
// 36 pt against a 72 pt top margin and a 648 pt body.
TEST(SimplePaginationTest, HeaderRoomFollowsTheCompatibilityLevelAndTheSecondarySwitch) {
  struct Case {
    float level;
    bool secondary;
    size_t header_boxes;  // placed on the first page
    Int32 body_top;       // units
  };
  const Case cases[] = {
      {0, false, 3, 2880 + (1440 + 12000 - 2880)},
      {15, false, 4, 2880 + (1440 + 16000 - 2880)},
      {15, true, 4, 2880},
      {0, true, 4, 2880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " secondary " << c.secondary);
    FlowDoc t;
    t.doc.SetOptionsFloat(c.level);
    DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages);
    for (int i = 0; i < 4; ++i) FlowDoc::Box(header, 0, 100);
    for (int i = 0; i < 8; ++i) FlowDoc::Box(t.Body(), 0, 100);
    PaginationDescription d;
    HalfAnInchFromTheEdges(d);
    if (c.secondary) d.EditDescription(header).SetSecondarySwitch(true);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(d, h, nullptr);
    flow_test::PaginateAll(*p);
    const auto page = Pages(h)[0];
    const size_t in_header = Boxes(Section(page, "<<*Header:1:>>"), 1).size();
    EXPECT_EQ(in_header, c.header_boxes);
    const auto boxes = BodyBoxes(page);
    ASSERT_GT(boxes.size(), in_header);
    EXPECT_EQ(boxes[in_header].y, c.body_top);
  }
}

// A header or footer is laid out on its page's geometry: between the
// page's side margins, a header from the page's header distance and a
// footer up to its footer distance, whatever its own description says of
// them. Its other settings are its own: here the switch that lays the
// header over the body instead of pushing the body down.
TEST(SimplePaginationTest, HeadersAndFootersTakeThePagesGeometryAndKeepTheirOwnSettings) {
  for (bool over_body : {false, true}) {
    SCOPED_TRACE(over_body);
    FlowDoc t;
    DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages);
    DocumentSection* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages);
    FlowDoc::Box(header, 0, 100);  // 100 pt from 36 pt: 64 pt past the top margin
    FlowDoc::Box(footer, 0, 20);
    FlowDoc::Box(t.Body(), 0, 10);
    PaginationDescription d;
    HalfAnInchFromTheEdges(d);
    for (DocumentSection* s : {header, footer}) {
      SectionDescriptionRecord& own = d.EditDescription(s);
      own.SetPageSize(300, 400);
      own.SetMargins(5, 6, 7, 8);
      own.SetHeaderMargin(100);
      own.SetFooterMargin(100);
    }
    d.EditDescription(header).SetSecondarySwitch(over_body);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(d, h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto page = Pages(h)[0];
    const auto in_header = Boxes(Section(page, "<<*Header:1:>>"), 1);
    const auto in_footer = Boxes(Section(page, "<<*Footer:1:>>"), 1);
    ASSERT_EQ(in_header.size(), 1u);
    ASSERT_EQ(in_footer.size(), 1u);
    EXPECT_EQ(in_header[0].x, kLeft);
    EXPECT_EQ(in_header[0].w, 18720);
    EXPECT_EQ(in_header[0].y, 1440);
    EXPECT_EQ(in_footer[0].x, kLeft);
    EXPECT_EQ(in_footer[0].w, 18720);
    EXPECT_EQ(in_footer[0].y + in_footer[0].h, 31680 - 1440);
    const auto boxes = BodyBoxes(page);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].y, over_body ? kTop : 1440 + 4000);
  }
}

// Boxes and images short of room by under 1 % of their height are placed
// all the same; at 1 % or more they go to the next page. After a 600 pt
// box the 648 pt body leaves 48 pt.
TEST(SimplePaginationTest, ContentShortOfRoomByUnderOnePercentStaysOnThePage) {
  struct Case {
    bool image;
    double height;
    Int32 pages;
  };
  const Case cases[] = {
      {false, 48, 1}, {false, 48.4, 1}, {false, 48.5, 2},
      {true, 48, 1},  {true, 48.4, 1},  {true, 48.5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.image ? "image " : "box ") << c.height);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 600);
    if (c.image) {
      SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
      image->SetWidth(50);
      image->SetHeight(c.height);
    } else {
      FlowDoc::Box(t.Body(), 0, c.height);
    }
    NullContentStream out;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.pages);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// The footnote area opens with the document's own separator content when
// it has some (here a 10 pt box), else with the first note and no rule;
// an area that continues notes of the previous page has no separator.
TEST(SimplePaginationTest, FootnoteAreasOpenWithTheDocumentsSeparator) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own separator" : "none");
    FlowDoc t;
    EXPECT_EQ(t.doc.GetSpecialFootnoteContent(0), nullptr);
    if (own) FlowDoc::Box(t.doc.SpecialFootnoteContent(0), 0, 10);
    FlowDoc::Box(t.Body(), 0, 100);
    FlowDoc::Note(t.Body(), 12, 100);  // 1200 pt of notes: they continue
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_GE(flow_test::PaginateAll(*p), 2);
    const auto pages = Pages(h);
    const auto first = Section(pages[0], "<<*Footnotes:>>");
    const auto second = Section(pages[1], "<<*Footnotes:>>");
    EXPECT_EQ(Boxes(first, 3).size(), 0u);
    const auto boxes = Boxes(first, 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].h, own ? 400 : 4000);
    EXPECT_EQ(Boxes(second, 3).size(), 0u);
    const auto continued = Boxes(second, 1);
    ASSERT_FALSE(continued.empty());
    EXPECT_EQ(continued[0].h, 4000);
  }
  FlowDoc t;
  EXPECT_NE(t.doc.SpecialEndnoteContent(2), nullptr);
  EXPECT_EQ(t.doc.GetSpecialEndnoteContent(1), nullptr);
  EXPECT_EQ(t.doc.CollectAuxiliaryContent().size(), t.doc.CollectHeaderFooterContent().size() + 1);
  for (Int32 type : {-1, 3}) {
    try {
      t.doc.SpecialFootnoteContent(type);
      ADD_FAILURE() << type;
    } catch (const LayoutAssertException& e) {
      EXPECT_NE(std::string(e.GetMessage()).find("type >= 0 && type < 3"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// Content keeps a float's distances from it: a 100 pt float at the left of
// the column, then a box that goes beside it when the free span is wide
// enough, else below it. Negative distances count as none.
TEST(SimplePaginationTest, ContentKeepsTheFloatsDistances) {
  struct Case {
    Int32 right, bottom;  // units
    double box_width;     // points
    Int32 x, y;           // where the box lands
  };
  const Case cases[] = {
      {0, 0, 50, kLeft + 4000, kTop},
      {720, 0, 50, kLeft + 4720, kTop},
      {-720, 0, 50, kLeft + 4000, kTop},
      {720, 400, 400, kLeft, kTop + 4400},
      {0, 400, 369, kLeft, kTop + 4400},  // 40 units wider than the span beside the float
      {0, 400, 368, kLeft + 4000, kTop},
      {720, 0, 351, kLeft, kTop + 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.right << " " << c.bottom << " " << c.box_width);
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
    f->SetHorizontalAlignment(1);
    f->SetExtraOuterPadding(2, c.right);
    f->SetExtraOuterPadding(3, c.bottom);
    FlowDoc::Box(t.Body(), c.box_width, 20);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 1);
    const auto boxes = Boxes(Pages(h)[0], 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].x, c.x);
    EXPECT_EQ(boxes[0].y, c.y);
  }
  // Distances stop at the page's edges.
  FloatManager floats;
  floats.ResetForPage(24480, 31680);
  FloatInsets wide;
  wide.left = wide.top = wide.right = wide.bottom = 100000;
  floats.AddFloat({1000, 1000, 4000, 4000}, wide);
  const FloatManager::Rect& r = floats.Snapshot().floats.back();
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 24480);
  EXPECT_EQ(r.h, 31680);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// The document makes its tracked-change manager on first request; records
// read into an element through the nested property sets then decide what
// pagination shows: an inserted box is hidden when the changes are not
// shown (mode 0) and placed in mode 1. Destroying the element drops them.
TEST(SimplePaginationTest, TrackedChangesReadIntoTheDocumentHideElements) {
  for (Int32 mode : {0, 1}) {
    SCOPED_TRACE(mode);
    FlowDoc t;
    const SimpleFlowDocument& const_doc = t.doc;
    EXPECT_EQ(const_doc.GetTrackChangesManager(), nullptr);
    EXPECT_EQ(const_doc.GetCommentManager(), nullptr);
    FlowDoc::Box(t.Body(), 0, 100);
    SimpleBox* inserted = FlowDoc::Box(t.Body(), 0, 200);
    iSettableProperties* reader = inserted->GetPropertySet(Key::TrackedInsertion, 0);
    ASSERT_NE(reader, nullptr);
    reader->SetProperty(Key::Author, PropertyValue::Text(StringRef("Ann")), 0);
    reader->SetProperty(Key::Date, PropertyValue::Number(5), 0);
    reader->EndProperties();
    ASSERT_NE(const_doc.GetTrackChangesManager(), nullptr);
    EXPECT_NE(t.doc.TrackChanges().GetInsertion(inserted), nullptr);
    EXPECT_NE(t.doc.GetCommentManager(), nullptr);
    SimplePaginationOptions options = t.doc.GetPaginationOptions();
    options.SetTrackChangesMode(mode);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr, options);
    flow_test::PaginateAll(*p);
    p.reset();
    const auto pages = Pages(h);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(Boxes(pages[0], 1).size(), mode == 0 ? 1u : 2u);
    t.Body()->RemoveChild(inserted);
    EXPECT_FALSE(t.doc.TrackChanges().HasChanges());
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/SimpleParagraph.h"

namespace zel {
namespace Layout {
namespace {

// A paragraph whose style breaks before it opens a page: after content on
// the page it goes to the next one; as the page's first content it stays.
TEST(SimplePaginationTest, AParagraphThatBreaksBeforeItselfStartsAPage) {
  static const struct {
    bool box_first;
    Int32 pages;
  } kCases[] = {{true, 2}, {false, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.box_first);
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle breaking = styles.GetOrCreateNamedParagraphStyle(StringRef("Breaking"));
    styles.GetParagraphStyle(breaking.index)->SetPageBreakBefore(true);
    if (c.box_first) FlowDoc::Box(t.Body(), 0, 50);
    AddParagraph(*t.Body(), breaking, kInsertAtPosition, PositionRef(-1))->AppendText(StringRef("after"));
    FlowDoc::Box(t.Body(), 0, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.pages);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// A section's page border is drawn on the pages its rule names: 1 the
// section's first page, 2 the others, 3 all, any other value none; a border
// area of 3 draws it once in the pagination.
// A border drawn once in the pagination is drawn again when the page that
// drew it is laid out again from the page cache, and only then.
TEST(SimplePaginationTest, ARewoundPageDrawsItsOnceOnlyBorderAgain) {
  FlowDoc t;
  DocumentSection* first = t.doc.GetCurrentSection();
  for (int i = 0; i < 3; ++i) FlowDoc::Box(first, 0, 600);
  first->GetOrCreatePageBorder().SetAllThickness(40).SetAllStyle(1).SetAllColor(0xFF112233);
  first->SetBorderRule(3).SetBorderArea(3);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 3);
  for (Int32 k : {2, 1, 3}) {
    h.Clear();
    ASSERT_EQ(p->RewindToPage(k), k);
    ASSERT_EQ(flow_test::PaginateAll(*p), 4 - k);
    const auto pages = Pages(h);
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(Count(pages[i], "SetStrokeColor(0xFF112233)") > 0, k == 1 && i == 0) << "from " << k << ", page " << i;
  }
}

TEST(SimplePaginationTest, PageBordersFollowTheirRuleAndArea) {
  static const struct {
    const char* name;
    bool second;  // the border is the second section's
    Int32 rule, area;
    std::vector<int> drawn;  // 1 where drawn, per page: 3 pages of the first section, 2 of the second
  } kCases[] = {
      {"every page", false, 3, 0, {1, 1, 1, 0, 0}},
      {"first page", false, 1, 0, {1, 0, 0, 0, 0}},
      {"all but the first", false, 2, 0, {0, 1, 1, 0, 0}},
      {"unknown rule", false, 7, 0, {0, 0, 0, 0, 0}},
      {"once in the pagination", false, 3, 3, {1, 0, 0, 0, 0}},
      {"a later section's first page", true, 1, 0, {0, 0, 0, 1, 0}},
      {"a later section's other pages", true, 2, 0, {0, 0, 0, 0, 1}},
  };
  constexpr UInt32 kColor = 0xFF112233;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    DocumentSection* first = t.doc.GetCurrentSection();
    for (int i = 0; i < 3; ++i) FlowDoc::Box(first, 0, 600);
    DocumentSection* second = t.doc.AddSection();
    second->SetPageBreakType(1);
    for (int i = 0; i < 2; ++i) FlowDoc::Box(second, 0, 600);
    DocumentSection* bordered = c.second ? second : first;
    bordered->GetOrCreatePageBorder().SetAllThickness(40).SetAllStyle(1).SetAllColor(kColor);
    bordered->SetBorderRule(c.rule).SetBorderArea(c.area);
    for (int run = 0; run < 2; ++run) {
      // Every pagination draws a once-only border again.
      test::RecordingContentHandler h;
      auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      ASSERT_EQ(flow_test::PaginateAll(*p), 5);
      const auto pages = Pages(h);
      for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(Count(pages[i], "SetStrokeColor(0xFF112233)") > 0, c.drawn[i] != 0) << "page " << i;
        // Drawn under the page's content.
        const auto border = std::find(pages[i].begin(), pages[i].end(), "SetStrokeColor(0xFF112233)");
        const auto box = std::find_if(pages[i].begin(), pages[i].end(),
                                      [](const std::string& call) { return call.rfind("OnBoundingBox(", 0) == 0; });
        if (border != pages[i].end()) EXPECT_LT(border - pages[i].begin(), box - pages[i].begin()) << "page " << i;
      }
    }
  }
  // Copying a section copies its border.
  FlowDoc t;
  DocumentSection* source = t.doc.GetCurrentSection();
  source->GetOrCreatePageBorder().SetAllColor(kColor);
  DocumentSection* copy = t.doc.AddSection();
  copy->CopyFrom(*source);
  ASSERT_NE(copy->GetPageBorder(), nullptr);
  EXPECT_TRUE(copy->GetPageBorder()->Equals(*source->GetPageBorder()));
  source->RemovePageBorder();
  copy->CopyFrom(*source);
  EXPECT_EQ(copy->GetPageBorder(), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// A header taller than the top margin holding a float placed in the
// content area is placed again with the content area starting under it:
// the float stands below the header, not over it. Other floats of a header
// keep their first placement.
TEST(SimplePaginationTest, AHeaderTallerThanTheMarginPlacesItsContentAreaFloatsUnderItself) {
  static const struct {
    const char* name;
    double header;         // points of header content
    Int32 vertical_range;  // of the header's float
    Int32 float_top;       // units
    // A second float of that range, 60 pt wide, stands in the footer; the
    // expected top is then its.
    bool in_footer = false;
  } kCases[] = {
      // The header stands 36 pt from the top: 36 + 100 pt reach below the
      // one-inch margin.
      {"content area under a tall header", 100, 2, (36 + 100) * 40},
      {"content area under a short header", 20, 2, kTop},
      {"page area", 100, 1, 0},
      // The footer is placed under the room the header was granted.
      {"footer's content area under a tall header", 100, 2, (36 + 100) * 40, true},
      {"footer's content area under a short header", 20, 2, kTop, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages);
    auto add_float = [&c](DocumentSection* holder, double width) {
      SimpleFloatingBox* f = holder->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
      f->SetHorizontalRange(1).SetVerticalRange(c.vertical_range).SetSpaceFillingMode(1);
      FlowDoc::Box(f, width, 50);
    };
    add_float(header, 50);
    if (c.in_footer) {
      DocumentSection* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages);
      FlowDoc::Box(footer, 0, 10);
      add_float(footer, 60);
    }
    FlowDoc::Box(header, 0, c.header);
    FlowDoc::Box(t.Body(), 0, 100);
    test::RecordingContentHandler h;
    HalfAnInchFromTheEdges(*t.doc.GetPaginationDescription());
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto page = Pages(h)[0];
    std::vector<flow_test::Rect> floats;
    for (const auto& b : Boxes(page, 2))
      if (b.w == (c.in_footer ? 2400 : 2000) && b.h == 2000) floats.push_back(b);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0].y, c.float_top);
  }
}

// A footer whose lines wrap around a float at the bottom of the page is
// taller where it stands than where it was measured: it is placed again
// from the top that height asks for, and ends at its distance from the
// page's bottom instead of running past it.
TEST(SimplePaginationTest, AFooterMadeTallerByAFloatIsPlacedAgainHigherUp) {
  FlowDoc t;
  t.doc.SetOptionsFloat(15.0f);
  DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages);
  SimpleFloatingBox* f = header->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  f->SetHorizontalRange(1).SetVerticalRange(1).SetSpaceFillingMode(2);
  f->SetHorizontalAlignment(1).SetVerticalAlignment(3);
  FlowDoc::Box(f, 300, 60);
  FlowDoc::Box(header, 0, 10);
  DocumentSection* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages);
  SimpleParagraph* p = AddParagraph(*footer, kInsertAtPosition, PositionRef(-1));
  std::string text;
  for (int i = 0; i < 24; ++i) text += "footer words ";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  FlowDoc::Box(t.Body(), 0, 100);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  const auto lines = Boxes(Section(Pages(h)[0], "<<*Footer:1:>>"), 8);
  ASSERT_GE(lines.size(), 2u);
  Int32 bottom = 0;
  for (const auto& r : lines) bottom = std::max(bottom, r.y + r.h);
  const Int32 distance = static_cast<Int32>(t.doc.GetPaginationDescription()->GetDefaultDescription().GetFooterMargin() * 40);
  EXPECT_LE(bottom, 792 * 40 - distance);
  // Lines beside the float start right of it.
  EXPECT_EQ(lines.back().x, 300 * 40);
}

// A footer goes whole into the box over its room and ends at its distance
// from the page's bottom, even when it is taller than the room (older
// documents give it half the body: 324 pt); the body gives way by what it
// takes above the bottom margin.
TEST(SimplePaginationTest, AFooterIsPlacedWholeEndingAtItsDistance) {
  struct Case {
    const char* name;
    std::vector<double> boxes;  // of the footer, pt
    size_t body_boxes;          // 100 pt boxes on the first page
  };
  const Case cases[] = {
      {"within its room", {60}, 6},
      {"one box taller than its room", {400}, 2},
      {"two boxes taller than its room together", {200, 200}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    DocumentSection* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages);
    double total = 0;
    for (double h : c.boxes) {
      FlowDoc::Box(footer, 0, h);
      total += h;
    }
    for (int i = 0; i < 8; ++i) FlowDoc::Box(t.Body(), 0, 100);
    test::RecordingContentHandler h;
    HalfAnInchFromTheEdges(*t.doc.GetPaginationDescription());
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto page = Pages(h)[0];
    const auto placed = Boxes(Section(page, "<<*Footer:1:>>"), 1);
    ASSERT_EQ(placed.size(), c.boxes.size());
    const Int32 bottom = 31680 - 1440;
    EXPECT_EQ(placed.front().y, bottom - static_cast<Int32>(total * 40));
    EXPECT_EQ(placed.back().y + placed.back().h, bottom);
    EXPECT_EQ(BodyBoxes(page).size() - c.boxes.size(), c.body_boxes);
  }
}

// A footer is the one area of its page: a page break in it ends it there.
TEST(SimplePaginationTest, APageBreakEndsAFooter) {
  FlowDoc t;
  DocumentSection* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, kOddPages);
  FlowDoc::Box(footer, 0, 10);
  footer->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
  FlowDoc::Box(footer, 0, 20);
  FlowDoc::Box(t.Body(), 0, 100);
  test::RecordingContentHandler h;
  HalfAnInchFromTheEdges(*t.doc.GetPaginationDescription());
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto placed = Boxes(Section(Pages(h)[0], "<<*Footer:1:>>"), 1);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].h, 400);
  EXPECT_EQ(placed[0].y + placed[0].h, 31680 - 1440);
}

// Documents of mode 1 hold a footer's paragraphs to half the page; the
// footer's box must take all of its content, so a paragraph it refuses
// ends the layout with the box's own assertion. Headers, and other modes,
// are not held to it.
TEST(SimplePaginationTest, AFooterParagraphOverHalfThePageEndsTheLayoutInModeOne) {
  struct Case {
    const char* name;
    Int32 mode;
    Int32 kind;
    bool short_first;    // a one-line paragraph before the tall one
    const char* raised;  // the condition, or null when the page is placed
  };
  const Case cases[] = {
      {"footer, mode 1", 1, kFooter, false, "(box.Next() != m_footer_box)"},
      {"footer after a short paragraph, mode 1", 1, kFooter, true, "(!box.HasOverstackNext())"},
      {"footer, mode 0", 0, kFooter, false, nullptr},
      {"header, mode 1", 1, kHeader, false, nullptr},
  };
  // About 37 lines of text: more than half the page, less than a footer's
  // room at compatibility level 15.
  std::string tall;
  for (int i = 0; i < 700; ++i) tall += "words ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    t.doc.SetOptionsFloat(15.0f);
    if (c.mode == 1) t.doc.BeginModeOne();
    DocumentSection* part = t.Body()->GetOrCreateHeaderFooter(c.kind, kOddPages);
    if (c.short_first) flow_test::Paragraph(part, "short");
    flow_test::Paragraph(part, tall);
    FlowDoc::Box(t.Body(), 0, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    if (c.raised == nullptr) {
      EXPECT_GE(flow_test::PaginateAll(*p), 1);
      continue;
    }
    try {
      flow_test::PaginateAll(*p);
      ADD_FAILURE() << "the page was placed";
    } catch (const LayoutAssertException& e) {
      EXPECT_STREQ(e.GetCondition(), c.raised);
      EXPECT_STREQ(e.GetFunction(), "PlaceFooter");
    }
  }
}

// Lines of exact height keep their shares whatever stands on them: a box
// taller than the line is cut to the line's share above its baseline, and
// a box of no size of its own that opens such a paragraph keeps a line's
// height above its content (its space before counting towards it; none
// with an automatic space before).
TEST(SimplePaginationTest, BoxesInParagraphsOfExactLineHeight) {
  // Lines 20 pt high (exactly, or at least), 6 pt before the paragraph.
  auto paragraph_style = [](FlowDoc& t, Int32 mode, bool automatic) {
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle handle = styles.CreateParagraphStyle();
    iParagraphStyle& style = *styles.GetParagraphStyle(handle.index);
    style.SetLineHeightExactly(20).SetLineHeightAtLeast(20).SetLineHeightMode(mode);
    style.SetSpaceBefore(6);
    style.SetSpaceBeforeAuto(automatic);
    return handle;
  };
  struct Case {
    const char* name;
    Int32 mode;
    bool automatic;
    Int32 content_top;  // of the box inside the growing one, units
  };
  const Case cases[] = {
      {"exact", 3, false, kTop + 20 * 40},
      {"exact, automatic space before", 3, true, kTop},
      {"at least", 2, false, -1},  // where the space before puts it
  };
  Int32 plain_top = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc d;
    SimpleParagraph* p =
        AddParagraph(*d.Body(), paragraph_style(d, c.mode, c.automatic), kInsertAtPosition, PositionRef(-1));
    SimpleBox* grows = p->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
    grows->SetVerticalScalability(7);  // grows to its content
    FlowDoc::Box(grows, 10, 10);
    test::RecordingContentHandler h;
    auto pagination = d.doc.CreatePagination(*d.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    const auto boxes = Boxes(Pages(h)[0], 1);
    ASSERT_FALSE(boxes.empty());
    // The inner box is the one 10 pt tall.
    Int32 top = -1;
    for (const auto& b : boxes)
      if (b.h == 400) top = b.y;
    if (c.content_top < 0) plain_top = top;
    else EXPECT_EQ(top, c.content_top);
  }
  EXPECT_LT(plain_top, kTop + 20 * 40);

  // A 40 pt box beside text on a 20 pt line stays within the line.
  FlowDoc t;
  SimpleParagraph* p = AddParagraph(*t.Body(), paragraph_style(t, 3, false), kInsertAtPosition, PositionRef(-1));
  const std::string text = "text";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  FlowDoc::Box(p, 30, 40);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  const auto page = Pages(h)[0];
  const auto lines = Boxes(page, 8);
  const auto boxes = Boxes(page, 1);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].w, 1200);
  EXPECT_GE(boxes[0].y, lines[0].y);
  EXPECT_LE(boxes[0].y + boxes[0].h, lines[0].y + lines[0].h);
  EXPECT_GT(boxes[0].h, 0);
}

// A two-column section is balanced above a continuous section that
// follows it on the page, but not above the document's trailing section.
TEST(SimplePaginationTest, ColumnsBalanceAboveAContinuousSectionButNotAboveTheTrailingOne) {
  struct Case {
    const char* name;
    bool trailing;
    std::vector<Int32> xs;  // of the four 100 pt boxes of the columns
  };
  const Case cases[] = {
      {"continuous section", false, {2880, 2880, 12640, 12640}},
      {"trailing section", true, {2880, 2880, 2880, 2880}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    DocumentSection* columns = t.Body();
    columns->AddPercentageColumn(false, 1, 20);
    columns->AddPercentageColumn(false, 1, 0);
    for (int i = 0; i < 4; ++i) FlowDoc::Box(columns, 0, 100);
    DocumentSection* next = c.trailing ? t.doc.GetTrailingSection() : t.doc.AddSection();
    next->SetPageBreakType(4);
    FlowDoc::Box(next, 0, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1) << c.name;
    const auto boxes = Boxes(Pages(h)[0], 1);
    ASSERT_EQ(boxes.size(), 5u) << c.name;
    for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_EQ(boxes[i].x, c.xs[i]) << c.name << ", box " << i;
  }
}

// A section that starts on a new page shows its own start number when it
// has one; one without goes on from the number the page before it showed.
TEST(SimplePaginationTest, ASectionWithoutAStartNumberGoesOnFromTheNumbersShown) {
  constexpr Int32 kUnset = SimpleSectionDescription::kUnsetPageNumber;
  struct Case {
    const char* name;
    Int32 first_start, second_start;
    std::vector<std::string> shown;  // on each page
  };
  const Case cases[] = {
      {"no start numbers", kUnset, kUnset, {"1", "2", "3"}},
      {"the first starts at 10", 10, kUnset, {"10", "11", "12"}},
      {"the second starts at 5", kUnset, 5, {"1", "2", "5"}},
      {"both start", 10, 5, {"10", "11", "5"}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    DocumentSection* first = t.Body();
    t.AddHeaderAndFooter(first);
    for (int i = 0; i < 7; ++i) FlowDoc::Box(first, 0, 100);
    DocumentSection* second = t.doc.AddSection();
    second->SetPageBreakType(1);
    t.AddHeaderAndFooter(second);
    FlowDoc::Box(second, 0, 100);
    PaginationDescription& d = *t.doc.GetPaginationDescription();
    // Own descriptions start from the class defaults: both take the
    // document's page first.
    for (const auto& own : {std::make_pair(first, c.first_start), std::make_pair(second, c.second_start)}) {
      if (own.second == kUnset) continue;
      SectionDescriptionRecord& e = d.EditDescription(own.first);
      e.Assign(d.GetDefaultDescription());
      e.SetFirstPageNumber(own.second);
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(d, h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 3) << c.name;
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), 3u) << c.name;
    // The header's label and its page-number field both show the number.
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(TextsIn(pages[i], "<<*Header:" + c.shown[i] + ":>>"), std::vector<std::string>{c.shown[i]})
          << c.name << ", page " << i + 1;
  }
}

// A second section starting on the page where the first one ends, or on
// a page of its own, and the numbers each page's header shows.
TEST(SimplePaginationTest, ASectionsStartNumberFollowsHowItStarts) {
  constexpr Int32 kUnset = SimpleSectionDescription::kUnsetPageNumber;
  struct Case {
    const char* name;
    Int32 first_start;
    int first_boxes;
    Int32 kind, start;
    bool keep_parity;
    int second_boxes;
    std::vector<std::string> shown;  // on each page
  };
  const Case cases[] = {
      // Continuous, inside the first section's second page: that page
      // already counts, so the start number shows one page later.
      {"continuous on a later page", kUnset, 7, 4, 10, false, 6, {"1", "2", "10"}},
      // On the first section's first page the start number holds.
      {"continuous on the first page", kUnset, 2, 4, 10, false, 10, {"1", "11"}},
      // Keeping parity: 9 on actual page 2 would break the parity the
      // switch asks for (equal), so the section shows 10 there.
      {"continuous keeping parity", kUnset, 7, 4, 10, true, 6, {"1", "2", "11"}},
      // 10 on actual page 1: parities apart, so 11 there, 12 next.
      {"first page keeping parity", kUnset, 2, 4, 10, true, 10, {"1", "12"}},
      // A new page whose parity matches the start number needs no skip.
      {"next page, parity kept", kUnset, 7, 1, 5, true, 1, {"1", "2", "5"}},
      // A start number of the other parity skips a page, and the number
      // shown is not moved again.
      {"next page, page skipped", kUnset, 7, 1, 4, true, 1, {"1", "2", "", "4"}},
      // A first section starting at an even number sets the switch, so
      // the parities of shown and actual numbers stay apart after it.
      {"switch set by the first section", 2, 7, 1, 5, true, 1, {"2", "3", "", "5"}},
      {"next page, parity not kept", kUnset, 7, 1, 4, false, 1, {"1", "2", "4"}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    t.doc.GetPaginationOptions().SetKeepPageNumberParity(c.keep_parity);
    DocumentSection* first = t.Body();
    t.AddHeaderAndFooter(first);
    for (int i = 0; i < c.first_boxes; ++i) FlowDoc::Box(first, 0, 100);
    DocumentSection* second = t.doc.AddSection();
    second->SetPageBreakType(c.kind);
    t.AddHeaderAndFooter(second);
    for (int i = 0; i < c.second_boxes; ++i) FlowDoc::Box(second, 0, 100);
    PaginationDescription& d = *t.doc.GetPaginationDescription();
    for (const auto& own : {std::make_pair(first, c.first_start), std::make_pair(second, c.start)}) {
      if (own.second == kUnset) continue;
      SectionDescriptionRecord& e = d.EditDescription(own.first);
      e.Assign(d.GetDefaultDescription());
      e.SetFirstPageNumber(own.second);
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(d, h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.shown.size()) << c.name;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (c.shown[i].empty()) continue;
      EXPECT_EQ(TextsIn(pages[i], "<<*Header:" + c.shown[i] + ":>>"), std::vector<std::string>{c.shown[i]})
          << c.name << ", page " << i + 1;
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
