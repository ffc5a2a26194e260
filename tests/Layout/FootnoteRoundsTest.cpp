// The rounds between a page body and its footnote area: the body is placed,
// the notes its references reached are laid out, and the body gives up room
// (or the notes split) until both fit; notes carried from the last page are
// replayed at their height at the top of the next area.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;

// Letter page, inch margins: the body runs from 2880 to 28800 (648 pt).
constexpr Int32 kBodyTop = 2880, kBodyBottom = 28800;

std::vector<flow_test::Rect> NoteBoxes(const std::vector<std::string>& page, Int32 kind = 1) {
  return flow_test::Boxes(flow_test::StructureCalls(page, "<<*Footnotes:>>", true), kind);
}
std::vector<flow_test::Rect> BodyBoxes(const std::vector<std::string>& page) {
  return flow_test::Boxes(flow_test::StructureCalls(page, "<<*Footnotes:>>", false), 1);
}

TEST(FootnoteRoundsTest, NotesShareThePageWithTheirReferences) {
  static const struct {
    const char* name;
    Int32 before;               // boxes before the reference
    double before_h;            // points each
    Int32 note_boxes;           // 40 pt each
    Int32 after;                // boxes after the reference
    double after_h;             // points each
    std::vector<size_t> notes;  // note boxes per page
    std::vector<size_t> body;   // body boxes per page
  } kCases[] = {
      {"fits beside the body", 1, 300, 3, 1, 50, {3}, {2}},
      // 500 + 50 pt of body leave 98 pt: two boxes; the note starts under
      // its reference and goes on on the next page.
      {"too long: split under its reference", 1, 500, 6, 1, 50, {2, 4}, {2, 0}},
      // 640 pt of body leave room for no note box, and giving up the room
      // of the whole note would take the reference away: the body gives
      // way by the room the note needs to start (one box).
      // 30 of its 20 pt boxes stay, the reference among them, over the
      // note's first box; the rest of the note goes on.
      {"no room to start: the body gives way", 16, 20, 9, 16, 20, {1, 8}, {30, 2}},
      // The same with the reference at the end: it goes on with the boxes
      // the body gives up, and its note with it.
      {"the reference goes on with its note", 32, 20, 1, 0, 0, {0, 1}, {30, 2}},
      // One box fills the page: giving way would leave the page empty, so
      // the note waits for the next page (the reference stays).
      {"no room and nothing to give: the note moves on", 1, 640, 1, 0, 0, {0, 1}, {1, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    for (Int32 i = 0; i < c.before; ++i) FlowDoc::Box(t.Body(), 0, c.before_h);
    FlowDoc::Note(t.Body(), c.note_boxes, 40);
    for (Int32 i = 0; i < c.after; ++i) FlowDoc::Box(t.Body(), 0, c.after_h);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    const Int32 pages = flow_test::PaginateAll(*p);
    ASSERT_EQ(static_cast<size_t>(pages), c.notes.size());
    const auto all = Pages(h);
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      const auto notes = NoteBoxes(all[i]);
      const auto body = BodyBoxes(all[i]);
      EXPECT_EQ(notes.size(), c.notes[i]);
      EXPECT_EQ(body.size(), c.body[i]);
      // The area sits at the bottom of the body and under what it placed.
      Int32 body_bottom = kBodyTop;
      for (const auto& b : body) body_bottom = std::max(body_bottom, b.y + b.h);
      for (const auto& n : notes) {
        EXPECT_GE(n.y, body_bottom);
        EXPECT_LE(n.y + n.h, kBodyBottom);
      }
      if (!notes.empty()) EXPECT_EQ(notes.back().y + notes.back().h, kBodyBottom);
      // A page that continues notes shows no separator above them.
      if (i > 0 && c.notes[i - 1] > 0) EXPECT_TRUE(NoteBoxes(all[i], 3).empty());
    }
  }
}

TEST(FootnoteRoundsTest, ContinuedNotesAreReplayedAboveTheNewOnes) {
  // An 800 pt note of 100 pt boxes: the body fills page 1 and leaves no
  // room for a box of it, it fills page 2 (which holds nothing else), and
  // its last part opens page 3's area, above the short note that page's
  // body references, inside the one area.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  FlowDoc::Note(t.Body(), 8, 100);
  for (int i = 0; i < 8; ++i) FlowDoc::Box(t.Body(), 0, 100);
  FlowDoc::Note(t.Body(), 1, 30);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_GE(flow_test::PaginateAll(*p), 2);
  size_t tall = 0, short_ones = 0, shared_pages = 0;
  for (const auto& page : Pages(h)) {
    Int32 tall_bottom = 0, short_top = 0;
    for (const auto& b : NoteBoxes(page)) {
      if (b.h == 4000) ++tall, tall_bottom = std::max(tall_bottom, b.y + b.h);
      if (b.h == 1200) ++short_ones, short_top = b.y;
    }
    if (tall_bottom == 0 || short_top == 0) continue;
    ++shared_pages;
    EXPECT_GE(short_top, tall_bottom);
    EXPECT_EQ(flow_test::Count(page, "BeginStructure(\"<<*Footnotes:>>\")"), 1u);
  }
  EXPECT_EQ(tall, 8u);
  EXPECT_EQ(short_ones, 1u);
  EXPECT_EQ(shared_pages, 1u);
}

TEST(FootnoteRoundsTest, ANotesNumberBecomesCurrentWhereItsFirstParagraphStarts) {
  // Note-number fields around the first paragraph of the second note: the
  // one before it still shows the first note's number.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 50);
  SimpleReference* first = SimpleReference::Add(*t.Body(), 0, kInsertAtPosition, PositionRef(-1));
  AddParagraph(*first->Target(), kInsertAtPosition, PositionRef(-1))->AppendText(StringRef("a"));
  SimpleReference* second = SimpleReference::Add(*t.Body(), 0, kInsertAtPosition, PositionRef(-1));
  FlowDoc::Field(second->Target(), kFieldFootnoteNumber);
  AddParagraph(*second->Target(), kInsertAtPosition, PositionRef(-1))->AppendText(StringRef("b"));
  FlowDoc::Field(second->Target(), kFieldFootnoteNumber);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  std::vector<std::string> numbers;
  for (const std::string& text : flow_test::TextsIn(Pages(h)[0], "<<*Footnotes:>>"))
    if (text == "1" || text == "2") numbers.push_back(text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
}

TEST(FootnoteRoundsTest, NotesOfARestartedNumberingOnOnePageAreAllPlaced) {
  // The second section continues on the first page and restarts the
  // numbers: the area still takes every note the page referenced.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 50);
  FlowDoc::Note(t.Body(), 1, 20);
  FlowDoc::Note(t.Body(), 1, 20);
  DocumentSection* second = t.doc.AddSection();
  second->SetPageBreakType(4);
  FootnoteEndnoteProperties& props = second->GetOrCreateFootnoteProperties();
  props.m_mode = 3;
  props.m_start = 1;
  FlowDoc::Box(second, 0, 50);
  FlowDoc::Note(second, 1, 20);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  EXPECT_EQ(NoteBoxes(Pages(h)[0]).size(), 3u);
}

TEST(FootnoteRoundsTest, ManyNotesAndANoteTallerThanAPageEnd) {
  // Two thousand 1 pt notes referenced at the top of a page, then a note
  // of one box taller than any page: every note is placed once and the
  // rounds end.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 10);
  for (int i = 0; i < 2000; ++i) FlowDoc::Note(t.Body(), 1, 1);
  FlowDoc::Box(t.Body(), 0, 10);
  FlowDoc::Note(t.Body(), 1, 2000);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  const Int32 pages = flow_test::PaginateAll(*p);
  EXPECT_GE(pages, 4);
  EXPECT_LE(pages, 12);
  size_t small = 0, tall = 0;
  for (const auto& page : Pages(h))
    for (const auto& b : NoteBoxes(page)) {
      if (b.h == 40) ++small;
      if (b.h == 80000) ++tall;
    }
  EXPECT_EQ(small, 2000u);
  EXPECT_EQ(tall, 1u);
}

TEST(FootnoteRoundsTest, TheFirstReferencesSectionGivesTheNoteColumns) {
  // The reference is placed in a two-column section that a continuous
  // single-column section follows on the page: the notes keep the columns
  // of the section their numbering started in.
  FlowDoc t;
  t.Body()->AddPercentageColumn(false, 1, 20);
  t.Body()->AddPercentageColumn(false, 1, 0);
  FlowDoc::Box(t.Body(), 0, 50);
  for (int i = 0; i < 4; ++i) FlowDoc::Note(t.Body(), 1, 30);
  DocumentSection* after = t.doc.AddSection();
  after->SetPageBreakType(4);
  FlowDoc::Box(after, 0, 50);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto notes = NoteBoxes(Pages(h)[0]);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].x, 2880);
  EXPECT_GT(notes[3].x, 2880 + 8960);  // in the second column
}

TEST(FootnoteRoundsTest, BoxesWhoseChildMissesContinueOrStop) {
  // A 100 pt box holding three 40 pt boxes: the third does not fit it. A
  // box scaled to its content keeps what it placed; any other box goes on
  // with its third child on the next page.
  static const struct {
    UInt8 scaling;
    Int32 pages;
  } kCases[] = {{2, 1}, {1, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.scaling));
    FlowDoc t;
    SimpleBox* outer = FlowDoc::Box(t.Body(), 0, 100);
    outer->SetVerticalScalability(c.scaling);
    for (int i = 0; i < 3; ++i) FlowDoc::Box(outer, 0, 40);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), c.pages);
  }
}

TEST(FootnoteRoundsTest, BoxFlagsDecideHowABoxBreaks) {
  // Under 600 pt of body a box that grows to its three 100 x 40 pt children:
  // one child fits the page. The box's flags say what happens to the rest.
  static const struct {
    UInt16 flags;
    std::vector<size_t> children;  // 40 pt boxes per page
    size_t decorative;
  } kCases[] = {
      {0, {1, 2}, 0},     // it continues on the next page
      {0x1, {1}, 0},      // never continues: the rest is left out
      {0x8, {0, 3}, 0},   // whole or nothing: it moves on whole
      {0x80, {1, 2}, 2},  // decorative content is marked on each page
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 600);
    SimpleBox* outer = FlowDoc::Box(t.Body(), 0, 0);
    outer->SetVerticalScalability(MutableBox::kBoxExpandToContents);
    outer->SetBoxFlags(c.flags);
    for (int i = 0; i < 3; ++i) FlowDoc::Box(outer, 100, 40);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.children.size());
    size_t decorative = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      size_t children = 0;
      for (const auto& b : flow_test::Boxes(pages[i], 1))
        if (b.w == 4000 && b.h == 1600) ++children;
      EXPECT_EQ(children, c.children[i]) << "page " << i;
      decorative += flow_test::Count(pages[i], "BeginStructure(\"<<Decorative>>\")");
    }
    EXPECT_EQ(decorative, c.decorative);
  }
}

// A paragraph of numbered words; with `widows`, two lines at least stay
// at either end of a page.
void WordsParagraph(FlowDoc& t, int words, bool widows) {
  std::string text;
  for (int i = 0; i < words; ++i) text += (i ? " word" : "word") + std::to_string(i);
  SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  if (!widows) return;
  iParagraphStyle* style = t.doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index);
  style->SetOrphanLineLimit(2);
  style->SetWidowLineLimit(2);
  style->SetKeepLinesTogether(false);
}

// A full body gives up the least room in which every note shows the first
// lines its orphan limit asks for, to one 5 pt box, when giving up the room
// of the whole note would take its reference away; the rest of the long
// note goes on on the next page.
TEST(FootnoteRoundsTest, AFullBodyGivesWayToTheFirstLinesOfItsNotes) {
  static const struct {
    const char* name;
    bool short_note_first;  // a one-line note before the long one
    Int32 orphans;
    size_t lines;  // note lines on page 1
  } kCases[] = {
      {"one long note", false, 1, 1},
      {"a short note, then a long one", true, 1, 2},
      {"an orphan limit of two", false, 2, 2},
      {"an orphan limit of three", false, 3, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    // 640 of the body's 648 pt in 5 pt boxes, the references in the middle.
    for (int i = 0; i < 64; ++i) FlowDoc::Box(t.Body(), 0, 5);
    if (c.short_note_first) {
      SimpleReference* r = SimpleReference::Add(*t.Body(), 0, kInsertAtPosition, PositionRef(-1));
      flow_test::Paragraph(r->Target(), "short");
    }
    SimpleReference* r = SimpleReference::Add(*t.Body(), 0, kInsertAtPosition, PositionRef(-1));
    std::string words;
    for (int i = 0; i < 700; ++i) words += (i ? " word" : "word") + std::to_string(i);
    SimpleParagraph* note = flow_test::Paragraph(r->Target(), words);
    iParagraphStyle* style = t.doc.GetStyleManager()->GetParagraphStyle(note->ParagraphStyleLink().index);
    style->SetOrphanLineLimit(c.orphans);
    style->SetWidowLineLimit(1);
    for (int i = 0; i < 64; ++i) FlowDoc::Box(t.Body(), 0, 5);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_GE(flow_test::PaginateAll(*p), 2);
    const auto pages = Pages(h);
    const auto area = flow_test::StructureCalls(pages[0], "<<*Footnotes:>>", true);
    EXPECT_EQ(flow_test::Count(area, "{{NextLine}}"), c.lines);
    EXPECT_TRUE(NoteBoxes(pages[0], 3).empty());  // no separator of its own
    // The references stay with the boxes before them.
    EXPECT_GE(BodyBoxes(pages[0]).size(), 64u);
    EXPECT_EQ(flow_test::Count(pages[0], "OnFootnoteReference("), c.short_note_first ? 2u : 1u);
    EXPECT_GT(flow_test::Count(flow_test::StructureCalls(pages[1], "<<*Footnotes:>>", true), "{{NextLine}}"), 0u);
  }
}

// Older documents refuse the notes of a body that goes on to the next page
// and place the body again with less room. Where body and notes fitted at
// the first try the body stops where it did, so the pages equal those of a
// newer document; where they did not, both place the body again the same
// way. Either way the two levels lay out the same pages.
TEST(FootnoteRoundsTest, OlderLevelsLayOutTheSamePagesAsNewerOnes) {
  static const struct {
    const char* name;
    void (*build)(FlowDoc&);
    size_t pages_with_notes;  // at least
  } kCases[] = {
      {"blocks with a note on every page",
       [](FlowDoc& t) {
         for (int i = 0; i < 40; ++i) {
           FlowDoc::Box(t.Body(), 0, 100);
           if (i % 6 == 1) FlowDoc::Note(t.Body(), 1, 20);
         }
       },
       6},
      {"a wrapping float beside the reference",
       [](FlowDoc& t) {
         for (int i = 0; i < 40; ++i) {
           if (i % 6 == 1) FlowDoc::Float(t.Body(), 100, 100);
           FlowDoc::Box(t.Body(), 0, 100);
           if (i % 6 == 1) FlowDoc::Note(t.Body(), 2, 20);
         }
       },
       6},
      {"paragraphs split at the page end under widow control",
       [](FlowDoc& t) {
         for (int i = 0; i < 12; ++i) {
           WordsParagraph(t, 400, true);
           FlowDoc::Note(t.Body(), 1 + i % 3, 30);
         }
       },
       4},
      {"notes that fill what the body leaves",
       [](FlowDoc& t) {
         for (int i = 0; i < 6; ++i) {
           FlowDoc::Box(t.Body(), 0, 560);
           FlowDoc::Note(t.Body(), 3, 40);
           WordsParagraph(t, 300, false);
         }
       },
       4},
      {"full pages whose long notes make the body give way",
       [](FlowDoc& t) {
         for (int i = 0; i < 4; ++i) {
           for (int b = 0; b < 16; ++b) FlowDoc::Box(t.Body(), 0, 20);
           FlowDoc::Note(t.Body(), 9, 40);
           for (int b = 0; b < 16; ++b) FlowDoc::Box(t.Body(), 0, 20);
         }
       },
       4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> pages[2];
    for (int newer = 0; newer < 2; ++newer) {
      FlowDoc t;
      t.doc.GetPaginationOptions().SetCompatibilityLevel(newer ? 15.0f : 0.0f);
      c.build(t);
      test::RecordingContentHandler h;
      auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      flow_test::PaginateAll(*p);
      pages[newer] = Pages(h);
    }
    size_t with_notes = 0;
    for (const auto& page : pages[0])
      if (flow_test::Count(page, "BeginStructure(\"<<*Footnotes:>>\")") > 0) ++with_notes;
    EXPECT_GE(with_notes, c.pages_with_notes);
    ASSERT_EQ(pages[0].size(), pages[1].size());
    for (size_t i = 0; i < pages[0].size(); ++i) EXPECT_EQ(pages[0][i], pages[1][i]) << "page " << i;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
