#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;

// The boxes drawn inside the page's footnote area.
std::vector<flow_test::Rect> NoteBoxes(const std::vector<std::string>& page) {
  return flow_test::Boxes(flow_test::StructureCalls(page, "<<*Footnotes:>>", true), 1);
}

// A two-column section (8960 units each, 800 apart) with a box and four
// footnotes of one 60 pt box each.
struct NotesInColumns : FlowDoc {
  NotesInColumns(Int32 mode, float level) {
    if (mode == 1) doc.BeginModeOne();
    doc.SetOptionsFloat(level);
    Body()->AddPercentageColumn(false, 1, 20);
    Body()->AddPercentageColumn(false, 1, 0);
    Box(Body(), 0, 100);
    for (int i = 0; i < 4; ++i) Note(Body(), 1, 60);
  }
};

TEST(FootnoteColumnsTest, NotesOfASectionInColumnsBalanceOverColumnsOfTheirOwn) {
  static const struct {
    Int32 mode;
    float level;
    std::vector<std::pair<Int32, Int32>> notes;  // (x, y) of each note box
  } kCases[] = {
      // Notes 1, 2 in the first column, notes 3, 4 beside them, all
      // ending at the bottom of the body (28800).
      {0, 0.0f, {{2880, 24000}, {2880, 26400}, {12640, 24000}, {12640, 26400}}},
      {1, 15.0f, {{2880, 24000}, {2880, 26400}, {12640, 24000}, {12640, 26400}}},
      // Older documents of mode 1 keep one note column under the body.
      {1, 14.0f, {{2880, 19200}, {2880, 21600}, {2880, 24000}, {2880, 26400}}},
  };
  for (const auto& c : kCases) {
    NotesInColumns t(c.mode, c.level);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto boxes = NoteBoxes(Pages(h)[0]);
    ASSERT_EQ(boxes.size(), c.notes.size()) << c.mode << " " << c.level;
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].x, c.notes[i].first) << c.mode << " " << c.level << " note " << i;
      EXPECT_EQ(boxes[i].y, c.notes[i].second) << c.mode << " " << c.level << " note " << i;
      EXPECT_EQ(boxes[i].h, 2400);
    }
  }
}

// Older documents of mode 1 put a note under the column its reference was
// placed in: boxes that fill the first column send the next box and the
// reference after it to the second column, and the note with them. Other
// documents put it at the page's bottom, where the note columns start at
// the left.
TEST(FootnoteColumnsTest, OlderDocumentsOfModeOnePutANoteUnderItsReferencesColumn) {
  static const struct {
    Int32 mode;
    float level;
    std::vector<std::pair<Int32, Int32>> boxes;  // (x, y) of the note's two boxes
  } kCases[] = {
      // Both boxes under the second column, ending at the body's bottom.
      {1, 14.0f, {{12640, 24000}, {12640, 26400}}},
      // The note's boxes balanced over the page's note columns.
      {1, 15.0f, {{2880, 26400}, {12640, 26400}}},
      {0, 0.0f, {{2880, 26400}, {12640, 26400}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.level);
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(c.level);
    t.Body()->AddPercentageColumn(false, 1, 20);
    t.Body()->AddPercentageColumn(false, 1, 0);
    FlowDoc::Box(t.Body(), 0, 500);
    FlowDoc::Box(t.Body(), 0, 140);
    FlowDoc::Box(t.Body(), 0, 100);
    FlowDoc::Note(t.Body(), 2, 60);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto boxes = NoteBoxes(Pages(h)[0]);
    std::vector<std::pair<Int32, Int32>> at;
    for (const auto& b : boxes) at.emplace_back(b.x, b.y);
    EXPECT_EQ(at, c.boxes);
  }
}

// Notes a column cannot hold go on under the next column, and those the
// last column cannot hold under the first column of the next page, which
// the section carries on to; the content after the references is placed
// once.
TEST(FootnoteColumnsTest, ColumnNotesThatDoNotFitGoOnInTheNextColumn) {
  static const struct {
    int notes;
    std::vector<std::pair<size_t, Int32>> where;  // (page, x) of each note box
  } kCases[] = {
      {3, {{0, 2880}, {0, 12640}, {0, 12640}}},
      {4, {{0, 2880}, {0, 12640}, {0, 12640}, {1, 2880}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.notes);
    FlowDoc t;
    t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(14.0f);
    t.Body()->AddPercentageColumn(false, 1, 20);
    t.Body()->AddPercentageColumn(false, 1, 0);
    FlowDoc::Box(t.Body(), 0, 100);
    for (int i = 0; i < c.notes; ++i) FlowDoc::Note(t.Body(), 1, 300);
    FlowDoc::Box(t.Body(), 0, 50);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), static_cast<Int32>(c.where.back().first + 1));
    std::vector<std::pair<size_t, Int32>> where;
    size_t body_boxes = 0;
    for (size_t i = 0; i < Pages(h).size(); ++i) {
      const auto notes = NoteBoxes(Pages(h)[i]);
      for (const auto& b : notes) where.emplace_back(i, b.x);
      body_boxes += flow_test::Boxes(Pages(h)[i], 1).size() - notes.size();
    }
    EXPECT_EQ(where, c.where);
    EXPECT_EQ(body_boxes, 2u);
  }
}

TEST(FootnoteColumnsTest, NotesThatDoNotFitTheColumnsContinueOnTheNextPage) {
  FlowDoc t;
  t.Body()->AddPercentageColumn(false, 1, 0);
  t.Body()->AddPercentageColumn(false, 1, 0);
  FlowDoc::Box(t.Body(), 0, 100);
  // Three notes of 300 pt: at most half the body (324 pt) goes to notes.
  for (int i = 0; i < 3; ++i) FlowDoc::Note(t.Body(), 1, 300);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  const Int32 pages = flow_test::PaginateAll(*p);
  ASSERT_GE(pages, 2);
  size_t notes = 0;
  for (const auto& page : Pages(h)) notes += NoteBoxes(page).size();
  EXPECT_EQ(notes, 3u);
  EXPECT_GE(NoteBoxes(Pages(h)[1]).size(), 1u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

std::vector<std::string> NoteNumbers(const test::RecordingContentHandler& h) {
  std::vector<std::string> out;
  for (const std::string& c : h.Calls())
    if (c.rfind("OnFootnoteReference(", 0) == 0) out.push_back(c.substr(20, c.size() - 21));
  return out;
}

TEST(FootnoteColumnsTest, SectionsStartTheirFootnoteNumbersAsTheirPropertiesSay) {
  static const struct {
    Int32 second_mode, second_start;
    std::vector<std::string> numbers;
  } kCases[] = {
      {0, 9, {"5", "6", "7"}},  // numbering goes on: pages were numbered already
      {3, 9, {"5", "6", "9"}},  // mode 3 restarts in every section
  };
  for (const auto& c : kCases) {
    FlowDoc t;
    FootnoteEndnoteProperties& first = t.Body()->GetOrCreateFootnoteProperties();
    first.m_start = 5;  // before any page: the first section starts there
    FlowDoc::Note(t.Body(), 1, 10);
    FlowDoc::Note(t.Body(), 1, 10);
    DocumentSection* second = t.doc.AddSection();
    FootnoteEndnoteProperties& props = second->GetOrCreateFootnoteProperties();
    props.m_mode = c.second_mode;
    props.m_start = c.second_start;
    FlowDoc::Note(second, 1, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    EXPECT_EQ(NoteNumbers(h), c.numbers) << c.second_mode;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// Where notes stand under columns the page places no note area, but what
// the page defers past the body's end still goes on: a float that does not
// fit below the last box opens a page of its own.
TEST(FootnoteColumnsTest, AFloatWaitingPastTheBodysEndOpensTheNextPage) {
  for (const bool mode_one : {false, true}) {
    SCOPED_TRACE(mode_one);
    FlowDoc t;
    if (mode_one) t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(14.0f);
    FlowDoc::Box(t.Body(), 0, 600);
    FlowDoc::Float(t.Body(), 200, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 2);
    // The float (its outline reported with kind 2) is on the second page
    // only, 4000 units tall.
    EXPECT_TRUE(flow_test::Boxes(Pages(h)[0], 2).empty());
    const auto floats = flow_test::Boxes(Pages(h)[1], 2);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0].h, 4000);
  }
}

// A two-column section that a continuous section follows is balanced; in
// older documents of mode 1 its notes stay under the columns their
// references were placed in, and the following section's content is all
// placed.
TEST(FootnoteColumnsTest, ABalancedSectionKeepsItsNotesUnderItsColumns) {
  FlowDoc t;
  t.doc.BeginModeOne();
  t.doc.SetOptionsFloat(14.0f);
  t.Body()->AddPercentageColumn(false, 1, 20);
  t.Body()->AddPercentageColumn(false, 1, 0);
  for (int i = 0; i < 4; ++i) FlowDoc::Box(t.Body(), 0, 50);
  FlowDoc::Note(t.Body(), 1, 30);
  for (int i = 0; i < 4; ++i) FlowDoc::Box(t.Body(), 0, 50);
  FlowDoc::Note(t.Body(), 1, 30);
  DocumentSection* next = t.doc.AddSection();
  next->SetPageBreakType(4);
  FlowDoc::Box(next, 0, 40);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  // Body boxes are 2000 units tall, note boxes 1200, the next section's
  // box 1600: each note ends at the bottom of its balanced column (14880),
  // and the next section starts below them.
  std::vector<std::pair<Int32, Int32>> notes;  // (x, bottom)
  Int32 next_top = -1;
  size_t body = 0;
  for (const auto& b : flow_test::Boxes(Pages(h)[0], 1)) {
    if (b.h == 1200) notes.emplace_back(b.x, b.y + b.h);
    if (b.h == 1600) next_top = b.y;
    if (b.h == 2000) ++body;
  }
  EXPECT_EQ(notes, (std::vector<std::pair<Int32, Int32>>{{2880, 14880}, {12640, 14880}}));
  EXPECT_EQ(next_top, 14880);
  EXPECT_EQ(body, 8u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
