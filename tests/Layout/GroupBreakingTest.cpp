// Groups that choose their own page breaks: the choice among the break
// candidates, and documents whose groups keep a heading with what follows
// it, leave a paragraph its widow and orphan lines or move a paragraph
// kept together whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/GroupBreaks.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/Layout/TableRowsFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::PlaceDirect;
using flow_test::Reported;
using flow_test::FlowDoc;

constexpr Int32 kBodyHeight = 25920;

TEST(GroupBreakingTest, ChooseBreakHonoursKeepsOrphansAndWidows) {
  const auto para = [](Int32 state, Int32 lines, bool together = false, bool keep = false) {
    BreakCandidate c;
    c.state = state;
    c.lines = lines;
    c.before = 2;
    c.after = 2;
    c.cannot_break = together;
    c.keep_with_next = keep;
    return c;
  };
  const BreakCandidate box{};  // a child of one line
  struct Case {
    const char* name;
    std::vector<BreakCandidate> entries;
    Int32 unplaced, rest;
    bool may_empty;
    BreakChoice want;
  } cases[] = {
      {"split that keeps both limits stays", {box, para(1, 5)}, -1, 2, true, {}},
      {"a widow takes a line from the page", {box, para(1, 5)}, -1, 1, true, {1, 4}},
      {"too few lines stay: the paragraph goes whole", {box, para(1, 2)}, -1, 1, true, {1, 0}},
      {"one line before the break is an orphan", {box, para(1, 1)}, -1, 5, true, {1, 0}},
      {"kept together goes whole", {box, para(1, 5, true)}, -1, 5, true, {1, 0}},
      {"a heading keeps with the moved paragraph", {box, para(1, 1, false, true), para(2, 1)}, -1, 5, true, {1, 0}},
      {"keeps chain up to the first child", {para(0, 1, false, true), para(1, 1)}, -1, 5, true, {0, 0}},
      {"nothing may leave: the break stays", {para(0, 1, false, true), para(1, 1)}, -1, 5, false, {}},
      {"before an unplaced child after a keep", {box, para(1, 3, false, true)}, 2, 0, true, {1, 0}},
      {"before an unplaced child, no keep", {box, para(1, 3)}, 2, 0, true, {}},
      {"a long kept paragraph sends its widow lines on", {box, para(1, 5, false, true)}, 2, 0, true, {1, 3}},
      {"a kept paragraph too short for both limits goes whole", {box, para(1, 3, false, true), para(2, 1)}, -1, 0,
       true, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BreakCandidateList list;
    for (const BreakCandidate& e : c.entries) list.Add(e);
    const BreakChoice got = ChooseBreak(list, c.unplaced, c.rest, c.may_empty);
    EXPECT_EQ(got.state, c.want.state);
    EXPECT_EQ(got.lines, c.want.lines);
  }
  // Without candidates nothing is chosen; with keeps ignored the heading stays.
  EXPECT_EQ(ChooseBreak(BreakCandidateList{}, -1, 0, true).state, -1);
  BreakCandidateList kept;
  kept.Add(box);
  kept.Add(para(1, 1, false, true));
  EXPECT_EQ(ChooseBreak(kept, 2, 0, true, false).state, -1);
}

using flow_test::Paragraph;

// The text lines of each page.
std::vector<size_t> LinesPerPage(FlowDoc& t) {
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  std::vector<size_t> lines;
  for (const auto& page : flow_test::Pages(h)) lines.push_back(flow_test::Boxes(page, 8).size());
  return lines;
}

Int32 LineHeight() {
  FlowDoc t;
  Paragraph(t.Body(), "word");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto lines = flow_test::Boxes(flow_test::Pages(h).at(0), 8);
  return lines.empty() ? 0 : lines[0].h;
}

// A group whose first child is a box that leaves `lines` lines of room
// on the first page.
SimpleGroup* GroupAfterFiller(FlowDoc& t, bool advanced, Int32 lines, Int32 line_height) {
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetAdvancedParagraphBreakingEnabled(advanced);
  FlowDoc::Box(group, 0, (kBodyHeight - lines * line_height) / 40.0);
  return group;
}

TEST(GroupBreakingTest, AdvancedGroupsMoveTheirBreakByTheParagraphRules) {
  const Int32 lh = LineHeight();
  ASSERT_GT(lh, 0);
  enum Kind { kHeadingKeptWithNext, kWidow, kKeptTogether };
  struct Case {
    const char* name;
    Kind kind;
    std::vector<size_t> plain, advanced;
  } cases[] = {
      // A heading and one line of the next paragraph fit: the line is an
      // orphan, and the heading goes with its paragraph.
      {"heading", kHeadingKeptWithNext, {2, 6}, {0, 8}},
      // Five of six lines fit: two go to the next page.
      {"widow", kWidow, {5, 1}, {4, 2}},
      {"kept together", kKeptTogether, {5, 1}, {0, 6}},
  };
  for (const Case& c : cases) {
    for (const bool advanced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (advanced ? " advanced" : " plain"));
      FlowDoc t;
      iStyleManager& styles = *t.doc.GetStyleManager();
      const StyleHandle special = styles.CreateParagraphStyle();
      iParagraphStyle& style = *styles.GetParagraphStyle(special.index);
      SimpleGroup* group = GroupAfterFiller(t, advanced, c.kind == kHeadingKeptWithNext ? 2 : 5, lh);
      // Narrow enough that Words(n) gives known line counts.
      if (c.kind == kHeadingKeptWithNext) {
        style.SetKeepWithNext(true);
        Paragraph(group, "Heading")->ParagraphStyleLink() = special;
        Paragraph(group, "one\ntwo\nthree\nfour\nfive\nsix\nseven");
      } else {
        if (c.kind == kKeptTogether) style.SetKeepLinesTogether(true);
        Paragraph(group, "one\ntwo\nthree\nfour\nfive\nsix")->ParagraphStyleLink() = special;
      }
      EXPECT_EQ(LinesPerPage(t), advanced ? c.advanced : c.plain);
    }
  }
}

TEST(GroupBreakingTest, AGroupWhoseBreakMovesAllItsChildrenGoesWhole) {
  // The group starts below a box of the body: when its heading keeps with
  // a paragraph that goes to the next page, nothing of the group stays.
  const Int32 lh = LineHeight();
  FlowDoc t;
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle heading = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(heading.index)->SetKeepWithNext(true);
  FlowDoc::Box(t.Body(), 0, (kBodyHeight - 2 * lh) / 40.0);
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetAdvancedParagraphBreakingEnabled(true);
  Paragraph(group, "Heading")->ParagraphStyleLink() = heading;
  Paragraph(group, "one\ntwo\nthree");
  Paragraph(t.Body(), "after");
  EXPECT_EQ(LinesPerPage(t), (std::vector<size_t>{0, 5}));
}

TEST(GroupBreakingTest, AKeptParagraphSendsItsWidowLinesOnWithTheNext) {
  // Five lines of room: four lines kept with a paragraph of three kept
  // together that does not fit. The kept paragraph leaves two lines here
  // and takes two on with the next; one too short for both limits goes
  // whole.
  const Int32 lh = LineHeight();
  struct Case {
    const char* kept;
    std::vector<size_t> want;
  } cases[] = {{"a\nb\nc\nd", {2, 5}}, {"a\nb\nc", {0, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    FlowDoc t;
    // Below level 15 only the paragraph the area ends in splits.
    t.doc.GetPaginationOptions().SetCompatibilityLevel(15.0f);
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle keep = styles.CreateParagraphStyle(), together = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(keep.index)->SetKeepWithNext(true);
    styles.GetParagraphStyle(together.index)->SetKeepLinesTogether(true);
    SimpleGroup* group = GroupAfterFiller(t, true, 5, lh);
    Paragraph(group, c.kept)->ParagraphStyleLink() = keep;
    Paragraph(group, "x\ny\nz")->ParagraphStyleLink() = together;
    EXPECT_EQ(LinesPerPage(t), c.want);
  }
}

TEST(GroupBreakingTest, ALineLimitStopsOnePlacementOnly) {
  // 0 is no limit; 3 stops after three lines though room is left, and the
  // next placement places the rest.
  struct Case {
    Int32 limit;
    Reported first;
    size_t first_lines, second_lines;
  } cases[] = {{3, Reported::kContinues, 3, 2}, {0, Reported::kWhole, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    PlacementRecord record;
    PageContentBuffer out;
    record.out = &out;
    record.height = kBodyHeight;
    record.width = 18720;
    FlowDoc t;
    test::RecordingContentHandler h;
    SimpleParagraph* p = Paragraph(t.Body(), "one\ntwo\nthree\nfour\nfive");
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
    ASSERT_NE(laid, nullptr);
    laid->SetLineLimit(c.limit);
    EXPECT_EQ(PlaceDirect(*laid, record), c.first);
    EXPECT_EQ(laid->LastLines().size(), c.first_lines);
    if (c.second_lines == 0) continue;
    EXPECT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    EXPECT_EQ(laid->LastLines().size(), c.second_lines);
  }
}

TEST(GroupBreakingTest, ColumnsThatReachPastTheAreaArePlacedAgainTaller) {
  // The first column takes a box taller than the page (forced at its top);
  // the columns are placed again, each taller by half the excess, so the
  // second column then holds its last box too.
  for (const double first : {700.0, 600.0}) {
    SCOPED_TRACE(first);
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetNumColumns(2);
    FlowDoc::Box(group, 0, first);
    FlowDoc::Box(group, 0, 640);
    FlowDoc::Box(group, 0, 20);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), first > 648 ? 1 : 2);
  }
}

TEST(GroupBreakingTest, ANoteParagraphSplitsByItsWidowAndOrphanLines) {
  // A six-line note under a box: with room for five lines one line would
  // be left alone on the next page, so two go there; with room for one
  // line it would stand alone here, so the note starts on the next page.
  const Int32 lh = LineHeight();
  struct Case {
    Int32 room;  // in lines
    std::vector<size_t> lines;
  } cases[] = {{5, {4, 2}}, {1, {0, 6}}, {2, {2, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, (kBodyHeight - c.room * lh) / 40.0);
    SimpleReference* r = SimpleReference::Add(*t.Body(), 0, kInsertAtPosition, PositionRef(-1));
    Paragraph(r->Target(), "one\ntwo\nthree\nfour\nfive\nsix");
    EXPECT_EQ(LinesPerPage(t), c.lines);
  }
}

TEST(GroupBreakingTest, AGroupAtThePageTopStillTakesWhatFits) {
  // A paragraph kept together that is longer than a page cannot go whole
  // anywhere: each page takes what fits and the document ends.
  FlowDoc t;
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle together = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(together.index)->SetKeepLinesTogether(true);
  SimpleGroup* group = FlowDoc::Group(t.Body());
  group->SetAdvancedParagraphBreakingEnabled(true);
  std::string text;
  for (int line = 0; line < 200; ++line) text += "line\n";
  Paragraph(group, text)->ParagraphStyleLink() = together;
  const std::vector<size_t> lines = LinesPerPage(t);
  ASSERT_GT(lines.size(), 1u);
  for (size_t n : lines) EXPECT_GT(n, 0u);
}

TEST(GroupBreakingTest, TableRowsKeptWithWhatFollowsMoveOnWithIt) {
  // Four rows of 20 points fill the page but for less than a line, so the
  // paragraph after the table goes to the next page. Rows kept with the
  // next one (the last row: with the paragraph) go on with it in a group
  // that chooses its own break; the table splits after the last row not
  // kept with the next.
  const Int32 lh = LineHeight();
  ASSERT_GT(lh, 300);
  struct Case {
    const char* name;
    std::vector<UInt32> kept;
    bool advanced;
    std::vector<Int32> first, second;
  } cases[] = {
      {"plain group: the rows stay", {2, 3}, false, {0, 1, 2, 3}, {}},
      {"the last two rows go with the paragraph", {2, 3}, true, {0, 1}, {2, 3}},
      {"the last row not kept: nothing moves", {1, 2}, true, {0, 1, 2, 3}, {}},
      {"every row kept: the table goes whole", {0, 1, 2, 3}, true, {}, {0, 1, 2, 3}},
  };
  // A box that grows to the table it holds breaks as the table does.
  for (const Case& c : cases) {
    for (const bool boxed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (boxed ? " in a box" : ""));
      FlowDoc t;
      SimpleGroup* group = FlowDoc::Group(t.Body());
      group->SetAdvancedParagraphBreakingEnabled(c.advanced);
      FlowDoc::Box(group, 0, (kBodyHeight - 4 * 800 - 300) / 40.0);
      iContentNode* holder = group;
      if (boxed) {
        SimpleBox* box = FlowDoc::Box(group, 300, 0);
        box->SetVerticalScalability(MutableBox::kBoxExpandToContents);
        holder = box;
      }
      SimpleTable* table = flow_test::RowsTable(holder, 4, 2, 20);
      for (UInt32 r : c.kept) table->GetRow(r)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
      Paragraph(group, "one\ntwo\nthree");
      test::RecordingContentHandler h;
      auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      flow_test::PaginateAll(*pagination);
      const auto pages = flow_test::Pages(h);
      ASSERT_EQ(pages.size(), 2u);
      EXPECT_EQ(flow_test::RowLabels(pages[0]), c.first);
      EXPECT_EQ(flow_test::RowLabels(pages[1]), c.second);
      EXPECT_EQ(flow_test::Boxes(pages[1], 8).size(), 3u);
    }
  }
}

TEST(GroupBreakingTest, ABoxThatCannotGoOnKeepsItsTableRows) {
  // As above, the last two rows kept with the paragraph after the table,
  // but the table in a box that never goes on in the next area (flag 1)
  // or goes there only whole (flag 8): no break is chosen among its rows,
  // so none is left out and the box stays where it was placed.
  for (const UInt16 flag : {UInt16{1}, UInt16{8}}) {
    SCOPED_TRACE(flag);
    FlowDoc t;
    SimpleGroup* group = FlowDoc::Group(t.Body());
    group->SetAdvancedParagraphBreakingEnabled(true);
    FlowDoc::Box(group, 0, (kBodyHeight - 4 * 800 - 300) / 40.0);
    SimpleBox* box = FlowDoc::Box(group, 300, 0);
    box->SetVerticalScalability(MutableBox::kBoxExpandToContents);
    box->SetBoxFlags(flag);
    SimpleTable* table = flow_test::RowsTable(box, 4, 2, 20);
    for (UInt32 r : {2u, 3u}) table->GetRow(r)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
    Paragraph(group, "one\ntwo\nthree");
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = flow_test::Pages(h);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(flow_test::RowLabels(pages[0]), (std::vector<Int32>{0, 1, 2, 3}));
    EXPECT_EQ(flow_test::RowLabels(pages[1]), std::vector<Int32>{});
    EXPECT_EQ(flow_test::Boxes(pages[1], 8).size(), 3u);
  }
}

TEST(GroupBreakingTest, ANestedGroupLeavesItsBreakToTheGroupAroundIt) {
  // Five lines of room below the filler. A heading kept with the next
  // child, last in a nested group, goes on with the paragraph after the
  // group when that one moves whole (one line would be an orphan); a
  // nested paragraph with a widow line still gives up a line.
  const Int32 lh = LineHeight();
  ASSERT_GT(lh, 0);
  struct Case {
    const char* name;
    bool heading;
    int depth;
    std::vector<size_t> plain, advanced;
  } cases[] = {
      {"heading last in the nested group", true, 1, {5, 2}, {3, 4}},
      {"heading two groups down", true, 2, {5, 2}, {3, 4}},
      {"widow inside the nested group", false, 1, {5, 1}, {4, 2}},
      {"widow two groups down", false, 2, {5, 1}, {4, 2}},
  };
  for (const Case& c : cases) {
    for (const bool advanced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (advanced ? " advanced" : " plain"));
      FlowDoc t;
      iStyleManager& styles = *t.doc.GetStyleManager();
      const StyleHandle heading = styles.CreateParagraphStyle();
      styles.GetParagraphStyle(heading.index)->SetKeepWithNext(true);
      SimpleGroup* outer = GroupAfterFiller(t, advanced, 5, lh);
      SimpleGroup* inner = outer;
      for (int level = 0; level < c.depth; ++level) {
        inner = FlowDoc::Group(inner);
        inner->SetAdvancedParagraphBreakingEnabled(advanced);
      }
      if (c.heading) {
        Paragraph(inner, "a\nb\nc");
        Paragraph(inner, "Heading")->ParagraphStyleLink() = heading;
        Paragraph(outer, "one\ntwo\nthree");
      } else {
        Paragraph(inner, "one\ntwo\nthree\nfour\nfive\nsix");
      }
      EXPECT_EQ(LinesPerPage(t), advanced ? c.advanced : c.plain);
    }
  }
}

TEST(GroupBreakingTest, ALongTableInAGroupChoosingItsBreaksPlacesEachRowOnce) {
  // Forty rows of 20 points go over two pages; rows kept with the next
  // at the end of the first page move on together, and none is lost or
  // placed twice.
  // The same for a table in a box that grows to it.
  for (const bool kept : {false, true}) {
    for (const bool boxed : {false, true}) {
      SCOPED_TRACE(std::string(kept ? "kept" : "free") + (boxed ? " in a box" : ""));
      FlowDoc t;
      SimpleGroup* group = FlowDoc::Group(t.Body());
      group->SetAdvancedParagraphBreakingEnabled(true);
      Paragraph(group, "before");
      iContentNode* holder = group;
      if (boxed) {
        SimpleBox* box = FlowDoc::Box(group, 300, 0);
        box->SetVerticalScalability(MutableBox::kBoxExpandToContents);
        holder = box;
      }
      SimpleTable* table = flow_test::RowsTable(holder, 40, 2, 20);
      if (kept)
        for (UInt32 r = 0; r < 40; r += 3) table->GetRow(r)->SetRowFlag(SimpleTableRow::kAttachedToNextFlag);
      Paragraph(group, "after");
      test::RecordingContentHandler h;
      auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      flow_test::PaginateAll(*pagination);
      std::vector<Int32> rows;
      for (const auto& page : flow_test::Pages(h))
        for (Int32 r : flow_test::RowLabels(page)) rows.push_back(r);
      // Row 30 would end the first page; kept with row 31 it goes on.
      EXPECT_EQ(flow_test::RowLabels(flow_test::Pages(h).at(0)).size(), kept ? 30u : 31u);
      ASSERT_EQ(rows.size(), 40u);
      for (Int32 r = 0; r < 40; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)], r);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
