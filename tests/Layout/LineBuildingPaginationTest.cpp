#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/LayoutFlowBox.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowOutput/ContentCollectors.h"
#include "Layout/FlowOutput/LineMarks.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableCell.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::PlaceDirect;
using flow_test::Reported;
using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720, kBodyHeight = 25920;

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " word" : "word") + std::to_string(i);
  return text;
}

using flow_test::Paragraph;

// The lines the builder makes of the text in a given width with the
// measurer pagination uses.
std::vector<BuiltLine> Expected(const std::string& text, Int32 width, const iTextStyle* style) {
  InlineItem item;
  item.text = StringRef(text.data(), static_cast<UInt32>(text.size()));
  item.style = style;
  LineBuilderSettings s;
  s.width = width;
  ApproximateTextMeasurer measurer;
  LineBuilder b({item}, measurer, s);
  std::vector<BuiltLine> lines;
  BuiltLine line;
  while (b.NextLine(line)) lines.push_back(line);
  return lines;
}

TEST(LineBuildingPaginationTest, ParagraphsBreakIntoLinesAcrossPages) {
  FlowDoc t;
  const std::string text = Words(1500);
  SimpleParagraph* p = Paragraph(t.Body(), text);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  const Int32 pages = flow_test::PaginateAll(*pagination);
  const auto recorded = Pages(h);
  ASSERT_EQ(static_cast<Int32>(recorded.size()), pages);
  std::vector<flow_test::Rect> lines;
  for (const auto& page : recorded) {
    const auto on_page = Boxes(page, 8);
    ASSERT_FALSE(on_page.empty());
    Int32 last_bottom = kTop;
    for (const auto& r : on_page) {
      EXPECT_GE(r.x, kLeft);
      EXPECT_LE(r.x + r.w, kLeft + kBodyWidth);
      EXPECT_EQ(r.y, last_bottom) << "lines stack without gaps";
      last_bottom = r.y + r.h;
      EXPECT_LE(last_bottom, kTop + kBodyHeight);
      lines.push_back(r);
    }
    EXPECT_EQ(flow_test::Count(page, "{{NextLine}}"), on_page.size());
  }
  const std::vector<BuiltLine> expected = Expected(text, kBodyWidth, p->ParagraphStyle());
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_GT(pages, 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].h, expected[i].height) << i;
    EXPECT_EQ(lines[i].w, std::max(expected[i].used, 720)) << i;
  }
  // A page holds as many whole lines as fit.
  const Int32 per_page = kBodyHeight / expected[0].height;
  EXPECT_EQ(Boxes(recorded[0], 8).size(), static_cast<std::size_t>(per_page));
}

// Records a replayed drawing record by record.
class ExpandingRecorder : public test::RecordingContentHandler {
 public:
  void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
  void AddElements(ElementListView list) override { ReplayElements(list, *this); }
};

// Places a paragraph on its own in a body-sized area and answers its lines;
// what it drew goes to `drawn` when one is given.
std::vector<PlacedLine> PlaceAlone(FlowDoc& t, SimpleParagraph* p, Int32 width = kBodyWidth,
                                   PageContentBuffer* drawn = nullptr) {
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
  if (laid == nullptr) return {};
  PageContentBuffer out;
  PlacementRecord record;
  record.x = kLeft;
  record.y = kTop;
  record.width = width;
  record.height = kBodyHeight;
  record.flags = PlacementRecord::kMayForce;
  record.out = drawn != nullptr ? drawn : &out;
  PlaceDirect(*laid, record);
  return laid->LastLines();
}

// A hyphen-minus or an em dash ends a word and offers a break after it,
// unless the document counts dashes as letters: then the compound is one
// word and moves to the next line whole.
TEST(LineBuildingPaginationTest, DashesAreLettersKeepsCompoundsWhole) {
  for (const char* dash : {"-", "\xE2\x80\x94"}) {
    for (const bool letters : {false, true}) {
      SCOPED_TRACE(std::string(dash) + (letters ? " as a letter" : " as a dash"));
      FlowDoc t;
      t.doc.GetPaginationOptions().SetDashesAreLetters(letters);
      SimpleParagraph* p = Paragraph(t.Body(), std::string("lead well") + dash + "known words");
      const std::vector<PlacedLine> wide = PlaceAlone(t, p);
      ASSERT_EQ(wide.size(), 1u);
      // Room for "lead well" and its dash, not for the whole compound.
      const std::vector<PlacedLine> lines = PlaceAlone(t, p, wide[0].line.used * 14 / 20);
      ASSERT_GE(lines.size(), 2u);
      const std::string first = lines[0].Text();
      if (letters) {
        EXPECT_EQ(first.find("well"), std::string::npos) << first;
      } else {
        EXPECT_NE(first.find(std::string("well") + (dash[1] == 0 ? dash : "")), std::string::npos) << first;
      }
    }
  }
}

// With automatic hyphenation, paragraphs find their patterns through the
// layout's own dictionary cache: an English word is cut at a pattern point
// and the dictionary is loaded once for the layout; a language with no
// dictionary (upper-case "EN" is not "en") moves the word whole.
TEST(LineBuildingPaginationTest, ParagraphsHyphenateThroughTheLayoutsDictionaries) {
  struct Case {
    const char* locale;
    bool hyphenated;
  };
  for (const Case& c : {Case{"en-GB", true}, Case{"EN", false}}) {
    SCOPED_TRACE(c.locale);
    FlowDoc t;
    t.doc.GetPaginationOptions().SetAutoHyphenation(true);
    t.doc.GetPaginationOptions().SetHyphenationZone(0);
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    iTextRun* run = p->AppendText(StringRef("lead university"));
    t.doc.GetStyleManager()->GetTextStyle(run->TextStyleLink().index)->SetLocale(StringRef(c.locale));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    PaginationContext& context = pagination->Context();
    auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &context));
    ASSERT_NE(laid, nullptr);
    const std::vector<PlacedLine> whole = PlaceAlone(t, p);
    ASSERT_EQ(whole.size(), 1u);
    PageContentBuffer out;
    PlacementRecord record;
    record.x = kLeft;
    record.y = kTop;
    // Room for "lead univer" and a hyphen, not for the whole word.
    record.width = whole[0].line.used * 12 / 15;
    record.height = kBodyHeight;
    record.flags = PlacementRecord::kMayForce;
    record.out = &out;
    PlaceDirect(*laid, record);
    const std::vector<PlacedLine>& lines = laid->LastLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = lines[0].Text();
    EXPECT_EQ(lines[0].line.hyphenated, c.hyphenated) << first;
    if (c.hyphenated) {
      EXPECT_EQ(first.substr(first.size() - 1), "-") << first;
      EXPECT_NE(first.find("lead uni"), std::string::npos) << first;
    } else {
      EXPECT_EQ(first.find("uni"), std::string::npos) << first;
    }
    // A loaded dictionary is looked up once; a missing one each time.
    if (c.hyphenated) EXPECT_EQ(context.Hyphenation().Lookups(), 1u);
    else EXPECT_GE(context.Hyphenation().Lookups(), 1u);
  }
}

// Only a line that a line-break signal ends inside the paragraph gets the
// line-break signal; with formatting marks shown it also draws its return
// arrow, a closed outline. A wrapped line gets none, and neither does the
// paragraph's last line (it has the paragraph mark).
TEST(LineBuildingPaginationTest, OnlyLinesEndedBySignalsGetTheLineBreakMark) {
  for (const bool marks : {false, true}) {
    FlowDoc t;
    t.doc.GetPaginationOptions().SetShowFormattingMarks(marks);
    SimpleParagraph* p = Paragraph(t.Body(), "first\n\nsecond\nthird fourth fifth sixth seventh eighth");
    PageContentBuffer out;
    // Narrow enough that the last text wraps at least once.
    const std::vector<PlacedLine> lines = PlaceAlone(t, p, 4000, &out);
    ASSERT_GE(lines.size(), 5u);
    ExpandingRecorder calls;
    out.Replay(calls);
    // "first", the empty line and "second" end at signals.
    EXPECT_EQ(flow_test::Count(calls.Calls(), "OnTextSignal(\"{{NL}}\")"), 3u) << marks;
    EXPECT_EQ(flow_test::Count(calls.Calls(), "ClosePath"), marks ? 3u : 0u) << marks;
  }
}

// Structure-tag signals open and close their record's structure around
// the text between them, and a reference target is a named destination
// at its place in the line.
TEST(LineBuildingPaginationTest, TagsAndTargetsAreWrittenWhereTheLinePutsThem) {
  FlowDoc t;
  SimpleParagraph* p = Paragraph(t.Body(), "see ");
  auto signal = [&](Int32 kind, Int32 id, const char* alias) {
    SimpleSignal* s = p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), kind);
    if (id != 0) {
      ElementStructureProps& props = s->CreateStructProps();
      props.m_id = id;
      props.m_alias.Assign(StringRef(alias));
    }
  };
  auto text = [&](const std::string& words) {
    const StringRef ref(words.data(), static_cast<UInt32>(words.size()));
    p->AppendDefaultStyledRun(&ref);
  };
  signal(SignalBeginStructureTag, 3, "Emph");
  text("here");
  signal(SignalRefTarget, 7, "intro");
  signal(SignalRefTarget, 8, "_hidden");
  signal(SignalEndStructureTag, 0, "");
  text(" end");
  PageContentBuffer out;
  ASSERT_EQ(PlaceAlone(t, p, kBodyWidth, &out).size(), 1u);
  ExpandingRecorder calls;
  out.Replay(calls);
  std::vector<std::string> seen;
  for (const std::string& c : calls.Calls())
    if (c.rfind("BeginStructure", 0) == 0 || c.rfind("EndStructure", 0) == 0 || c.rfind("ShowGlyphs", 0) == 0)
      seen.push_back(c);
  const std::vector<std::string> structure = {
      "BeginStructure(\"<<NonStruct::3>>Emph\")",  "BeginStructure(\"<<#NonStruct::7>>intro\")",
      "EndStructure(\"<<#NonStruct::7>>intro\")", "BeginStructure(\"<<#NonStruct::8>>\")",
      "EndStructure(\"<<#NonStruct::8>>\")",      "EndStructure(\"<<NonStruct::3>>Emph\")"};
  // All of it inside the paragraph's own marker.
  const std::string paragraph = "<<P::" + std::to_string(p->ParagraphId()) + ">>";
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "BeginStructure(\"" + paragraph + "\")");
  EXPECT_EQ(seen.back(), "EndStructure(\"" + paragraph + "\")");
  seen = std::vector<std::string>(seen.begin() + 1, seen.end() - 1);
  std::vector<std::string> only;
  std::size_t glyphs_inside = 0;
  bool inside = false;
  for (const std::string& c : seen) {
    if (c.rfind("ShowGlyphs", 0) == 0) {
      glyphs_inside += inside ? 1 : 0;
      continue;
    }
    only.push_back(c);
    if (c == structure.front()) inside = true;
    if (c == structure.back()) inside = false;
  }
  EXPECT_EQ(only, structure);
  // Some text is drawn inside the tag, when faces draw glyphs at all.
  if (std::count_if(seen.begin(), seen.end(), [](const std::string& c) { return c.rfind("ShowGlyphs", 0) == 0; }) > 0)
    EXPECT_GT(glyphs_inside, 0u);
}

// A structure a tag opens wraps each page's part of its paragraph.
TEST(LineBuildingPaginationTest, AnOpenTagWrapsEveryPageOfItsParagraph) {
  FlowDoc t;
  SimpleParagraph* p = Paragraph(t.Body(), "start ");
  SimpleSignal* begin = p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalBeginStructureTag);
  ElementStructureProps& props = begin->CreateStructProps();
  props.m_id = 5;
  props.m_alias.Assign(StringRef("Quote"));
  const std::string words = Words(2500);
  const StringRef ref(words.data(), static_cast<UInt32>(words.size()));
  p->AppendDefaultStyledRun(&ref);
  p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalEndStructureTag);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_GT(flow_test::PaginateAll(*pagination), 1);
  const auto pages = Pages(h);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(flow_test::Count(pages[i], "BeginStructure(\"<<NonStruct::5>>Quote\")"), 1u) << i;
    EXPECT_EQ(flow_test::Count(pages[i], "EndStructure(\"<<NonStruct::5>>Quote\")"), 1u) << i;
  }
}

// A paragraph rotated by its line angle turns each line inside the named
// transform, begun before the line's glyphs and ended after them.
TEST(LineBuildingPaginationTest, RotatedParagraphLinesAreWrappedInTheirTransform) {
  for (const Int8 angle : {Int8{0}, Int8{30}}) {
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle turned = styles.GetOrCreateNamedParagraphStyle(StringRef("Turned"));
    styles.GetParagraphStyle(turned.index)->SetExcelLineAngle(angle);
    SimpleParagraph* p = AddParagraph(*t.Body(), turned, kInsertAtPosition, PositionRef(-1));
    const std::string text = "one line";
    p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
    PageContentBuffer out;
    const std::vector<PlacedLine> lines = PlaceAlone(t, p, kBodyWidth, &out);
    ASSERT_EQ(lines.size(), 1u);
    // A turned line is longer than the width it spans.
    if (angle != 0) EXPECT_GT(lines[0].line.available, kBodyWidth);
    else EXPECT_EQ(lines[0].line.available, kBodyWidth);
    ExpandingRecorder calls;
    out.Replay(calls);
    std::size_t begin = 0, end = 0, glyphs_between = 0;
    bool inside = false;
    for (const std::string& c : calls.Calls()) {
      if (c.rfind("BeginTransform(\"ETR\"", 0) == 0) ++begin, inside = true;
      if (c == "EndTransform(\"ETR\")") ++end, inside = false;
      if (inside && c.rfind("ShowGlyphs", 0) == 0) ++glyphs_between;
    }
    EXPECT_EQ(begin, angle != 0 ? 1u : 0u) << int(angle);
    EXPECT_EQ(end, begin) << int(angle);
    if (angle != 0 && flow_test::Count(calls.Calls(), "ShowGlyphs(") > 0) EXPECT_GT(glyphs_between, 0u);
  }
}

// The tabs of a placed line are its flexible spaces, placed at their
// pieces: with formatting marks shown each draws its arrow (a closed
// outline), centred in its width. The line is the paragraph's last, so it
// has no line-break mark.
TEST(LineBuildingPaginationTest, TabsOfAPlacedLineDrawTheirArrowsWhenMarksAreShown) {
  for (const bool marks : {false, true}) {
    FlowDoc t;
    t.doc.GetPaginationOptions().SetShowFormattingMarks(marks);
    SimpleParagraph* p = Paragraph(t.Body(), "a\tb\tc");
    PageContentBuffer out;
    const std::vector<PlacedLine> lines = PlaceAlone(t, p, kBodyWidth, &out);
    ASSERT_EQ(lines.size(), 1u);
    const BuiltLine& line = lines[0].line;
    std::vector<LinePiece> tabs;
    for (const LinePiece& piece : line.pieces)
      if (piece.kind == LinePiece::kTab) tabs.push_back(piece);
    ASSERT_EQ(tabs.size(), 2u) << marks;
    ExpandingRecorder calls;
    out.Replay(calls);
    EXPECT_EQ(flow_test::Count(calls.Calls(), "ClosePath"), marks ? 2u : 0u) << marks;
    // The recorded arrows sit at their tabs: each recording is placed at the
    // tab's start across the page.
    std::vector<Int32> at;
    for (const auto& op : out.Ops())
      if (op.kind == PageContentBuffer::kRecordedContent) at.push_back(op.x);
    const Int32 origin = lines[0].x - line.start;
    if (marks) {
      // The two arrows and the section's break mark.
      ASSERT_EQ(at.size(), 3u);
      EXPECT_EQ(at[0], origin + tabs[0].x);
      EXPECT_EQ(at[1], origin + tabs[1].x);
    } else {
      EXPECT_EQ(at.size(), 0u) << "nothing recorded";
    }
  }
}

// A tab's arrow is sized by its paragraph's style, whatever the size of
// the text around it.
TEST(LineBuildingPaginationTest, ATabsArrowTakesItsSizeFromTheParagraph) {
  FlowDoc t;
  t.doc.GetPaginationOptions().SetShowFormattingMarks(true);
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle paragraph_style = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(paragraph_style.index)->SetFontSize(20);
  const StyleHandle small = styles.CreateTextStyle();
  styles.GetTextStyle(small.index)->SetFontSize(8);
  SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  p->ParagraphStyleLink() = paragraph_style;
  const std::string text = "a\tb";
  AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), small, kInsertAtPosition, PositionRef(-1));
  PageContentBuffer out;
  const std::vector<PlacedLine> lines = PlaceAlone(t, p, kBodyWidth, &out);
  ASSERT_EQ(lines.size(), 1u);
  ExpandingRecorder calls;
  out.Replay(calls);
  // The arrow's shaft is 11 mark units long.
  auto shaft = [](double size) { return "LineRelative(" + std::to_string(MarkLength(size, 11)) + ",0)"; };
  EXPECT_EQ(flow_test::Count(calls.Calls(), shaft(20)), 1u);
  EXPECT_EQ(flow_test::Count(calls.Calls(), shaft(8)), 0u);
}

TEST(LineBuildingPaginationTest, LinesCarryTheirUnderlinesNumbersAndBreakMarks) {
  FlowDoc t;
  LineNumbering& numbering = t.Body()->GetOrCreateLineNumbering();
  numbering.SetFormat(StringRef("{{#}}"));
  numbering.m_value_181 = 2;
  numbering.m_indent = 360;
  // The numbers' own style, edited through the record's style key.
  auto* number_style = dynamic_cast<iTextStyle*>(numbering.GetPropertySet(Key::Style, 0));
  ASSERT_NE(number_style, nullptr);
  number_style->SetFontSize(7);
  t.doc.GetPaginationOptions().SetShowFormattingMarks(true);
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle underlined = styles.CreateTextStyle();
  styles.GetTextStyle(underlined.index)->SetUnderlineStyle(2).SetFontSize(12);
  SimpleParagraph* p = Paragraph(t.Body(), "plain ");
  const std::string text = "underlined words";
  AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), underlined, kInsertAtPosition,
             PositionRef(-1));
  const std::string rest = "\nsecond\nthird\f";
  const StringRef rest_ref(rest.data(), static_cast<UInt32>(rest.size()));
  p->AppendDefaultStyledRun(&rest_ref);
  const std::vector<PlacedLine> lines = PlaceAlone(t, p);
  ASSERT_EQ(lines.size(), 3u);
  // The first line underlines its second run only, up to its last letter.
  ASSERT_TRUE(lines[0].overlay);
  ExpandingRecorder first;
  first.AddElements(lines[0].overlay->View());
  EXPECT_EQ(flow_test::Count(first.Calls(), "LineRelative("), 1u);
  // The underline starts where the first piece of the underlined run does.
  Int32 plain = -1;
  for (const LinePiece& piece : lines[0].line.pieces)
    if (piece.item == 1 && plain < 0) plain = piece.x;
  Int32 stroke_x = 0, stroke_len = 0;
  for (const std::string& c : first.Calls()) {
    Int32 a = 0, b = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2 && b > 0 && stroke_x == 0) stroke_x = a;
    if (std::sscanf(c.c_str(), "LineRelative(%d,%d)", &a, &b) == 2) stroke_len = a;
  }
  EXPECT_EQ(stroke_x, plain);
  EXPECT_EQ(stroke_len, lines[0].line.used - plain);
  // Every second line is numbered, 360 units before its start.
  EXPECT_TRUE(lines[0].labels.empty());
  ASSERT_EQ(lines[1].labels.size(), 1u);
  EXPECT_EQ(lines[1].labels[0].text, "2");
  EXPECT_LT(lines[1].labels[0].x, -360);
  ASSERT_NE(lines[1].labels[0].style, nullptr);
  EXPECT_EQ(lines[1].labels[0].style, numbering.GetStyle());
  EXPECT_EQ(lines[1].labels[0].style->GetFontSize(), 7);
  // The page break shows its mark after the last line's text; the
  // section's break mark follows it (the paragraph ends its section).
  ASSERT_EQ(lines[2].labels.size(), 2u);
  EXPECT_EQ(lines[2].labels[0].text, PageBreakLabel());
  EXPECT_GT(lines[2].labels[0].x, lines[2].line.used);
  EXPECT_EQ(lines[2].labels[1].text, SectionBreakLabel(1));
  EXPECT_GT(lines[2].labels[1].x, lines[2].labels[0].x);
  ASSERT_TRUE(lines[2].overlay);
}

// The document option that keeps trailing spaces underlined reaches the
// lines: the underline of a wrapped line then runs on under its last space.
TEST(LineBuildingPaginationTest, TheTrailingSpaceOptionKeepsTheUnderlineUnderTheLastSpace) {
  std::vector<Int32> lengths;
  Int32 trailing = 0;
  for (const bool keep : {false, true}) {
    FlowDoc t;
    t.doc.GetPaginationOptions().SetLineBuilderSwitchA(keep);
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle underlined = styles.CreateTextStyle();
    styles.GetTextStyle(underlined.index)->SetUnderlineStyle(2).SetFontSize(12);
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    const std::string text = "underlined words that wrap";
    AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), underlined, kInsertAtPosition,
               PositionRef(-1));
    const std::vector<PlacedLine> lines = PlaceAlone(t, p, 3000);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_TRUE(lines[0].overlay);
    ASSERT_FALSE(lines[0].line.pieces.empty());
    trailing = lines[0].line.pieces.back().trailing_space;
    ExpandingRecorder calls;
    calls.AddElements(lines[0].overlay->View());
    Int32 total = 0;
    for (const std::string& c : calls.Calls()) {
      Int32 a = 0, b = 0;
      if (std::sscanf(c.c_str(), "LineRelative(%d,%d)", &a, &b) == 2) total += a;
    }
    lengths.push_back(total);
  }
  ASSERT_GT(trailing, 0);
  EXPECT_EQ(lengths[1] - lengths[0], trailing);
}

TEST(LineBuildingPaginationTest, BreaksInsideTextEndTheirArea) {
  FlowDoc t;
  Paragraph(t.Body(), "first line\fsecond page\nthird line");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*pagination), 2);
  const auto recorded = Pages(h);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(Boxes(recorded[0], 8).size(), 1u);
  EXPECT_EQ(Boxes(recorded[1], 8).size(), 2u);
  EXPECT_EQ(Boxes(recorded[1], 8)[0].y, kTop);
  // The line the page break ends carries the break's marker before its
  // line end; no other line does.
  std::vector<std::string> marks;
  for (const auto& page : recorded)
    for (const std::string& c : page)
      if (c == "OnTextSignal(\"{{PageBreak}}\")") marks.push_back("page break");
      else if (c == "OnTextSignal(\"{{NextLine}}\")") marks.push_back("line");
  EXPECT_EQ(marks, (std::vector<std::string>{"page break", "line", "line", "line"}));
}

// A page break that ends the document is followed by one empty line on a
// page of its own (as an editor shows the paragraph mark after it); a
// break with anything after it, in its paragraph or in a later one, is not.
TEST(LineBuildingPaginationTest, APageBreakThatEndsTheDocumentLeavesAnEmptyLineOnTheNextPage) {
  struct Case {
    const char* name;
    std::vector<std::string> paragraphs;
    int pages;
    size_t lines_on_last_page;
  };
  const Case cases[] = {
      {"break at the end", {"first line\f"}, 2, 1},
      {"break then text", {"first line\fsecond page"}, 2, 1},
      {"break then a paragraph", {"first line\f", "next paragraph"}, 2, 1},
      {"break in an earlier paragraph", {"one\f", "two"}, 2, 1},
      {"two breaks at the end", {"one\f\f"}, 3, 1},
      {"no break", {"one"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    for (const std::string& text : c.paragraphs) Paragraph(t.Body(), text);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), c.pages);
    const auto recorded = Pages(h);
    ASSERT_EQ(recorded.size(), static_cast<size_t>(c.pages));
    EXPECT_EQ(Boxes(recorded.back(), 8).size(), c.lines_on_last_page);
    EXPECT_EQ(Boxes(recorded.back(), 8)[0].y, kTop);
  }
}

// A column break alone on a paragraph's last line leaves a line in the
// next column; one after text in its paragraph does not.
TEST(LineBuildingPaginationTest, AColumnBreakOnAnEmptyLastLineLeavesALineInTheNextColumn) {
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone);
    FlowDoc t;
    DocumentSection* columns = t.Body();
    columns->AddPercentageColumn(false, 1, 20);
    columns->AddPercentageColumn(false, 1, 0);
    Paragraph(columns, "first");
    Paragraph(columns, alone ? "\r" : "text\r");
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    const auto lines = Boxes(Pages(h)[0], 8);
    ASSERT_FALSE(lines.empty());
    size_t in_second = 0;
    for (const auto& r : lines)
      if (r.x > kLeft + kBodyWidth / 2) ++in_second;
    EXPECT_EQ(in_second, alone ? 1u : 0u);
  }
}

// A paragraph's last line marks its end; with formatting marks shown a
// pilcrow follows the line's content (precedes it right to left) and the
// line measures what it measures without it.
TEST(LineBuildingPaginationTest, AParagraphsEndIsMarkedAndItsPilcrowTakesNoRoom) {
  struct Case {
    const char* text;
    bool rtl;
  };
  for (const Case& c : {Case{"one two three four five six seven eight nine ten eleven twelve", false},
                        Case{"one two", true}, Case{"", false}}) {
    std::vector<PlacedLine> seen[2];
    for (const bool shown : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (shown ? " shown" : ""));
      FlowDoc t;
      t.doc.GetPaginationOptions().SetShowFormattingMarks(shown);
      // An empty paragraph has its mark alone; the paragraph after it
      // keeps the section's end off the one tested.
      SimpleParagraph* p = *c.text != 0 ? Paragraph(t.Body(), c.text)
                                        : AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
      Paragraph(t.Body(), "after");
      if (c.rtl) t.doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index)->SetDisplayRtl(true);
      PageContentBuffer out;
      seen[shown] = PlaceAlone(t, p, 4000, &out);
      ASSERT_FALSE(seen[shown].empty());
      test::RecordingContentHandler calls;
      out.Replay(calls);
      EXPECT_EQ(flow_test::Count(calls.Calls(), "OnTextSignal(\"{{ParagraphMark}}\")"), 1u);
      for (size_t i = 0; i + 1 < seen[shown].size(); ++i) EXPECT_TRUE(seen[shown][i].labels.empty()) << i;
      const PlacedLine& last = seen[shown].back();
      if (!shown) {
        EXPECT_TRUE(last.labels.empty());
        continue;
      }
      ASSERT_EQ(last.labels.size(), 1u);
      EXPECT_EQ(last.labels[0].text, "\xC2\xB6");
      const Int32 content_start = last.line.start + last.line.shift;
      if (c.rtl) EXPECT_LT(last.labels[0].x, content_start);
      else EXPECT_EQ(last.labels[0].x, content_start + last.line.used);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); ++i) {
      EXPECT_EQ(seen[0][i].line.used, seen[1][i].line.used) << i;
      EXPECT_EQ(seen[0][i].height, seen[1][i].height) << i;
    }
  }
}

// The last line of a section's last paragraph says that the section ends
// ("{{ParagraphMark}}"); with formatting marks shown it also draws the
// section's break mark over the line's free extent. A page break's mark is
// at least 144 pt wide.
TEST(LineBuildingPaginationTest, SectionAndPageBreakMarks) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    FlowDoc t;
    t.doc.GetPaginationOptions().SetShowFormattingMarks(shown);
    t.Body()->SetPageBreakType(4);
    Paragraph(t.Body(), "first");
    SimpleParagraph* last = Paragraph(t.Body(), "last");
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    // One for each paragraph's end, the last one the section's.
    EXPECT_EQ(flow_test::Count(h.Calls(), "OnTextSignal(\"{{ParagraphMark}}\")"), 2u);
    const std::vector<PlacedLine> lines = PlaceAlone(t, last);
    ASSERT_EQ(lines.size(), 1u);
    if (!shown) {
      EXPECT_TRUE(lines[0].labels.empty());
      continue;
    }
    ASSERT_EQ(lines[0].labels.size(), 1u);
    EXPECT_EQ(lines[0].labels[0].text, SectionBreakLabel(4));
    EXPECT_GT(lines[0].labels[0].x, lines[0].line.used);
  }
  FlowDoc t;
  t.doc.GetPaginationOptions().SetShowFormattingMarks(true);
  SimpleParagraph* p = Paragraph(t.Body(), "a\fb");
  const std::vector<PlacedLine> lines = PlaceAlone(t, p);
  ASSERT_GE(lines.size(), 1u);
  ASSERT_EQ(lines[0].labels.size(), 1u);
  // The label sits in the middle of a mark 144 pt wide.
  const Int32 side = lines[0].labels[0].x - (lines[0].line.start + lines[0].line.shift + lines[0].line.used);
  EXPECT_GT(side, 40 * 40) << "a narrow label leaves long rules on a 144 pt mark";
}

TEST(LineBuildingPaginationTest, BoxesBesideTextArePiecesOfItsLines) {
  FlowDoc t;
  SimpleParagraph* p = Paragraph(t.Body(), "before ");
  FlowDoc::Box(p, 100, 50);
  const std::string after = " after";
  const StringRef ref(after.data(), static_cast<UInt32>(after.size()));
  p->AppendDefaultStyledRun(&ref);
  // A paragraph of a box alone stacks it.
  SimpleParagraph* alone = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  FlowDoc::Box(alone, 80, 30);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*pagination), 1);
  const auto page = Pages(h)[0];
  const auto lines = Boxes(page, 8);
  const auto boxes = Boxes(page, 1);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(boxes.size(), 2u);
  // The box stands on the line's baseline after "before ", and the line is
  // as tall as it and the text's descent.
  EXPECT_EQ(boxes[0].w, 4000);
  EXPECT_EQ(boxes[0].h, 2000);
  EXPECT_GT(boxes[0].x, lines[0].x);
  EXPECT_GE(boxes[0].y, lines[0].y);
  EXPECT_GT(lines[0].h, boxes[0].h);
  EXPECT_LT(boxes[0].y + boxes[0].h, lines[0].y + lines[0].h);
  // The words after it follow on the same line.
  EXPECT_GT(lines[0].w, boxes[0].x - lines[0].x + boxes[0].w);
  EXPECT_GE(boxes[1].y, lines[0].y + lines[0].h);
  EXPECT_EQ(boxes[1].h, 1200);
}

TEST(LineBuildingPaginationTest, AFlowBoxBreaksItsTextAtTheBoxWidth) {
  FlowDoc t;
  Paragraph(t.Body(), Words(40));
  test::RecordingContentHandler h;
  EXPECT_EQ(LayoutFlowBox(t.doc, h, 200, 400), 16000);
  const auto lines = Boxes(h.Calls(), 8);
  ASSERT_GT(lines.size(), 3u);
  for (const auto& r : lines) {
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, 8000);
    EXPECT_LE(r.y + r.h, 16000);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(LineBuildingPaginationTest, SpaceAfterAParagraphFollowsItsStyle) {
  // The gap below a paragraph of 11 pt type: automatic (one font size),
  // in hundredths of a line, in percent of the size, or in points.
  struct Case {
    const char* name;
    void (*set)(iParagraphStyle&);
    Int32 gap;  // 1/40 pt
  } cases[] = {
      {"none", [](iParagraphStyle&) {}, 0},
      {"automatic", [](iParagraphStyle& s) { s.SetSpaceAfterAuto(true); }, 440},
      {"two lines", [](iParagraphStyle& s) { s.SetSpaceAfterLines(200); }, 880},
      {"fifty percent", [](iParagraphStyle& s) { s.SetSpaceAfterPercent(50); }, 26},
      {"three points", [](iParagraphStyle& s) { s.SetSpaceAfter(3); }, 120},
      {"negative", [](iParagraphStyle& s) { s.SetSpaceAfter(-3); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle spaced = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(spaced.index)->SetFontSize(11);
    c.set(*styles.GetParagraphStyle(spaced.index));
    Paragraph(t.Body(), "one")->ParagraphStyleLink() = spaced;
    Paragraph(t.Body(), "two")->ParagraphStyleLink() = spaced;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), 1);
    const auto lines = Boxes(Pages(h)[0], 8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].y - (lines[0].y + lines[0].h), c.gap);
  }
}

// The space after a paragraph and the space before the next meet the same
// way whether the next paragraph opens a continuous section on the page or
// follows in the same section.
TEST(LineBuildingPaginationTest, SpacingAcrossAContinuousSectionMeetsAsInOneSection) {
  auto gap = [](bool across) {
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle after = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(after.index)->SetFontSize(11);
    styles.GetParagraphStyle(after.index)->SetSpaceAfter(20);
    const StyleHandle before = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(before.index)->SetFontSize(11);
    styles.GetParagraphStyle(before.index)->SetSpaceBefore(30);
    Paragraph(t.Body(), "one")->ParagraphStyleLink() = after;
    DocumentSection* holder = t.Body();
    if (across) {
      holder = t.doc.AddSection();
      holder->SetPageBreakType(4);
    }
    Paragraph(holder, "two")->ParagraphStyleLink() = before;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), 1);
    const auto lines = Boxes(Pages(h)[0], 8);
    EXPECT_EQ(lines.size(), 2u);
    return lines.size() == 2 ? lines[1].y - (lines[0].y + lines[0].h) : -1;
  };
  const Int32 within = gap(false);
  EXPECT_GT(within, 0);
  EXPECT_EQ(gap(true), within);
}

TEST(LineBuildingPaginationTest, AFramedParagraphThatPlacesNothingDrawsNothing) {
  // No room and no forcing: no line, and no frame either, so that the page
  // can tell it made no progress. With room, the frame's two halves
  // enclose the line.
  for (Int32 height : {0, kBodyHeight}) {
    SCOPED_TRACE(height);
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle framed = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(framed.index)->GetBordersForEdit().SetAllThickness(40).SetBackground(0xFFC0C0C0u);
    SimpleParagraph* p = Paragraph(t.Body(), "one");
    p->ParagraphStyleLink() = framed;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
    ASSERT_NE(laid, nullptr);
    PageContentBuffer out;
    PlacementRecord record;
    record.x = kLeft;
    record.y = kTop;
    record.width = kBodyWidth;
    record.height = height;
    record.out = &out;
    const Reported status = PlaceDirect(*laid, record);
    if (height == 0) {
      EXPECT_EQ(status, Reported::kNothing);
      EXPECT_TRUE(out.Ops().empty());
      continue;
    }
    EXPECT_EQ(status, Reported::kWhole);
    // The paragraph's structure marker encloses the frame.
    const std::vector<PageContentBuffer::Op>& ops = out.Ops();
    ASSERT_GE(ops.size(), 5u);
    const std::string marker = "<<P::" + std::to_string(p->ParagraphId()) + ">>";
    EXPECT_EQ(ops.front().kind, PageContentBuffer::kBeginStructure);
    EXPECT_EQ(ops.front().text, marker);
    EXPECT_EQ(ops.back().kind, PageContentBuffer::kEndStructure);
    EXPECT_EQ(ops.back().text, marker);
    EXPECT_EQ(ops[1].kind, PageContentBuffer::kRecordedContent);
    EXPECT_EQ(ops[ops.size() - 2].kind, PageContentBuffer::kRecordedContent);
    EXPECT_EQ(ops[1].x, kLeft);
    // The text stands below the top border's outer half (a 1 pt line
    // centred on the frame's edge).
    EXPECT_EQ(ops[1].y, kTop + 20);
  }
}

TEST(LineBuildingPaginationTest, AnEmptyParagraphKeepsItsLine) {
  FlowDoc t;
  Paragraph(t.Body(), "one");
  AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  Paragraph(t.Body(), "three");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*pagination), 1);
  const auto lines = Boxes(Pages(h)[0], 8);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].h, lines[0].h);
  EXPECT_EQ(lines[2].w, 5 * 220) << "the last paragraph is placed once";
  EXPECT_EQ(lines[2].y, lines[1].y + lines[1].h);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(LineBuildingPaginationTest, LinesGoAroundAFloat) {
  FlowDoc t;
  // A 100 pt wide, 60 pt high float at the right edge, then text.
  FlowDoc::Float(t.Body(), 100, 60);
  Paragraph(t.Body(), Words(400));
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto page = Pages(h)[0];
  const auto floats = Boxes(page, 2);
  ASSERT_EQ(floats.size(), 1u);
  const auto& f = floats[0];
  const auto lines = Boxes(page, 8);
  ASSERT_GT(lines.size(), 6u);
  bool beside = false, below = false;
  for (const auto& r : lines) {
    const bool overlaps_band = r.y < f.y + f.h && r.y + r.h > f.y;
    if (overlaps_band) {
      beside = true;
      EXPECT_TRUE(r.x + r.w <= f.x || r.x >= f.x + f.w) << "a line beside the float keeps clear of it";
    } else if (r.y >= f.y + f.h) {
      if (r.w > kBodyWidth - f.w) below = true;
    }
  }
  EXPECT_TRUE(beside);
  EXPECT_TRUE(below) << "lines below the float take the full width again";
}

// A paragraph that ignores floats runs its lines across them at the full
// width; the next paragraph wraps around the float as usual.
TEST(LineBuildingPaginationTest, AParagraphThatIgnoresFloatsRunsAcrossThem) {
  FlowDoc t;
  FlowDoc::Float(t.Body(), 100, 200);
  Paragraph(t.Body(), Words(40))->SetIgnoresFloats(true);
  Paragraph(t.Body(), Words(400));
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto page = Pages(h)[0];
  const auto floats = Boxes(page, 2);
  ASSERT_EQ(floats.size(), 1u);
  const auto& f = floats[0];
  const auto lines = Boxes(page, 8);
  ASSERT_GT(lines.size(), 8u);
  int across = 0, beside = 0;
  for (const auto& r : lines) {
    if (!(r.y < f.y + f.h && r.y + r.h > f.y)) continue;
    if (r.x + r.w > f.x) ++across;
    else ++beside;
  }
  EXPECT_GE(across, 2) << "the first paragraph's lines run over the float";
  EXPECT_GE(beside, 2) << "the second paragraph's lines keep clear of it";
  EXPECT_EQ(lines[0].x, kLeft);
  EXPECT_GT(lines[0].w, kBodyWidth - f.w);
}

// A paragraph whose line ends are manual keeps its text on one line past
// the column's edge; an automatic one wraps it.
TEST(LineBuildingPaginationTest, ManualLineEndsKeepTheTextOnItsLine) {
  for (Int32 rule : {1, 2}) {
    SCOPED_TRACE(rule);
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle style = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(style.index)->SetLineBreakingRule(rule);
    Paragraph(t.Body(), Words(60))->ParagraphStyleLink() = style;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), 1);
    const auto lines = Boxes(Pages(h)[0], 8);
    if (rule == 2) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_GT(lines[0].w, kBodyWidth);
    } else {
      EXPECT_GT(lines.size(), 2u);
    }
  }
}

// The space between paragraphs and at the top of a page, by document mode:
// modes 1 and 2 merge a space after with the next space before (the larger
// counts), the other modes add them; mode 1 drops the space before at the
// top of a page from the second page on (below level 15 only for a
// paragraph that does not keep it), mode 3 for the first paragraph of the
// flow; a paragraph that forces its space before keeps it.
TEST(LineBuildingPaginationTest, TheSpaceBeforeAParagraphFollowsTheDocumentMode) {
  struct Case {
    const char* name;
    int mode;
    double level;
    bool switch_b;
    // What stands before the paragraph: 0 nothing, 1 a paragraph with
    // `after` points of space after, 2 a box that fills the first page,
    // 3 a short box, the paragraph breaking before itself.
    int before_it;
    double after;
    double space;  // the paragraph's space before, points
    bool automatic;
    bool forces;
    Int32 expected;  // from the end of what stands before on its page, or the page top
    Int32 border = 0;            // the paragraph's top border line, units
    bool after_automatic = false;  // the paragraph before it spaces automatically after
  };
  const Case cases[] = {
      {"mode 2 merges: after 12, before 6", 2, 15, false, 1, 12, 6, false, false, 480},
      {"mode 2 merges: after 6, before 12", 2, 15, false, 1, 6, 12, false, false, 480},
      {"mode 1 merges", 1, 15, false, 1, 12, 6, false, false, 480},
      {"mode 1 with the switch adds", 1, 15, true, 1, 12, 6, false, false, 720},
      {"no mode adds", 0, 15, false, 1, 12, 6, false, false, 720},
      {"mode 3 adds", 3, 15, false, 1, 12, 6, false, false, 720},
      {"mode 2, automatic before after a paragraph", 2, 15, false, 1, 12, 0, true, false, 560},
      {"no mode, automatic before with nothing before it", 0, 15, false, 0, 0, 0, true, false, 0},
      {"no mode keeps it at the first page's top", 0, 15, false, 0, 0, 10, false, false, 400},
      {"mode 1 keeps it on the first page", 1, 15, false, 0, 0, 10, false, false, 400},
      {"mode 3 drops it for the flow's first paragraph", 3, 15, false, 0, 0, 10, false, false, 0},
      {"mode 3, forced", 3, 15, false, 0, 0, 10, false, true, 400},
      {"mode 1 drops it on page 2", 1, 15, false, 2, 0, 10, false, false, 0},
      {"mode 1 keeps it on page 2 when forced", 1, 15, false, 2, 0, 10, false, true, 400},
      {"mode 1 below level 15 drops it on page 2", 1, 14, false, 2, 0, 10, false, false, 0},
      {"mode 1 below level 15 keeps it after its own break", 1, 14, false, 3, 0, 10, false, false, 400},
      {"mode 1 at level 15 drops it after its own break", 1, 15, false, 3, 0, 10, false, false, 0},
      {"mode 2 keeps it on page 2", 2, 15, false, 2, 0, 10, false, false, 400},
      {"no mode keeps it on page 2", 0, 15, false, 2, 0, 10, false, false, 400},
      // Half a 1 pt top border line stands above the text; in mode 2 a
      // bordered paragraph takes the larger space after for its own.
      {"no mode, border", 0, 15, false, 1, 12, 6, false, false, 20 + 720, 40},
      {"mode 2, border", 2, 15, false, 1, 12, 6, false, false, 20 + 480, 40},
      {"mode 2, border, larger before", 2, 15, false, 1, 6, 12, false, false, 20 + 480, 40},
      // An automatic space after is the height of the style's line box,
      // given by the paragraph that follows.
      {"no mode, automatic after", 0, 15, false, 1, 0, 6, false, false, -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    if (c.mode == 2) t.doc.BeginModeTwo();
    if (c.mode == 3) t.doc.BeginModeThree();
    t.doc.SetOptionsFloat(c.level);
    t.doc.GetPaginationOptions().SetLineBuilderSwitchB(c.switch_b);
    iStyleManager& styles = *t.doc.GetStyleManager();
    if (c.before_it == 1) {
      const StyleHandle first = styles.CreateParagraphStyle();
      styles.GetParagraphStyle(first.index)->SetSpaceAfter(c.after).SetSpaceAfterAuto(c.after_automatic);
      Paragraph(t.Body(), "first")->ParagraphStyleLink() = first;
    } else if (c.before_it == 2) {
      FlowDoc::Box(t.Body(), 0, kBodyHeight / 40.0);
    } else if (c.before_it == 3) {
      FlowDoc::Box(t.Body(), 0, 100);
    }
    const StyleHandle spaced = styles.CreateParagraphStyle();
    iParagraphStyle* style = styles.GetParagraphStyle(spaced.index);
    style->SetSpaceBefore(c.space);
    style->SetSpaceBeforeAuto(c.automatic);
    if (c.before_it == 3) style->SetPageBreakBefore(true);
    if (c.border != 0) style->GetBordersForEdit().GetSide(1).SetThickness(c.border);
    SimpleParagraph* p = Paragraph(t.Body(), "second");
    p->ParagraphStyleLink() = spaced;
    p->SetForcesSpaceBefore(c.forces);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = Pages(h);
    const bool next_page = c.before_it >= 2;
    ASSERT_EQ(pages.size(), next_page ? 2u : 1u);
    const auto lines = Boxes(pages.back(), 8);
    ASSERT_EQ(lines.size(), c.before_it == 1 ? 2u : 1u);
    const Int32 start = c.before_it == 1 ? lines[0].y + lines[0].h : kTop;
    EXPECT_EQ(lines.back().y - start, c.expected >= 0 ? c.expected : 240 + lines[0].h);
  }
}

// In mode 1 from level 15 on, a paragraph whose first line holds one item
// and ends in a page break takes no space before.
// An empty last paragraph takes a line for its mark, except in older mode-1
// documents after an element that is no paragraph: behind a box that fills
// the page it then asks for no second page.
TEST(LineBuildingPaginationTest, AnEmptyLastParagraphAfterABoxGoesWithoutItsMarkInOldModeOne) {
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    bool last;
    bool after_paragraph;
    std::size_t pages;
  };
  const Case cases[] = {
      {"no mode", 0, 14, true, false, 2},
      {"mode 1, level 14", 1, 14, true, false, 1},
      {"mode 1, level 15", 1, 15, true, false, 2},
      {"mode 1, not the last", 1, 14, false, false, 2},
      {"mode 1, after a paragraph", 1, 14, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(c.level);
    if (c.after_paragraph) {
      // A page of lines, its last one at the page's foot.
      const StyleHandle tall = t.doc.GetStyleManager()->CreateParagraphStyle();
      t.doc.GetStyleManager()->GetParagraphStyle(tall.index)->SetSpaceBefore(kBodyHeight / 40.0 - 20);
      Paragraph(t.Body(), "x")->ParagraphStyleLink() = tall;
    } else {
      FlowDoc::Box(t.Body(), 0, kBodyHeight / 40.0);
    }
    AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    if (!c.last) AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    EXPECT_EQ(Pages(h).size(), c.pages);
  }
}

TEST(LineBuildingPaginationTest, AFirstLineEndedByAPageBreakTakesNoSpaceBeforeInModeOne) {
  struct Case {
    const char* name;
    double level;
    bool page_break;
    Int32 expected;
  };
  const Case cases[] = {
      {"level 15, page break", 15, true, 0},
      {"level 14, page break", 14, true, 400},
      {"level 15, no page break", 15, false, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(c.level);
    Paragraph(t.Body(), "first");
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle spaced = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(spaced.index)->SetSpaceBefore(10);
    SimpleParagraph* p = Paragraph(t.Body(), "x");
    p->ParagraphStyleLink() = spaced;
    if (c.page_break) {
      p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
      const std::string rest = "y";
      const StringRef ref(rest.data(), static_cast<UInt32>(rest.size()));
      p->AppendDefaultStyledRun(&ref);
    }
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto lines = Boxes(Pages(h)[0], 8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].y - (lines[0].y + lines[0].h), c.expected);
  }
}

// A space before given in lines is measured by the largest font size on
// the paragraph's first line.
TEST(LineBuildingPaginationTest, ASpaceBeforeInLinesFollowsTheFirstLinesLargestFont) {
  for (const double size : {12.0, 24.0}) {
    SCOPED_TRACE(size);
    FlowDoc t;
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle spaced = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(spaced.index)->SetSpaceBeforeLines(50).SetFontSize(12);
    const StyleHandle text = styles.CreateTextStyle();
    styles.GetTextStyle(text.index)->SetFontSize(size);
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    p->ParagraphStyleLink() = spaced;
    const std::string words = "words";
    AddTextRun(*p, StringRef(words.data(), static_cast<UInt32>(words.size())), text, kInsertAtPosition,
               PositionRef(-1));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto lines = Boxes(Pages(h)[0], 8);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].y - kTop, static_cast<Int32>(size * 40) / 2);
  }
}

// A paragraph in a table cell keeps its space before at the top of a later
// page in mode 1, and its last line moves on when the space after it does
// not fit in the cell's room.
TEST(LineBuildingPaginationTest, ParagraphsInTableCellsKeepTheirSpaces) {
  struct Layout {
    Int32 page = 0, y = 0, h = 0;
  };
  // A box of `filler` units, then a one-cell table whose paragraph has the
  // spaces given (points).
  auto lay_out = [](Int32 filler, double before, double after) {
    FlowDoc t;
    t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(15);
    if (filler > 0) FlowDoc::Box(t.Body(), 0, filler / 40.0);
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle spaced = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(spaced.index)->SetSpaceBefore(before).SetSpaceAfter(after);
    SimpleTable* table = AddTable(*t.Body(), kInsertAtPosition, PositionRef(-1));
    SimpleTableCell* cell = table->AddRow()->AddCell();
    Paragraph(cell, "cell")->ParagraphStyleLink() = spaced;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = Pages(h);
    Layout out;
    for (size_t i = 0; i < pages.size(); ++i)
      for (const auto& r : Boxes(pages[i], 8)) out = Layout{static_cast<Int32>(i) + 1, r.y, r.h};
    return out;
  };
  // On page 2 in mode 1, the cell's paragraph still takes its space before.
  const Layout plain = lay_out(kBodyHeight, 0, 0), spaced = lay_out(kBodyHeight, 10, 0);
  EXPECT_EQ(plain.page, 2);
  EXPECT_EQ(spaced.page, 2);
  EXPECT_EQ(spaced.y - plain.y, 400);
  // With 100 units left below the line, a space after of 2 pt still fits
  // in the cell and one of 10 pt does not.
  const Layout top = lay_out(0, 0, 0);
  const Int32 filler = kBodyHeight - (top.y - kTop + top.h) - 100;
  EXPECT_EQ(lay_out(filler, 0, 2).page, 1);
  EXPECT_EQ(lay_out(filler, 0, 10).page, 2);
}

// Measured for a table column in mode 1 below level 15, the first line
// drops a positive first-line indent and keeps a hanging one.
TEST(LineBuildingPaginationTest, AMeasuredFirstLineDropsAPositiveIndentInOldModeOne) {
  struct Case {
    const char* name;
    int mode;
    double level;
    bool measuring;
    double indent;  // points
    Int32 expected;  // the first line's start from the area's left
  };
  const Case cases[] = {
      {"mode 1, level 14, measuring", 1, 14, true, 20, 400},
      {"mode 1, level 15, measuring", 1, 15, true, 20, 1200},
      {"mode 1, level 14, placing", 1, 14, false, 20, 1200},
      {"no mode, level 14, measuring", 0, 14, true, 20, 1200},
      {"mode 1, level 14, measuring, hanging", 1, 14, true, -5, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    t.doc.SetOptionsFloat(c.level);
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle indented = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(indented.index)->SetStartIndent(10).SetTextIndent(c.indent);
    SimpleParagraph* p = Paragraph(t.Body(), "one two");
    p->ParagraphStyleLink() = indented;
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
    ASSERT_NE(laid, nullptr);
    PlacementRecord record;
    record.x = kLeft;
    record.y = kTop;
    record.width = kBodyWidth;
    record.height = kBodyHeight;
    record.flags = PlacementRecord::kMayForce | (c.measuring ? PlacementRecord::kMeasuring : 0u);
    EXPECT_EQ(PlaceDirect(*laid, record), Reported::kWhole);
    ASSERT_EQ(laid->LastLines().size(), 1u);
    EXPECT_EQ(laid->LastLines()[0].x - kLeft, c.expected);
  }
}

// A right-aligned paragraph whose lines are distributed draws every line
// from the column's left edge; without the setting its last line ends at
// the right edge.
TEST(LineBuildingPaginationTest, DistributedLinesStayAtTheStartOfTheColumn) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  for (bool distributed : {false, true}) {
    SCOPED_TRACE(distributed ? "distributed" : "not distributed");
    SimpleFlowDocument doc;
    iStyleManager& styles = *doc.GetStyleManager();
    const StyleHandle right = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(right.index)->SetJustification(2);
    SimpleParagraph* p = Paragraph(doc.GetCurrentSection(), Words(60));
    p->ParagraphStyleLink() = right;
    p->SetLinesAreDistributed(distributed);
    testing_support::TempDir dir;
    const std::string pdf = dir.File("distributed.pdf");
    ASSERT_GE(testing_support::PaginateToPdf(doc, pdf), 1);
    const std::string xml = testing_support::CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>/dev/null");
    // The smallest left edge of each line's words, by the line's top.
    std::map<int, double> line_starts;
    std::size_t at = 0;
    while ((at = xml.find("<word ", at)) != std::string::npos) {
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      if (std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                      &x1, &y1) == 4) {
        const int key = static_cast<int>(y0 + 0.5);
        auto it = line_starts.find(key);
        if (it == line_starts.end() || x0 < it->second) line_starts[key] = x0;
      }
      ++at;
    }
    ASSERT_GE(line_starts.size(), 3u) << xml.substr(0, 2000);
    const double last_start = line_starts.rbegin()->second;
    if (distributed) {
      for (const auto& [top, x] : line_starts) EXPECT_NEAR(x, 72, 1.0) << "line at " << top;
    } else {
      EXPECT_GT(last_start, 150) << "the short last line is right-aligned";
    }
  }
}

// A float anchored inside a paragraph's text is a piece of its line: the
// line does not end at the anchor, the float goes where that line begins,
// and the line (and those after it) wrap beside it.
TEST(LineBuildingPaginationTest, AFloatAnchoredInTheTextGoesWhereItsLineBegins) {
  FlowDoc t;
  Paragraph(t.Body(), "before");
  SimpleParagraph* p = Paragraph(t.Body(), "alpha beta ");
  FlowDoc::Float(p, 100, 60);
  const std::string rest = Words(200);
  const StringRef ref(rest.data(), static_cast<UInt32>(rest.size()));
  p->AppendDefaultStyledRun(&ref);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto page = Pages(h)[0];
  const auto floats = Boxes(page, 2);
  const auto lines = Boxes(page, 8);
  ASSERT_EQ(floats.size(), 1u);
  ASSERT_GT(lines.size(), 6u);
  const auto& f = floats[0];
  // Line 0 is the first paragraph's; line 1 holds the anchor.
  EXPECT_EQ(f.y, lines[1].y) << "the float starts with its line";
  EXPECT_GT(lines[1].w, kBodyWidth / 2) << "the text after the anchor goes on in the same line";
  for (const auto& r : lines)
    if (r.y < f.y + f.h && r.y + r.h > f.y) EXPECT_TRUE(r.x + r.w <= f.x || r.x >= f.x + f.w);
  EXPECT_EQ(lines[0].y + lines[0].h, lines[1].y) << "the first paragraph is not beside the float";
}

// In an older (mode-1) document a float anchored after words of its line
// looks ahead: the text after it does not fit the rest of the line whole,
// so the line ends at the anchor and the float goes where the next line
// begins; text after it that fits keeps it on its line.
TEST(LineBuildingPaginationTest, InOlderDocumentsAFloatGoesWithTheTextAfterItThatDoesNotFit) {
  for (const bool long_rest : {true, false}) {
    SCOPED_TRACE(long_rest);
    FlowDoc t;
    t.doc.BeginModeOne();
    Paragraph(t.Body(), "before");
    SimpleParagraph* p = Paragraph(t.Body(), "alpha beta ");
    FlowDoc::Float(p, 100, 60);
    const std::string rest = long_rest ? Words(200) : std::string("gamma");
    const StringRef ref(rest.data(), static_cast<UInt32>(rest.size()));
    p->AppendDefaultStyledRun(&ref);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto page = Pages(h)[0];
    const auto floats = Boxes(page, 2);
    const auto lines = Boxes(page, 8);
    ASSERT_EQ(floats.size(), 1u);
    ASSERT_GT(lines.size(), long_rest ? 6u : 1u);
    const size_t anchor_line = long_rest ? 2 : 1;
    EXPECT_EQ(floats[0].y, lines[anchor_line].y) << "the float starts with the line after the anchor";
    if (long_rest) EXPECT_LT(lines[1].w, kBodyWidth / 4) << "the anchor's line ends at the anchor";
    for (const auto& r : lines)
      if (r.y < floats[0].y + floats[0].h && r.y + r.h > floats[0].y)
        EXPECT_TRUE(r.x + r.w <= floats[0].x || r.x >= floats[0].x + floats[0].w);
  }
}

// A float anchored in the text that does not fit below the content above
// it waits for the next page, and the text after its anchor goes with it:
// the anchor's line ends there, and the next page starts with the float
// and the rest of the paragraph beside it. The float is placed once.
TEST(LineBuildingPaginationTest, TheTextAfterAWaitingFloatGoesToItsPage) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 600);  // 48 pt are left below it
  SimpleParagraph* p = Paragraph(t.Body(), "alpha beta ");
  FlowDoc::Float(p, 100, 100);
  const std::string rest = Words(30);
  const StringRef ref(rest.data(), static_cast<UInt32>(rest.size()));
  p->AppendDefaultStyledRun(&ref);
  Paragraph(t.Body(), "after");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 2);
  const auto pages = Pages(h);
  EXPECT_TRUE(Boxes(pages[0], 2).empty());
  const auto first_lines = Boxes(pages[0], 8);
  ASSERT_EQ(first_lines.size(), 1u) << "only the anchor's line stays on page 1";
  EXPECT_LT(first_lines[0].w, kBodyWidth / 4) << "the line ends at the anchor";
  const auto floats = Boxes(pages[1], 2);
  ASSERT_EQ(floats.size(), 1u) << "the carried float, and not the anchor's float again";
  EXPECT_EQ(floats[0].y, kTop);
  const auto lines = Boxes(pages[1], 8);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].y, kTop) << "the rest of the paragraph opens the page beside the float";
  for (const auto& r : lines)
    if (r.y < floats[0].y + floats[0].h && r.y + r.h > floats[0].y)
      EXPECT_TRUE(r.x + r.w <= floats[0].x || r.x >= floats[0].x + floats[0].w);
}

// Older mode-1 documents on a character grid keep a paragraph's usable
// width a whole number of pitches (grid spacing plus the "Normal" size)
// when the paragraph asks for it: 2 + 12 pt gives a pitch of 560 units, so
// the 18,720-unit column is used to 18,480. A header's paragraph is on the
// grid of the header's own description, across the page's width.
TEST(LineBuildingPaginationTest, OnACharacterGridTheUsableWidthIsWholePitches) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += i ? " a" : "a";
  struct Case {
    const char* name;
    bool adjust, mode_one;
    float level;
    double grid;
    Int32 width;
    bool in_header = false;
    double header_grid = 0;  // the header's own
  };
  const Case cases[] = {
      {"adjusted", true, true, 14, 2, 18480},
      {"the paragraph does not ask", false, true, 14, 2, kBodyWidth},
      {"no grid", true, true, 14, 0, kBodyWidth},
      {"newer documents", true, true, 15, 2, kBodyWidth},
      {"other modes", true, false, 14, 2, kBodyWidth},
      {"a header on a grid of its own", true, true, 14, 0, 18480, true, 2},
      {"a header without a grid of its own", true, true, 14, 2, kBodyWidth, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    if (c.mode_one) t.doc.BeginModeOne();
    t.doc.GetPaginationOptions().SetCompatibilityLevel(c.level);
    t.doc.GetPaginationDescription()->GetDefaultDescription().SetGridCharSpace(c.grid);
    iStyleManager& styles = *t.doc.GetStyleManager();
    styles.GetParagraphStyle(styles.GetOrCreateNamedParagraphStyle(StringRef("Normal")).index)->SetFontSize(12);
    const StyleHandle own = styles.CreateParagraphStyle();
    iParagraphStyle& style = *styles.GetParagraphStyle(own.index);
    style.SetFontSize(12);
    style.SetAdjustRightIndent(c.adjust);
    DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, kOddPages);
    if (c.in_header) {
      // Its own description has a letter page without margins: the page's
      // geometry counts, its grid is its own.
      t.doc.GetPaginationDescription()->EditDescription(header).SetGridCharSpace(c.header_grid);
      FlowDoc::Box(t.Body(), 0, 10);
    }
    SimpleParagraph* p = AddParagraph(c.in_header ? *header : *t.Body(), own, kInsertAtPosition, PositionRef(-1));
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto lines = Boxes(c.in_header ? flow_test::StructureCalls(Pages(h)[0], "<<*Header:1:>>", true)
                                         : Pages(h)[0],
                             8);
    const std::vector<BuiltLine> expected = Expected(text, c.width, p->ParagraphStyle());
    ASSERT_NE(Expected(text, 18480, p->ParagraphStyle())[0].used, Expected(text, kBodyWidth, p->ParagraphStyle())[0].used);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].w, expected[0].used);
  }
}

// A paragraph beside a centred float wraps on both of its sides: a line of
// the float's band has words left and right of it, none over it.
TEST(LineBuildingPaginationTest, LinesWrapOnBothSidesOfACentredFloat) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  SimpleFlowDocument doc;
  SimpleFloatingBox* f = FlowDoc::Float(doc.GetCurrentSection(), 100, 60);
  f->SetHorizontalAlignment(2);  // centred
  Paragraph(doc.GetCurrentSection(), Words(300));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("centred.pdf");
  ASSERT_GE(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::string xml =
      testing_support::CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>/dev/null");
  // The float: 100 pt wide in the middle of the 468 pt column at 72 pt.
  const double left = 72 + (468 - 100) / 2.0, right = left + 100, top = 72, bottom = 132;
  int left_words = 0, right_words = 0, over = 0, below_full = 0;
  std::size_t at = 0;
  while ((at = xml.find("<word ", at)) != std::string::npos) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                    &y1) == 4) {
      if (y0 < bottom - 1 && y1 > top + 1) {
        if (x1 <= left + 0.5) ++left_words;
        else if (x0 >= right - 0.5) ++right_words;
        else ++over;
      } else if (y0 >= bottom && x0 > left && x1 < right) {
        ++below_full;
      }
    }
    ++at;
  }
  EXPECT_GT(left_words, 10) << xml.substr(0, 3000);
  EXPECT_GT(right_words, 10);
  EXPECT_EQ(over, 0) << "no word over the float";
  EXPECT_GT(below_full, 0) << "below the float the lines take the full width";
}

// Text in a math style is shaped and drawn in the characters of the math
// alphabets; plain text beside it stays as it is.
TEST(LineBuildingPaginationTest, MathStyledTextIsDrawnInTheMathAlphabets) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle math = styles.CreateTextStyle();
  styles.GetTextStyle(math.index)->SetFontSize(12).SetTextClass(4);  // sans-serif
  SimpleParagraph* p = Paragraph(doc.GetCurrentSection(), "plain ");
  const std::string text = "ab1";
  AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), math, kInsertAtPosition, PositionRef(-1));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("math.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::string raw = testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
  // Sans-serif a and b (U+1D5BA, U+1D5BB) and the sans-serif digit one
  // (U+1D7E3).
  EXPECT_NE(raw.find("plain \xF0\x9D\x96\xBA\xF0\x9D\x96\xBB\xF0\x9D\x9F\xA3"), std::string::npos) << raw;
}

TEST(LineBuildingPaginationTest, AFloatAsWideAsTheColumnPushesLinesBelowIt) {
  FlowDoc t;
  FlowDoc::Float(t.Body(), kBodyWidth / 40.0, 60);  // the whole column
  Paragraph(t.Body(), "some text");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto page = Pages(h)[0];
  const auto floats = Boxes(page, 2);
  const auto lines = Boxes(page, 8);
  ASSERT_EQ(floats.size(), 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GE(lines[0].y, floats[0].y + floats[0].h);
}

// Where the room beside a float is narrower than any word, the lines do
// not cut words to fill it: the text starts below the float. When the
// float leaves only such room over the whole page, the page still takes
// the text (beside the float, as far as it fits), and the layout ends.
TEST(LineBuildingPaginationTest, NoWordIsCutToFitTheNarrowRoomBesideAFloat) {
  struct Case {
    const char* name;
    double float_height;
    bool below;  // every line below the float
  };
  const Case cases[] = {{"a float 60 pt high", 60, true}, {"a float as high as the page", kBodyHeight / 40.0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FlowDoc t;
    FlowDoc::Float(t.Body(), kBodyWidth / 40.0 - 20, k.float_height);  // 20 pt left free
    Paragraph(t.Body(), Words(60));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = Pages(h);
    ASSERT_FALSE(pages.empty());
    ASSERT_LE(pages.size(), 3u);
    const auto floats = Boxes(pages[0], 2);
    ASSERT_EQ(floats.size(), 1u);
    const auto lines = Boxes(pages[0], 8);
    ASSERT_FALSE(lines.empty());
    if (k.below) {
      for (const auto& r : lines) EXPECT_GE(r.y, floats[0].y + floats[0].h) << "no line beside the float";
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(LineBuildingPaginationTest, WidowAndOrphanHintsFollowTheLines) {
  FlowDoc t;
  // Five lines of about 30 words each.
  SimpleParagraph* p = Paragraph(t.Body(), Words(60));
  iParagraphStyle* style = t.doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index);
  ASSERT_NE(style, nullptr);
  style->SetOrphanLineLimit(2);
  style->SetWidowLineLimit(2);
  style->SetKeepLinesTogether(false);
  style->SetKeepWithNext(false);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto page = Pages(h)[0];
  const size_t lines = Boxes(page, 8).size();
  ASSERT_GE(lines, 3u);
  // Lines 2 to n - 1 may break after them; the last line withdraws one and
  // offers its own end.
  EXPECT_EQ(flow_test::Count(page, "{{PotentialParaBreak}}"), lines - 1);
  EXPECT_EQ(flow_test::Count(page, "{{PopPotentialParaBreak}}"), 1u);
  style->SetKeepLinesTogether(true);
  test::RecordingContentHandler kept;
  auto again = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), kept, nullptr);
  flow_test::PaginateAll(*again);
  EXPECT_EQ(flow_test::Count(Pages(kept)[0], "{{PotentialParaBreak}}"), 1u);
}

// A measuring placement that asks for break positions (as column balancing
// does) carries the lines' break hints at the lines' feet; the collector
// replaying it finds the places after lines 2 to n - 2 and the
// paragraph's end (line n - 1's place is withdrawn by the widow limit).
TEST(LineBuildingPaginationTest, AMeasuringPlacementHandsItsBreakHintsToTheCollector) {
  FlowDoc t;
  SimpleParagraph* p = Paragraph(t.Body(), Words(45));
  iParagraphStyle* style = t.doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index);
  ASSERT_NE(style, nullptr);
  style->SetOrphanLineLimit(2);
  style->SetWidowLineLimit(2);
  style->SetKeepLinesTogether(false);
  style->SetKeepWithNext(false);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
  ASSERT_NE(laid, nullptr);
  PageContentBuffer out;
  std::vector<Int32> direct;
  PlacementRecord record;
  record.x = kLeft;
  record.y = kTop;
  record.width = 9000;
  record.height = kBodyHeight;
  record.flags = PlacementRecord::kMayForce | PlacementRecord::kTrial;
  record.breaks = &direct;
  record.out = &out;
  PlaceDirect(*laid, record);
  const std::vector<PlacedLine> lines = laid->LastLines();
  ASSERT_GE(lines.size(), 4u);
  // Nothing is drawn in a trial; only the hints are there.
  for (const auto& op : out.Ops()) EXPECT_EQ(op.kind, PageContentBuffer::kText);
  std::vector<Int32> found;
  ParaBreakPositionsCollector collector(found, 0, -kTop);
  out.Replay(collector);
  auto foot = [&](size_t i) { return lines[i].y + lines[i].height - kTop; };
  std::vector<Int32> expected;
  for (size_t i = 1; i + 2 < lines.size(); ++i) expected.push_back(foot(i));
  expected.push_back(foot(lines.size() - 1));
  EXPECT_EQ(found, expected);
  EXPECT_EQ(found.back(), record.used);
}

// A balanced two-column section of one paragraph breaks it between its
// lines: the columns hold nearly as many lines each.
TEST(LineBuildingPaginationTest, BalancedColumnsBreakAParagraphBetweenItsLines) {
  FlowDoc t;
  DocumentSection* columns = t.doc.AddSection();
  columns->AddPercentageColumn(false, 1, 20);
  columns->AddPercentageColumn(false, 1, 0);
  Paragraph(columns, Words(150));
  DocumentSection* after = t.doc.AddSection();
  after->SetPageBreakType(4);
  Paragraph(after, "after");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto pages = Pages(h);
  ASSERT_GE(pages.size(), 2u);
  const auto lines = Boxes(pages[1], 8);
  ASSERT_GE(lines.size(), 5u);
  std::map<Int32, std::vector<flow_test::Rect>> by_column;
  for (const auto& r : lines)
    if (r.y + r.h <= lines.back().y) by_column[r.x].push_back(r);
  ASSERT_EQ(by_column.size(), 2u);
  const size_t left = by_column.begin()->second.size(), right = by_column.rbegin()->second.size();
  EXPECT_LE(left > right ? left - right : right - left, 1u) << left << " and " << right;
  EXPECT_GE(left, right);
  EXPECT_EQ(by_column.rbegin()->second.front().y, by_column.begin()->second.front().y);
}

// A Hebrew word between Latin words: the Latin words still read in order
// from the written PDF.
// A right-to-left embedding opened on the first line and left open puts
// the English word of a later line after its Hebrew neighbour, whether the
// lines come in one placement or one placement each (the paragraph going
// on in the next area).
TEST(LineBuildingPaginationTest, AnOpenEmbeddingOrdersTheParagraphsLaterLines) {
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const std::string text = "ab \xE2\x80\xAB" "cdcdcdcd ef " + shalom + " gh";
  for (const Int32 limit : {0, 1}) {
    SCOPED_TRACE(limit);
    FlowDoc t;
    SimpleParagraph* p = Paragraph(t.Body(), text);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* laid = dynamic_cast<MutableParagraph*>(p->CreateMutable(nullptr, &pagination->Context()));
    ASSERT_NE(laid, nullptr);
    std::vector<PlacedLine> lines;
    for (int pass = 0; pass < 10; ++pass) {
      PageContentBuffer out;
      PlacementRecord record;
      record.x = kLeft;
      record.y = kTop;
      record.width = 2800;
      record.height = kBodyHeight;
      record.flags = PlacementRecord::kMayForce;
      record.out = &out;
      laid->SetLineLimit(limit);
      const Reported r = PlaceDirect(*laid, record);
      lines.insert(lines.end(), laid->LastLines().begin(), laid->LastLines().end());
      if (r != Reported::kContinues) break;
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text().find(shalom), std::string::npos) << "the embedding opens on the first line";
    const PlacedLine& second = lines[1];
    std::vector<std::pair<Int32, std::string>> pieces;
    for (std::size_t i = 0; i < second.line.pieces.size(); ++i)
      pieces.emplace_back(second.line.pieces[i].x, second.texts[i]);
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string visual;
    for (const auto& piece : pieces) visual += piece.second;
    const std::size_t hebrew = visual.find(shalom), ef = visual.find("ef");
    ASSERT_NE(hebrew, std::string::npos) << visual;
    ASSERT_NE(ef, std::string::npos) << visual;
    EXPECT_LT(hebrew, ef) << visual;
  }
}

TEST(LineBuildingPaginationTest, LatinWordsAroundAHebrewWordReadInOrder) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  SimpleFlowDocument doc;
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const std::string text = "alpha \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D beta gamma";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("mixed.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::string raw = testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
  // The runs of Latin letters, in reading order (the reader may glue the
  // Hebrew word to its neighbour and wrap it in direction marks).
  std::vector<std::string> latin;
  std::string w;
  for (char c : raw + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      w += c;
    } else if (!w.empty()) {
      latin.push_back(w);
      w.clear();
    }
  }
  EXPECT_EQ(latin, (std::vector<std::string>{"alpha", "beta", "gamma"})) << raw;
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

// A justified right-to-left paragraph: in the written PDF every line but
// the last reaches both edges of the column (72 pt to 540 pt), the last
// one keeps to the right edge.
TEST(LineBuildingPaginationTest, JustifiedRightToLeftLinesReachBothEdges) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  SimpleFlowDocument doc;
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const char* words[] = {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
                         "\xD7\x91\xD7\x95\xD7\xA7\xD7\xA8", "\xD7\x98\xD7\x95\xD7\x91"};
  std::string text;
  for (int i = 0; i < 120; ++i) text += std::string(i ? " " : "") + words[i % 4];
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  iParagraphStyle* style = doc.GetStyleManager()->GetParagraphStyle(p->ParagraphStyleLink().index);
  ASSERT_NE(style, nullptr);
  style->SetJustification(4);
  style->SetDisplayRtl(true);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("justified.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::string xml = testing_support::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  // Each line's leftmost and rightmost word edges, by the line's top.
  std::map<int, std::pair<double, double>> lines;
  std::size_t at = 0;
  while ((at = xml.find("<word ", at)) != std::string::npos) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                    &y1) == 4) {
      auto [it, added] = lines.emplace(static_cast<int>(std::lround(y0)), std::make_pair(x0, x1));
      if (!added) it->second = {std::min(it->second.first, x0), std::max(it->second.second, x1)};
    }
    ++at;
  }
  ASSERT_GE(lines.size(), 3u) << xml.substr(0, 2000);
  std::size_t k = 0;
  for (const auto& [y, edges] : lines) {
    SCOPED_TRACE(y);
    EXPECT_NEAR(edges.second, 540, 1.5) << "the right edge";
    if (++k < lines.size()) EXPECT_NEAR(edges.first, 72, 1.5) << "the left edge";
  }
}


TEST(LineBuildingPaginationTest, AWordOfAMillionCharactersCostsEachLineOnlyWhatItHolds) {
  FlowDoc t;
  const std::string word(1000000, 'x');
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle style = styles.CreateTextStyle();
  styles.GetTextStyle(style.index)->SetFontSize(12);
  SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  AddTextRun(*p, StringRef(word.data(), static_cast<UInt32>(word.size())), style, kInsertAtPosition, PositionRef(-1));
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  const auto start = std::chrono::steady_clock::now();
  const Int32 pages = flow_test::PaginateAll(*pagination);
  // Each line used to measure the whole rest of the word: minutes here.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
  size_t lines = 0;
  for (const auto& page : Pages(h)) {
    for (const auto& r : Boxes(page, 8)) {
      EXPECT_LE(r.w, kBodyWidth);
      ++lines;
    }
  }
  // Cut where it reaches the line's end, line after line: every line
  // holds as many letters as fit its width, nothing is lost.
  std::vector<Int32> advance;
  pagination->Context().LineMeasurer().MeasureCharacters(StringRef("x"), styles.GetTextStyle(style.index), advance);
  ASSERT_EQ(advance.size(), 1u);
  ASSERT_GT(advance[0], 0);
  const size_t per_line = static_cast<size_t>(kBodyWidth / advance[0]);
  EXPECT_EQ(lines, (word.size() + per_line - 1) / per_line);
  EXPECT_GT(pages, 100);
}

TEST(LineBuildingPaginationTest, ContentTallerThanThePageStandsAloneAtAPageTop) {
  struct Case {
    const char* name;
    std::function<void(FlowDoc&)> build;
    Int32 pages;
    Int32 tall_page;  // the page whose first line or box is the tall content
    Int32 tall_height;
  };
  const Case cases[] = {
      {"a letter of 1500 points after a word",
       [](FlowDoc& t) {
         iStyleManager& styles = *t.doc.GetStyleManager();
         const StyleHandle big = styles.CreateTextStyle();
         styles.GetTextStyle(big.index)->SetFontSize(1500);
         SimpleParagraph* p = Paragraph(t.Body(), "before ");
         AddTextRun(*p, StringRef("H"), big, kInsertAtPosition, PositionRef(-1));
         Paragraph(t.Body(), "after");
       },
       3, 1, 60000},
      {"an inline box of 2000 points on the first line",
       [](FlowDoc& t) {
         SimpleParagraph* p = Paragraph(t.Body(), "before ");
         FlowDoc::Box(p, 100, 2000);
         Paragraph(t.Body(), "after");
       },
       2, 0, 80088},
      {"a box of 2000 points between paragraphs",
       [](FlowDoc& t) {
         Paragraph(t.Body(), "before");
         FlowDoc::Box(t.Body(), 100, 2000);
         Paragraph(t.Body(), "after");
       },
       3, 1, 80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    c.build(t);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*pagination), c.pages);
    const auto recorded = Pages(h);
    ASSERT_EQ(static_cast<Int32>(recorded.size()), c.pages);
    // Placed once, at the top of its page, whole; the text after it
    // starts the next page.
    std::vector<flow_test::Rect> tall = Boxes(recorded[c.tall_page], 8);
    if (tall.empty() || tall[0].h != c.tall_height) tall = Boxes(recorded[c.tall_page], 1);
    ASSERT_FALSE(tall.empty());
    EXPECT_EQ(tall[0].y, kTop);
    EXPECT_EQ(tall[0].h, c.tall_height);
    const auto last = Boxes(recorded.back(), 8);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].y, kTop);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
