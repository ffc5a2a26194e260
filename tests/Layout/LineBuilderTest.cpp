#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/Utf8.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/TextRunSpans.h"
#include "Layout/FlowDocument/impl/LineBreakRules.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/LineSignals.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/FontSupport/FontTestSupport.h"

namespace zel {
namespace Layout {
namespace {

// Every character 100 units wide, spaces 50, soft hyphens 0; lines 80 up
// and 20 down.
class FixedMeasurer : public iLineTextMeasurer {
 public:
  void MeasureCharacters(StringRef text, const iTextStyle*, std::vector<Int32>& out) override {
    out.clear();
    const char* p = text.Data();
    std::size_t at = 0;
    while (at < text.size()) {
      UInt32 c = 0;
      std::size_t n = Common::DecodeUtf8(p + at, text.size() - at, c);
      if (n == 0) n = 1;
      out.push_back(c == 0xAD ? 0 : c == ' ' ? 50 : 100);
      at += n;
    }
  }
  std::pair<Int32, Int32> LineBox(const iTextStyle*) override { return {80, 20}; }
};

InlineItem Text(const char* t) {
  InlineItem i;
  i.kind = InlineItem::kText;
  i.text = StringRef(t);
  return i;
}
InlineItem Signal(Int32 kind, const char* leader = "") {
  InlineItem i;
  i.kind = InlineItem::kSignal;
  i.signal = kind;
  i.leader = StringRef(leader);
  return i;
}

InlineItem Box(Int32 width, Int32 ascent, Int32 descent = 0) {
  InlineItem i;
  i.kind = InlineItem::kBox;
  i.box_width = width;
  i.box_ascent = ascent;
  i.box_descent = descent;
  return i;
}

struct Laid {
  std::vector<std::string> texts;
  std::vector<BuiltLine> lines;
  std::vector<std::string> tab_leaders;  // of every tab, in order (the spaces go with the builder)
};

// The text of every line (tabs as "\t", hyphens as "-").
Laid Lay(std::vector<InlineItem> items, LineBuilderSettings s) {
  FixedMeasurer m;
  LineBuilder b(std::move(items), m, std::move(s));
  Laid out;
  BuiltLine line;
  for (int guard = 0; guard < 10000 && b.NextLine(line); ++guard) {
    std::string t;
    for (const LinePiece& p : line.pieces) {
      if (p.kind == LinePiece::kTab) {
        t += "\t";
        out.tab_leaders.push_back(p.space != nullptr ? p.space->GetSettings().leader : std::string("?"));
      } else if (p.kind == LinePiece::kHyphen) t += "-";
      else if (p.kind == LinePiece::kBox) t += "[]";
      else t += b.PieceText(p).ToStdString();
    }
    out.texts.push_back(t);
    out.lines.push_back(line);
  }
  return out;
}

LineBuilderSettings Width(Int32 w) {
  LineBuilderSettings s;
  s.width = w;
  return s;
}

// Trailing spaces stay in the text of a line but take no room.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(LineBuilderTest, BreaksAtSpansAndDropsSpacesAtTheBreak) {
  struct Case {
    const char* name;
    const char* text;
    Int32 width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"greedy", "aaa bbb ccc ddd", 800, {"aaa bbb", "ccc ddd"}},
      {"a word whose space does not fit is consumed whole", "aaa bbb ccc", 650, {"aaa bbb", "ccc"}},
      {"spaces at a break are dropped", "aaa     bbb", 400, {"aaa", "bbb"}},
      {"a word wider than the line is cut on an empty line", "abcdefghij", 450, {"abcd", "efgh", "ij"}},
      {"a single glyph wider than the line is still placed", "ab", 50, {"a", "b"}},
      {"a hyphenated compound breaks after its hyphen", "well-known", 600, {"well-", "known"}},
      {"a line may break after an em dash", "ab\xE2\x80\x94" "cd", 350, {"ab\xE2\x80\x94", "cd"}},
      {"an em dash is a span of its own", "ab\xE2\x80\x94" "cd", 250, {"ab", "\xE2\x80\x94", "cd"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Laid l = Lay({Text(k.text)}, Width(k.width));
    std::vector<std::string> trimmed;
    for (const std::string& t : l.texts) trimmed.push_back(Trim(t));
    EXPECT_EQ(trimmed, k.lines);
    for (const BuiltLine& line : l.lines) EXPECT_TRUE(line.used <= k.width || line.items_placed == 1);
  }
}

TEST(LineBuilderTest, LineResultsAreExactUnits) {
  LineBuilderSettings s = Width(2000);
  s.start_indent = 100;
  s.end_indent = 300;
  s.first_line_indent = 200;
  const Laid l = Lay({Text("aaaa bbbb cccc dddd")}, s);
  ASSERT_EQ(l.texts.size(), 2u);
  // First line: starts at 100 + 200, room 2000 - 100 - 300 - 200 = 1400.
  EXPECT_EQ(l.lines[0].start, 300);
  EXPECT_EQ(l.lines[0].available, 1400);
  EXPECT_EQ(l.lines[0].used, 1300);  // "aaaa bbbb cccc", its last space dropped
  EXPECT_EQ(l.lines[1].start, 100);
  EXPECT_EQ(l.lines[1].available, 1600);
  EXPECT_EQ(l.lines[1].used, 400);
  EXPECT_TRUE(l.lines[1].last);
  EXPECT_EQ(l.lines[0].pieces[0].x, 300);
  EXPECT_EQ(l.lines[0].pieces[1].x, 750);  // after "aaaa " (450)
  EXPECT_EQ(l.lines[0].height, 100);
  EXPECT_EQ(l.lines[0].ascent, 80);
  // A hanging first line.
  s.first_line_indent = -100;
  EXPECT_EQ(Lay({Text("aaaa")}, s).lines[0].start, 0);
}

TEST(LineBuilderTest, AlignmentAndJustification) {
  struct Case {
    Int32 justification;
    bool rtl;
    Int32 shift;
  };
  // "aa bb" is 450 wide in 1451: 1001 left over.
  const Case cases[] = {{1, false, 0}, {2, false, 1001}, {3, false, 500}, {4, false, 0},
                        {1, true, 1001}, {2, true, 0}};
  for (const Case& k : cases) {
    LineBuilderSettings s = Width(1451);
    s.justification = k.justification;
    s.right_to_left = k.rtl;
    const Laid l = Lay({Text("aa bb")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].shift, k.shift) << k.justification << k.rtl;
  }
  // A line that overflows its extent (manual line ends never wrap) is
  // shifted back by what it overflows; a lone piece keeps its start.
  struct Overflow {
    const char* text;
    Int32 justification;
    Int32 shift;
  };
  // "aaa bbb" is 650 wide in 300.
  const Overflow overflows[] = {{"aaa bbb", 2, -350}, {"aaa bbb", 3, -175}, {"aaa bbb", 1, 0},
                                {"aaaaaaa", 2, 0},    {"aaaaaaa", 3, 0}};
  for (const Overflow& k : overflows) {
    LineBuilderSettings o = Width(300);
    o.line_breaking_rule = 2;
    o.justification = k.justification;
    const Laid l = Lay({Text(k.text)}, o);
    ASSERT_EQ(l.lines.size(), 1u) << k.text;
    EXPECT_EQ(l.lines[0].shift, k.shift) << k.text << " " << k.justification;
  }
  // Justified: every line but the last spreads its room over its gaps.
  LineBuilderSettings s = Width(900);
  s.justification = 4;
  const Laid l = Lay({Text("aa bb cc dd ee ff")}, s);
  ASSERT_EQ(l.lines.size(), 2u);
  // "aa bb cc" = 700 (+ a dropped space); 200 over two gaps.
  EXPECT_EQ(l.lines[0].gap_extras, (std::vector<Int32>{100, 100}));
  EXPECT_EQ(l.lines[0].pieces[0].x, 0);
  EXPECT_EQ(l.lines[0].pieces[1].x, 350);
  EXPECT_EQ(l.lines[0].pieces[2].x, 700);
  EXPECT_TRUE(l.lines[1].gap_extras.empty()) << "the last line is not justified";
}

// A line cut by floats fills its free ranges one after another, each range
// aligned on its own; a word too wide for a range goes on in the next one.
TEST(LineBuilderTest, LinesCutByFloatsFillTheirRangesInTurn) {
  struct Case {
    const char* name;
    Int32 justification;
    bool rtl;
    std::vector<LineRange> ranges;
    std::vector<std::pair<std::string, Int32>> pieces;  // text (trimmed) and x of the first line
    std::vector<UInt32> range_first;
  };
  const Case cases[] = {
      {"left", 1, false, {{0, 1000}, {1500, 1000}},
       {{"aaaa", 0}, {"bbbb", 450}, {"cccc", 1500}, {"dddd", 1950}}, {0, 2}},
      {"right: each range keeps 150 over", 2, false, {{0, 1000}, {1500, 1000}},
       {{"aaaa", 150}, {"bbbb", 600}, {"cccc", 1650}, {"dddd", 2100}}, {0, 2}},
      {"centred", 3, false, {{0, 1000}, {1500, 1000}},
       {{"aaaa", 75}, {"bbbb", 525}, {"cccc", 1575}, {"dddd", 2025}}, {0, 2}},
      {"justified per range", 4, false, {{0, 1000}, {1500, 1000}},
       {{"aaaa", 0}, {"bbbb", 600}, {"cccc", 1500}, {"dddd", 2100}}, {0, 2}},
      {"right to left: the rightmost range first", 1, true, {{0, 1000}, {1500, 1000}},
       {{"aaaa", 1650}, {"bbbb", 2100}, {"cccc", 150}, {"dddd", 600}}, {0, 2}},
      {"a word too wide for the first range", 1, false, {{0, 300}, {500, 1000}},
       {{"aaaa", 500}, {"bbbb", 950}}, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(2500);
    s.justification = k.justification;
    s.right_to_left = k.rtl;
    FixedMeasurer m;
    LineBuilder b({Text("aaaa bbbb cccc dddd eeee")}, m, s);
    b.SetNextLineRanges(k.ranges);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    std::vector<std::pair<std::string, Int32>> got;
    for (const LinePiece& p : line.pieces) got.emplace_back(Trim(b.PieceText(p).ToStdString()), p.x);
    EXPECT_EQ(got, k.pieces);
    EXPECT_EQ(line.range_first, k.range_first);
    EXPECT_EQ(line.ranges.size(), 2u);
    EXPECT_EQ(line.start, 0);
    EXPECT_EQ(line.available, k.ranges.back().start + k.ranges.back().extent);
    // The next line has the full width again.
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_TRUE(line.ranges.empty());
    EXPECT_EQ(line.start, 0);
    EXPECT_EQ(line.available, 2500);
  }
  // A line laid out again after a rewind gives the same pieces in other
  // ranges.
  FixedMeasurer m;
  LineBuilder b({Text("aaaa bbbb cccc dddd eeee")}, m, Width(2500));
  const LineBuilder::LineMark mark = b.Mark();
  BuiltLine first, again;
  b.SetNextLineRanges({{0, 1000}, {1500, 1000}});
  ASSERT_TRUE(b.NextLine(first));
  b.AbandonLine(mark);
  ASSERT_TRUE(b.NextLine(again));
  EXPECT_TRUE(again.ranges.empty());
  EXPECT_EQ(again.pieces.size(), 5u) << "the whole text fits the full line";
  EXPECT_FALSE(b.NextLine(again));
}

// Beside floats nothing is forced onto a line: when no range takes any of
// the content, the line stays empty with the height of what waits, gives
// it all back, and the next line (without floats) starts with it. Asked
// to force, the last range takes what fits, as a full line does.
TEST(LineBuilderTest, ALineBesideFloatsWhereNothingFitsStaysEmpty) {
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    bool force;
    bool empty;
    std::string first;  // the text of the line beside the floats
  };
  const Case cases[] = {
      {"a word wider than every range", {Text("aaaaaaa bb")}, false, true, ""},
      {"a box wider than every range", {Box(800, 100), Text(" bb")}, false, true, ""},
      {"leading spaces and a tag before it", {Text("  "), Signal(SignalBeginStructureTag), Text("aaaaaaa")}, false,
       true, ""},
      {"a word that fits the second range", {Text("aaaaa bb")}, false, false, "aaaaa"},
      {"asked to force: the last range takes what fits", {Text("aaaaaaa bb")}, true, false, "aaaaa"},
      {"a line end met first is a line of its own", {Signal(SignalNewLine), Text("aaaaaaa")}, false, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FixedMeasurer m;
    LineBuilder b(k.items, m, Width(2500));
    b.SetForceBesideFloats(k.force);
    b.SetNextLineRanges({{0, 300}, {1000, 500}});
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    EXPECT_EQ(line.empty_beside_floats, k.empty);
    std::string text;
    for (const LinePiece& p : line.pieces) text += p.kind == LinePiece::kBox ? "[]" : b.PieceText(p).ToStdString();
    EXPECT_EQ(Trim(text), k.first);
    if (k.empty) {
      EXPECT_EQ(b.Cursor(), InlineCursor{}) << "the content waits, all of it";
      EXPECT_TRUE(line.marks.empty()) << "signals are met again on the next line";
      EXPECT_EQ(line.height, 100);
      EXPECT_EQ(b.LinesBuilt(), 0u);
      // Below the floats the line takes the content from its start.
      ASSERT_TRUE(b.NextLine(line));
      EXPECT_FALSE(line.empty_beside_floats);
      ASSERT_FALSE(line.pieces.empty());
      EXPECT_EQ(line.pieces.front().item, 0u);
    }
  }
}

// A justified line that holds right-to-left text is laid out again in
// visual order: its pieces still fill the range, with each gap on the side
// its piece's text runs towards, and the line keeps the visual runs the
// bidirectional algorithm found.
TEST(LineBuilderTest, JustifiedRightToLeftLinesFillTheirRangeInVisualOrder) {
  const std::string alef = "\xD7\x90\xD7\x90", bet = "\xD7\x91\xD7\x91", gimel = "\xD7\x92\xD7\x92";
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
    std::vector<LineRange> ranges;
    std::vector<std::pair<std::string, Int32>> visual;  // trimmed piece text and x, left to right
  };
  const std::string hebrew = alef + " " + bet + " " + gimel + " " + alef + bet + " " + gimel;
  const Case cases[] = {
      // Three words of 200 and two spaces of 50 in 900: 100 more per gap.
      {"a right-to-left paragraph", hebrew, true, {},
       {{gimel, 0}, {"", 300}, {bet, 350}, {"", 650}, {alef, 700}}},
      {"Hebrew inside a left-to-right paragraph", "ab " + alef + " " + bet + " cd efgh", false, {},
       {{"ab", 0}, {bet, 350}, {"", 650}, {alef, 700}}},
      // The rightmost range first; the other ends the paragraph, so it is
      // aligned to the right and not justified.
      {"each range of a line cut by floats", hebrew, true, {{0, 900}, {1200, 900}},
       {{gimel, 250}, {"", 450}, {alef + bet, 500}, {gimel, 1200}, {"", 1500}, {bet, 1550}, {"", 1850}, {alef, 1900}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(k.ranges.empty() ? 900 : 2100);
    s.justification = 4;
    s.right_to_left = k.rtl;
    FixedMeasurer m;
    LineBuilder b({Text(k.text.c_str())}, m, s);
    if (!k.ranges.empty()) b.SetNextLineRanges(k.ranges);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    ASSERT_TRUE(line.bidi);
    EXPECT_FALSE(line.visual_runs.empty());
    std::vector<LinePiece> pieces = line.pieces;
    std::stable_sort(pieces.begin(), pieces.end(), [](const LinePiece& a, const LinePiece& c) { return a.x < c.x; });
    std::vector<std::pair<std::string, Int32>> got;
    for (const LinePiece& p : pieces) got.emplace_back(Trim(b.PieceText(p).ToStdString()), p.x);
    EXPECT_EQ(got, k.visual);
  }
}

// Under the place-all rule a line keeps all its content up to a line end;
// passing its extent by more than 40 units makes it a fill of "#" over the
// extent, and the rest of the paragraph is dropped.
TEST(LineBuilderTest, PlaceAllOrHashSigns) {
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    Int32 width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits", {Text("1234")}, 500, {"1234"}},
      {"no wrap inside the extent and 40 over", {Text("12 45")}, 460, {"12 45"}},
      {"too wide: a fill of the extent", {Text("12345678")}, 500, {"#####"}},
      {"words are not wrapped either", {Text("aaa bbb ccc")}, 700, {"#######"}},
      {"a line end first, then the fill drops the rest",
       {Text("aa"), Signal(SignalNewLine), Text("bbbbbbbb"), Signal(SignalNewLine), Text("cc")}, 300,
       {"aa", "###"}},
      {"narrower than one sign", {Text("12")}, 50, {""}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(k.width);
    s.line_breaking_rule = 4;
    const Laid l = Lay(k.items, s);
    EXPECT_EQ(l.texts, k.lines);
    if (!l.lines.empty()) EXPECT_LE(l.lines.back().used, std::max(k.width + 40, 0));
  }
}

// Only automatic line breaking wraps: manual line ends and none at all
// keep the text on its line past the extent (only signals end a line, and
// none under rule 5), and the vertical rule sets a character a line.
TEST(LineBuilderTest, EachLineBreakingRuleWrapsItsOwnWay) {
  struct Case {
    const char* name;
    Int32 rule;
    std::vector<InlineItem> items;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"automatic", 1, {Text("aaa bbb ccc")}, {"aaa ", "bbb ", "ccc"}},
      {"manual", 2, {Text("aaa bbb ccc")}, {"aaa bbb ccc"}},
      {"manual, a line end", 2, {Text("aaa bbb"), Signal(SignalNewLine), Text("ccc")}, {"aaa bbb", "ccc"}},
      {"none", 5, {Text("aaa bbb"), Signal(SignalNewLine), Text("ccc")}, {"aaa bbbccc"}},
      {"vertical", 6, {Text("ab c")}, {"a", "b", "c"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(500);
    s.line_breaking_rule = k.rule;
    const Laid l = Lay(k.items, s);
    EXPECT_EQ(l.texts, k.lines);
  }
}

TEST(LineBuilderTest, SignalsInsideLines) {
  LineBuilderSettings s = Width(5000);
  // A new line ends the line; with rule 5 it is passed over.
  Laid l = Lay({Text("aa"), Signal(SignalNewLine), Text("bb")}, s);
  EXPECT_EQ(l.texts, (std::vector<std::string>{"aa", "bb"}));
  EXPECT_TRUE(l.lines[0].ended_by_signal);
  s.line_breaking_rule = 5;
  EXPECT_EQ(Lay({Text("aa"), Signal(SignalNewLine), Text("bb")}, s).texts, (std::vector<std::string>{"aabb"}));
  s.line_breaking_rule = 1;
  // Two new lines give an empty line between, with a height.
  l = Lay({Text("aa"), Signal(SignalNewLine), Signal(SignalNewLine), Text("bb")}, s);
  ASSERT_EQ(l.texts, (std::vector<std::string>{"aa", "", "bb"}));
  EXPECT_EQ(l.lines[1].height, 100);
  // Page and column breaks end the line with their status.
  l = Lay({Text("aa"), Signal(SignalPageBreak), Text("bb")}, s);
  EXPECT_EQ(l.lines[0].status, 2);
  EXPECT_EQ(l.texts.size(), 2u);
  l = Lay({Text("aa"), Signal(SignalColumnBreak), Text("bb")}, s);
  EXPECT_EQ(l.lines[0].status, 3);
  // A break before anything on its line leaves that line no height: a
  // column break always, a page break when content follows it or the
  // option counts a page break at the end.
  struct BreakCase {
    const char* name;
    Int32 signal;
    bool more, option;
    Int32 height;
  };
  const BreakCase breaks[] = {
      {"page break, content after", SignalPageBreak, true, false, 0},
      {"page break at the end", SignalPageBreak, false, false, 100},
      {"page break at the end, counted", SignalPageBreak, false, true, 0},
      {"column break at the end", SignalColumnBreak, false, false, 0},
  };
  for (const BreakCase& k : breaks) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings t = s;
    t.page_break_at_end_counts = k.option;
    std::vector<InlineItem> items = {Text("aa"), Signal(SignalNewLine), Signal(k.signal)};
    if (k.more) items.push_back(Text("bb"));
    l = Lay(items, t);
    ASSERT_GE(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].height, 100);
    EXPECT_EQ(l.lines[1].height, k.height);
    EXPECT_EQ(l.lines[1].break_at_line_start, k.height == 0);
    if (k.more) EXPECT_EQ(l.lines.back().height, 100);
  }
  // A new line if not empty only marks an empty line.
  l = Lay({Signal(SignalNewLineIfNotEmpty), Text("aa"), Signal(SignalNewLineIfNotEmpty), Text("bb")}, s);
  EXPECT_EQ(l.texts, (std::vector<std::string>{"aa", "bb"}));
  // Tags and targets take no room; the line says where they stand.
  l = Lay({Text("a"), Signal(SignalBeginStructureTag), Text("b"), Signal(SignalRefTarget), Text("c"),
           Signal(SignalEndStructureTag)},
          s);
  EXPECT_EQ(l.texts, (std::vector<std::string>{"abc"}));
  ASSERT_EQ(l.lines[0].marks.size(), 3u);
  EXPECT_EQ(l.lines[0].marks[0].before_piece, 1u);
  EXPECT_EQ(l.lines[0].marks[0].signal, SignalBeginStructureTag);
  EXPECT_EQ(l.lines[0].marks[1].before_piece, 2u);
  EXPECT_EQ(l.lines[0].marks[1].item, 3u);
  EXPECT_EQ(l.lines[0].marks[2].signal, SignalEndStructureTag);
  // A break followed only by markers takes them onto the line it ends;
  // followed by text it does not.
  l = Lay({Text("a"), Signal(SignalPageBreak), Signal(SignalRefTarget), Signal(SignalEndStructureTag)}, s);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].status, 2);
  EXPECT_EQ(l.lines[0].marks.size(), 2u);
  l = Lay({Text("a"), Signal(SignalPageBreak), Signal(SignalRefTarget), Text("b")}, s);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_TRUE(l.lines[0].marks.empty());
  EXPECT_EQ(l.lines[1].marks.size(), 1u);
}

// A line-height hint of a structure element lifts the line to its style's
// box; a plain one counts only where the paragraph's spacing is not
// single: tighter, the next piece loses what the spacing takes from a line
// of the hint's style; wider, the line takes the hint's spacing above it.
TEST(LineBuilderTest, LineHeightHintsFollowTheParagraphSpacing) {
  SimpleTextStyle big;
  big.SetFontSize(40);  // box 1280 up, 320 down
  SimpleTextStyle same;
  same.SetFontSize(12);  // box 384 up, 96 down, as the text's default
  struct Case {
    const char* name;
    const iTextStyle* style;
    bool structured, before_text;
    double multiple;
    Int32 ascent, height;
  };
  const Case cases[] = {
      {"structured", &big, true, false, 1.0, 1280, 1600},
      {"structured, tight", &big, true, false, 0.5, 640, 800},
      {"plain, single spacing", &big, false, false, 1.0, 384, 480},
      {"plain, wide: the hint's spacing above", &big, false, false, 2.0, 384 + 1600 - 480, 480 + 1600},
      {"plain, wide, smaller spacing than the line's", &same, false, false, 2.0, 384, 960},
      // (192 + 48) - 480 = -240 taken off the spaced ascent 192 of the next
      // piece: nothing is left above its baseline.
      {"plain, tight, before the text", &same, false, true, 0.5, 0, 48},
      {"plain, tight, after the text", &same, false, false, 0.5, 192, 240},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    InlineItem hint = Signal(SignalLineHeightHint);
    hint.style = k.style;
    hint.structured = k.structured;
    LineBuilderSettings s = Width(5000);
    s.line_height_multiple = k.multiple;
    ApproximateTextMeasurer approximate;
    std::vector<InlineItem> items = {Text("a")};
    items.insert(k.before_text ? items.begin() : items.end(), hint);
    LineBuilder hinted(std::move(items), approximate, std::move(s));
    BuiltLine line;
    ASSERT_TRUE(hinted.NextLine(line));
    EXPECT_EQ(line.ascent, k.ascent);
    EXPECT_EQ(line.height, k.height);
  }
}

// In older documents a float met after other content of its line ends
// the line unless what follows it fits there whole: it then starts the
// next line with that content. Markers and floats after it are passed
// over; a line end in the following text counts as fitting.
TEST(LineBuilderTest, AFloatThatLooksAheadGoesToTheNextLineWithWhatDoesNotFit) {
  auto floating = [](bool looks_ahead) {
    InlineItem i;
    i.kind = InlineItem::kFloat;
    i.float_looks_ahead = looks_ahead;
    return i;
  };
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    std::vector<std::string> texts;
    size_t float_line;
  };
  // 500 wide: after "ab " 250 are left.
  const std::vector<Case> cases = {
      {"what follows fits", {Text("ab "), floating(true), Text("cd")}, {"ab cd"}, 0},
      {"what follows does not fit whole", {Text("ab "), floating(true), Text("cdefgh")}, {"ab", "cdefg", "h"}, 1},
      {"without looking ahead", {Text("ab "), floating(false), Text("cdefgh")}, {"ab", "cdefg", "h"}, 0},
      {"first on its line", {floating(true), Text("abcdefgh")}, {"abcde", "fgh"}, 0},
      {"a line end follows", {Text("ab "), floating(true), Text("cdefgh\nij")}, {"ab", "cdefg", "h\nij"}, 0},
      {"past markers and floats to a box too wide",
       {Text("ab "), floating(true), Signal(SignalBeginStructureTag), floating(false), Box(300, 80)}, {"ab", "[]"}, 1},
      {"past markers to a box that fits",
       {Text("ab "), floating(true), Signal(SignalRefTarget), Box(200, 80)}, {"ab []"}, 0},
      {"nothing follows", {Text("ab "), floating(true)}, {"ab"}, 0},
  };
  for (const Case& c : cases) {
    const Laid l = Lay(c.items, Width(500));
    std::vector<std::string> texts;
    for (const std::string& t : l.texts) texts.push_back(Trim(t));
    EXPECT_EQ(texts, c.texts) << c.name;
    size_t with_float = l.lines.size();
    for (size_t i = 0; i < l.lines.size(); ++i)
      if (!l.lines[i].floats.empty()) with_float = std::min(with_float, i);
    EXPECT_EQ(with_float, c.float_line) << c.name;
  }
}

// A float that waits for a later page stops the line at its anchor
// (status 4); the content after it is where the next line starts.
TEST(LineBuilderTest, AWaitingFloatStopsTheLine) {
  InlineItem waiting;
  waiting.kind = InlineItem::kFloat;
  waiting.float_waits = true;
  InlineItem placed;
  placed.kind = InlineItem::kFloat;
  Laid l = Lay({Text("ab "), waiting, Text("cd")}, Width(5000));
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(Trim(l.texts[0]), "ab");
  EXPECT_EQ(l.lines[0].status, 4);
  EXPECT_FALSE(l.lines[0].last);
  EXPECT_TRUE(l.lines[0].floats.empty());
  EXPECT_EQ(l.texts[1], "cd");
  // The bad-float signal stops before a waiting float, passes over before
  // another one, and ends the content when nothing follows it.
  l = Lay({Text("ab "), Signal(SignalBadFloat), waiting, Text("cd")}, Width(5000));
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].status, 4);
  EXPECT_EQ(Trim(l.texts[0]), "ab");
  l = Lay({Text("ab "), Signal(SignalBadFloat), placed, Text("cd")}, Width(5000));
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].status, 1);
  EXPECT_EQ(l.lines[0].floats, (std::vector<UInt32>{2}));
  EXPECT_EQ(l.texts[0], "ab cd");
  l = Lay({Text("ab"), Signal(SignalBadFloat)}, Width(5000));
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].status, 1);
  EXPECT_TRUE(l.lines[0].last);
}

TEST(LineBuilderTest, RangeSignalsFollowTheFreeRanges) {
  // Free ranges [0, 1000) and [2000, 3000) of a line 3000 wide.
  struct Case {
    const char* name;
    Int32 signal;
    bool right_to_left;
    std::vector<std::string> texts;  // per line, ranges joined by "|"
    bool clear_all;
  };
  const std::vector<Case> cases = {
      {"next range moves on", SignalNextRange, false, {"a|b"}, false},
      {"clear left in the first range reaching the start moves on", SignalNewLineClearLeft, false, {"a|b"}, false},
      {"clear right before the last range clears all", SignalNewLineClearRight, false, {"a", "b"}, true},
      {"a plain new line", SignalNewLine, false, {"a", "b"}, false},
      {"clear all on a cut line", SignalNewLineClearAll, false, {"a", "b"}, true},
  };
  for (const Case& c : cases) {
    FixedMeasurer m;
    LineBuilderSettings s = Width(3000);
    s.right_to_left = c.right_to_left;
    LineBuilder b({Text("a"), Signal(c.signal), Text("b")}, m, s);
    std::vector<std::string> texts;
    bool clear_all = false;
    BuiltLine line;
    for (int guard = 0; guard < 10; ++guard) {
      b.SetNextLineRanges({LineRange{0, 1000}, LineRange{2000, 1000}});
      if (!b.NextLine(line)) break;
      std::string t;
      for (std::size_t i = 0; i < line.pieces.size(); ++i) {
        for (std::size_t k = 1; k < line.range_first.size(); ++k)
          if (line.range_first[k] == i && i > 0) t += "|";
        t += b.PieceText(line.pieces[i]).ToStdString();
      }
      texts.push_back(t);
      if (texts.size() == 1) clear_all = line.clear_all;
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(clear_all, c.clear_all) << c.name;
  }
}

TEST(LineBuilderTest, TabsWithLeaders) {
  LineBuilderSettings s = Width(10000);
  // Default stops every 720: "a" ends at 100, the tab fills to 720.
  Laid l = Lay({Text("a"), Signal(SignalTab, "."), Text("b")}, s);
  ASSERT_EQ(l.lines.size(), 1u);
  ASSERT_EQ(l.lines[0].pieces.size(), 3u);
  EXPECT_EQ(l.lines[0].pieces[1].width, 620);
  EXPECT_EQ(l.lines[0].pieces[1].leader_repeats, 6);  // "." is 100 wide
  EXPECT_EQ(l.lines[0].pieces[2].x, 720);
  struct Case {
    Int32 kind;
    const char* after;
    Int32 x;  // where the text after the tab starts
  };
  const Case cases[] = {
      {kTabLeft, "bb", 3000},
      {kTabRight, "bb", 2800},     // ends at the stop
      {kTabCenter, "bb", 2900},    // centred on it
      {kTabDecimal, "12.5", 2800},  // the point at the stop
      {kTabDecimal, "xyz", 2700},   // no number: like a right tab
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    LineBuilderSettings t = Width(10000);
    t.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(k.kind, 3000); };
    l = Lay({Text("a"), Signal(SignalTab, "-"), Text(k.after)}, t);
    ASSERT_EQ(l.lines.size(), 1u);
    ASSERT_EQ(l.lines[0].pieces.size(), 3u);
    EXPECT_EQ(l.lines[0].pieces[2].x, k.x);
    EXPECT_EQ(l.lines[0].pieces[1].width, k.x - 100);
  }
}

// Where the text after a tab lands, for each kind of stop at 3000 after
// "a" (100 wide): in a full line, at the end of a line whose text ends with
// a space, past the line's free extent, and in the second free range of a
// line beside a float (ranges [0, 1000) and [3000, 8000): "aaaaaaaaaaaa"
// does not fit the first, so the tab follows it from 4200 in the second).
TEST(LineBuilderTest, TabPositions) {
  struct Case {
    const char* name;
    Int32 kind;
    Int32 mode;
    float level;
    Int32 width;
    bool beside_float;
    const char* before;
    const char* after;
    Int32 line;  // the line the text after the tab is on
    Int32 x;     // where that text starts
  };
  const Case cases[] = {
      {"left", kTabLeft, 0, 0, 10000, false, "a", "bb", 0, 3000},
      {"right", kTabRight, 0, 0, 10000, false, "a", "bb", 0, 2800},
      {"centre", kTabCenter, 0, 0, 10000, false, "a", "bb", 0, 2900},
      {"decimal: the point at the stop", kTabDecimal, 0, 0, 10000, false, "a", "12.5", 0, 2800},
      {"decimal, thousands comma", kTabDecimal, 0, 0, 10000, false, "a", "1,2.5", 0, 2700},
      {"decimal: a number that ends at a space", kTabDecimal, 0, 0, 10000, false, "a", "12 ab", 0, 2800},
      {"right, text ending in a space", kTabRight, 0, 0, 10000, false, "a", "bb ", 0, 2750},
      {"right, mode 1: the visible text ends at the stop", kTabRight, 1, 15, 10000, false, "a", "bb ", 0, 2800},
      {"centre, mode 1: trailing space is not moved", kTabCenter, 1, 15, 10000, false, "a", "bb ", 0, 2875},
      {"right past the free extent wraps", kTabRight, 0, 0, 2000, false, "a", "bb", 1, 0},
      {"right past the free extent, mode 1 level 14", kTabRight, 1, 14, 2000, false, "a", "bb", 0, 2800},
      {"left beside a float", kTabLeft, 0, 0, 8000, true, "aaaaaaaaaaaa", "bb", 0, 6000},
      {"right beside a float", kTabRight, 0, 0, 8000, true, "aaaaaaaaaaaa", "bb", 0, 5800},
      {"decimal beside a float", kTabDecimal, 0, 0, 8000, true, "aaaaaaaaaaaa", "1.5", 0, 5900},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(k.width);
    s.document_mode = k.mode;
    s.compatibility_level = k.level;
    const Int32 stop = k.beside_float ? 6000 : 3000;
    s.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(k.kind, stop); };
    FixedMeasurer m;
    LineBuilder b({Text(k.before), Signal(SignalTab), Text(k.after)}, m, s);
    if (k.beside_float) b.SetNextLineRanges({{0, 1000}, {3000, 5000}});
    std::vector<BuiltLine> lines;
    BuiltLine line;
    while (lines.size() < 4 && b.NextLine(line)) lines.push_back(line);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(k.line));
    const LinePiece* after = nullptr;
    for (const LinePiece& p : lines[static_cast<std::size_t>(k.line)].pieces)
      if (p.kind == LinePiece::kText && p.item == 2 && after == nullptr) after = &p;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->x, k.x);
  }
}

// A right tab at 3000 aligns what follows it up to the next signal that is
// not a zero-width marker: "bb" and "cc" end at the stop together across a
// structure tag, target or line-height hint; a byte-order mark or a range
// signal settles the tab after "bb", and "cc" follows the stop.
TEST(LineBuilderTest, SignalsThatSettleAnOpenTab) {
  struct Case {
    Int32 signal;
    Int32 bb, cc;  // where the two texts start
  };
  const Case cases[] = {
      {SignalBeginStructureTag, 2600, 2800},
      {SignalEndStructureTag, 2600, 2800},
      {SignalRefTarget, 2600, 2800},
      {SignalLineHeightHint, 2600, 2800},
      {SignalZeroWidthNoBreakSpace, 2800, 3000},
      {SignalNextRange, 2800, 3000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.signal);
    LineBuilderSettings s = Width(10000);
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabRight, 3000); };
    const Laid l = Lay({Text("a"), Signal(SignalTab), Text("bb"), Signal(k.signal), Text("cc")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    std::vector<Int32> x;
    for (const LinePiece& p : l.lines[0].pieces)
      if (p.kind == LinePiece::kText && (p.item == 2 || p.item == 4)) x.push_back(p.x);
    EXPECT_EQ(x, (std::vector<Int32>{k.bb, k.cc}));
  }
}

// The white space that ends a line gives its room back: spaces always, a
// tab that ends the line only in document mode 3; a mode-2 placement that
// does not wrap keeps both.
TEST(LineBuilderTest, TheSpaceThatEndsALineGivesBackItsRoom) {
  struct Case {
    const char* name;
    Int32 mode;
    bool no_wrap;
    bool tab;    // "ab" then a tab to 1000, else "ab cd  "
    Int32 used;  // of the line, right aligned in 10000
    bool kept;
  };
  const Case cases[] = {
      {"spaces, mode 0", 0, false, false, 450, false},
      {"spaces, mode 2", 2, false, false, 450, false},
      {"spaces, mode 2 without wrapping", 2, true, false, 550, true},
      {"spaces, mode 1 without wrapping", 1, true, false, 450, false},
      {"spaces, mode 3", 3, false, false, 450, false},
      {"tab, mode 0", 0, false, true, 1000, false},
      {"tab, mode 1", 1, false, true, 1000, false},
      {"tab, mode 3", 3, false, true, 200, false},
      {"tab, mode 3 without wrapping", 3, true, true, 200, false},
      {"tab, mode 2 without wrapping", 2, true, true, 1000, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    s.justification = 2;
    s.document_mode = k.mode;
    s.no_wrap = k.no_wrap;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 1000); };
    const Laid l = k.tab ? Lay({Text("ab"), Signal(SignalTab)}, s) : Lay({Text("ab cd  ")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].used, k.used);
    EXPECT_EQ(l.lines[0].shift, 10000 - k.used) << "the alignment sees the room given back";
    EXPECT_EQ(l.lines[0].trailing_space_kept, k.kept);
  }
}

// Distributed lines keep their place while more of the paragraph follows
// and once a line of it stands in the area; a lone first line aligns as
// usual, and right-to-left lines of document modes 1 and 3 still take
// their alignment's shift.
TEST(LineBuilderTest, DistributedLinesAreNotShiftedByTheirAlignment) {
  struct Case {
    const char* name;
    Int32 justification;
    bool distributed, rtl;
    Int32 mode, lines_before;
    const char* text;
    std::vector<Int32> shifts;
  };
  // "aaa " takes 300 of 500 and "bbb c" 450; "aaa" alone 300.
  const Case cases[] = {
      {"right aligned", 2, false, false, 0, 0, "aaa bbb c", {200, 50}},
      {"right aligned, distributed", 2, true, false, 0, 0, "aaa bbb c", {0, 0}},
      {"centred, distributed", 3, true, false, 0, 0, "aaa bbb c", {0, 0}},
      {"a lone first line, distributed", 2, true, false, 0, 0, "aaa", {200}},
      {"a lone line after lines in the area", 2, true, false, 0, 1, "aaa", {0}},
      {"right to left in mode 1", 1, true, true, 1, 0, "aaa bbb c", {200, 50}},
      {"right to left in mode 3", 1, true, true, 3, 0, "aaa bbb c", {200, 50}},
      {"right to left in mode 0", 1, true, true, 0, 0, "aaa bbb c", {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(500);
    s.justification = k.justification;
    s.lines_distributed = k.distributed;
    s.right_to_left = k.rtl;
    s.document_mode = k.mode;
    s.lines_before = k.lines_before;
    const Laid l = Lay({Text(k.text)}, s);
    std::vector<Int32> shifts;
    for (const BuiltLine& line : l.lines) shifts.push_back(line.shift);
    EXPECT_EQ(shifts, k.shifts);
  }
}

// In document mode 3 the first tab of a paragraph's first line goes to the
// paragraph's first stop: a default stop beyond the pen takes it, a stop at
// or before the pen passes it over; later tabs and lines take the next stop.
TEST(LineBuilderTest, TheFirstTabOfAModeThreeParagraph) {
  struct Case {
    const char* name;
    Int32 mode;
    bool paragraph_start, first_is_default;
    const char* before;
    std::vector<Int32> xs;  // where the pieces after the first start
  };
  const Case cases[] = {
      {"default stop beyond the pen", 3, true, true, "a", {100, 720}},
      {"stop not beyond the pen: passed over", 3, true, true, "aaaaaaaa", {800}},
      {"a style's stop beyond the pen: the next stop", 3, true, false, "a", {100, 3000}},
      {"a style's stop before the pen: passed over", 3, true, false, "aaaaaaaa", {800}},
      {"not the paragraph's first line", 3, false, true, "aaaaaaaa", {800, 3000}},
      {"other modes", 1, true, true, "aaaaaaaa", {800, 3000}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    s.document_mode = k.mode;
    s.paragraph_start = k.paragraph_start;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
    s.first_tab_stop = [&]() {
      LineBuilderSettings::FirstTabStop f;
      f.position = k.first_is_default ? 720 : 500;
      f.is_default = k.first_is_default;
      return f;
    };
    const Laid l = Lay({Text(k.before), Signal(SignalTab), Text("b")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    std::vector<Int32> xs;
    for (size_t i = 1; i < l.lines[0].pieces.size(); ++i) xs.push_back(l.lines[0].pieces[i].x);
    EXPECT_EQ(xs, k.xs);
  }
  // Only the line's first tab: a second one takes the next stop.
  LineBuilderSettings s = Width(10000);
  s.document_mode = 3;
  s.paragraph_start = true;
  s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
  s.first_tab_stop = []() { return LineBuilderSettings::FirstTabStop{kTabLeft, 720, true}; };
  const Laid l = Lay({Text("a"), Signal(SignalTab), Text("b"), Signal(SignalTab), Text("c")}, s);
  ASSERT_EQ(l.lines[0].pieces.size(), 5u);
  EXPECT_EQ(l.lines[0].pieces[2].x, 720);
  EXPECT_EQ(l.lines[0].pieces[4].x, 3000);
}

// The tab after a list label whose level places it: at least the level's
// space past the label and at the level's text position, with no leader;
// only the first tab of the paragraph's first line, and not in mode 3.
TEST(LineBuilderTest, TheTabAfterAListLabel) {
  struct Case {
    const char* name;
    const char* label;
    double space, indent, start, first_line;
    Int32 mode;
    bool paragraph_start;
    std::vector<Int32> xs;  // where the pieces after the label start
  };
  const Case cases[] = {
      {"the text position", "1.", 6, 0, 36, -36, 1, true, {200, 1440}},
      {"a long label: the space past it", "aaaaaaaaaaaaaaaaaaaa", 6, 0, 36, -36, 1, true, {2000, 2240}},
      {"level and first-line indents add", "a", 6, 18, 0, 9, 0, true, {100, 1080}},
      {"a negative sum adds nothing", "a", 0, -18, 10, 9, 0, true, {100, 400}},
      {"not the first line: the next stop", "1.", 6, 0, 36, -36, 1, false, {200, 3000}},
      {"mode 3 keeps its own first-tab rule", "1.", 6, 0, 36, -36, 3, true, {200, 720}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    s.document_mode = k.mode;
    s.paragraph_start = k.paragraph_start;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
    s.first_tab_stop = []() { return LineBuilderSettings::FirstTabStop{kTabLeft, 720, true}; };
    s.list_label_tab = ListLabelTab{true, k.space, k.indent, k.start, k.first_line};
    const Laid l = Lay({Text(k.label), Signal(SignalTab, "."), Text("b")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    std::vector<Int32> xs;
    for (size_t i = 1; i < l.lines[0].pieces.size(); ++i) xs.push_back(l.lines[0].pieces[i].x);
    EXPECT_EQ(xs, k.xs);
    if (k.paragraph_start && k.mode != 3) EXPECT_EQ(l.tab_leaders, std::vector<std::string>{""});
  }
  // A second tab on the label's line takes the paragraph's next stop.
  LineBuilderSettings s = Width(10000);
  s.paragraph_start = true;
  s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
  s.list_label_tab = ListLabelTab{true, 6, 0, 36, -36};
  const Laid l = Lay({Text("1."), Signal(SignalTab), Text("b"), Signal(SignalTab), Text("c")}, s);
  ASSERT_EQ(l.lines[0].pieces.size(), 5u);
  EXPECT_EQ(l.lines[0].pieces[2].x, 1440);
  EXPECT_EQ(l.lines[0].pieces[4].x, 3000);
}

// Before the start indent of a hanging paragraph a tab goes to the start
// indent in place of a stop beyond it, or of a list indent stop wherever
// that lies; a temporary tab, and a tab past the start indent, keep the
// next stop.
TEST(LineBuilderTest, AHangingIndentGivesAnImplicitStop) {
  struct Case {
    const char* name;
    const char* before;
    Int32 signal;
    Int32 stop;
    bool list_indent_stop;
    Int32 text_x;  // where "b" starts
  };
  const Case cases[] = {
      {"a stop beyond the start indent", "a", SignalTab, 3000, false, 720},
      {"a temporary tab keeps the stop", "a", SignalTempTab, 3000, false, 3000},
      {"a stop before the start indent stays", "a", SignalTab, 300, false, 300},
      {"a list indent stop before it gives way", "a", SignalTab, 300, true, 720},
      {"past the start indent: the next stop", "aaaaaaaa", SignalTab, 3000, true, 3000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    s.start_indent = 720;
    s.first_line_indent = -720;
    s.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(kTabLeft, k.stop); };
    s.next_tab_is_list_indent = [&](Int32) { return k.list_indent_stop; };
    const Laid l = Lay({Text(k.before), Signal(k.signal), Text("b")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    const BuiltLine& line = l.lines[0];
    ASSERT_FALSE(line.pieces.empty());
    EXPECT_EQ(line.start + line.pieces.back().x, k.text_x);
  }
}

InlineItem Label(InlineItem i) {
  i.element_flags = InlineItem::kLabelElement;
  return i;
}

// In document mode 1 the tab of a list label (not placed by its level) is
// passed over where the text starts anyway, at the start indent (unless
// the option asks otherwise) or at a stop of the paragraph's own; else it
// goes to the next stop as a left tab. Other tabs and modes keep the
// stop's alignment.
TEST(LineBuilderTest, AListLabelsTabInDocumentModeOne) {
  struct Case {
    const char* name;
    Int32 mode;
    bool label;
    Int32 start_indent;
    bool to_stop_at_indent;  // the option that sends it to a stop there
    bool explicit_stop_at_pen;
    Int32 stop_kind;
    Int32 text_x;  // where "b" starts
  };
  const Case cases[] = {
      {"at the start indent: passed over", 1, true, 200, false, false, kTabLeft, 200},
      {"at the start indent, the option on: the next stop", 1, true, 200, true, false, kTabLeft, 3000},
      {"a stop of the paragraph at the pen: passed over", 1, true, 0, false, true, kTabLeft, 200},
      {"a right stop becomes a left one", 1, true, 0, false, false, kTabRight, 3000},
      {"not a label's tab: the stop's alignment", 1, false, 0, false, false, kTabRight, 2900},
      {"not a label's tab at the start indent: the next stop", 1, false, 200, false, false, kTabLeft, 3000},
      {"another mode: the stop's alignment", 0, true, 0, false, false, kTabRight, 2900},
      {"another mode at the start indent: the next stop", 2, true, 200, false, true, kTabLeft, 3000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    s.document_mode = k.mode;
    s.start_indent = k.start_indent;
    s.first_line_indent = -k.start_indent;
    s.label_tab_at_indent = k.to_stop_at_indent;
    s.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(k.stop_kind, 3000); };
    s.explicit_stop_at = [&](Int32 position) { return k.explicit_stop_at_pen && position == 200; };
    InlineItem tab = Signal(SignalTab);
    if (k.label) tab = Label(tab);
    const Laid l = Lay({Label(Text("1.")), tab, Text("b")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    const BuiltLine& line = l.lines[0];
    ASSERT_FALSE(line.pieces.empty());
    EXPECT_EQ(line.start + line.pieces.back().x, k.text_x);
    const bool passed_over = k.text_x == 200;
    EXPECT_EQ(l.tab_leaders.size(), passed_over ? 0u : 1u) << "a tab passed over leaves no piece";
  }
}

// A list label's last word followed by a signal of the label goes to the
// next line whole when the room left on the line does not reach the next
// tab stop (newer documents only; a word that opens a line stays).
TEST(LineBuilderTest, AListLabelWordWrapsWhenItsTabStopIsOutOfReach) {
  struct Case {
    const char* name;
    float level;
    bool label;
    Int32 stop;
    bool before;  // text before the label on the line
    bool wraps;
  };
  const Case cases[] = {
      {"the stop out of reach", 15, true, 1200, true, true},
      {"the stop within reach", 15, true, 900, true, false},
      {"an older document", 14, true, 1200, true, false},
      {"not a label", 15, false, 1200, true, false},
      {"the label opens the line", 15, true, 1200, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(1000);
    s.compatibility_level = k.level;
    s.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(kTabLeft, k.stop); };
    std::vector<InlineItem> items;
    if (k.before) items.push_back(Text("aaaaaa "));
    InlineItem word = Text("1.");
    InlineItem tab = Signal(SignalTab);
    if (k.label) word = Label(word), tab = Label(tab);
    items.push_back(word);
    items.push_back(tab);
    items.push_back(Text("b"));
    const Laid l = Lay(std::move(items), s);
    ASSERT_FALSE(l.texts.empty());
    const bool first_has_label = l.texts[0].find("1.") != std::string::npos;
    EXPECT_EQ(first_has_label, !k.wraps) << l.texts[0];
    if (k.wraps) {
      ASSERT_GE(l.texts.size(), 2u);
      EXPECT_EQ(l.texts[1].rfind("1.", 0), 0u) << "the label starts the next line";
    }
  }
}

// A left tab whose stop lies past the line's end: the text after it wraps,
// unless document mode 1 at an older level widens the line to keep it.
TEST(LineBuilderTest, TabPastTheLineEnd) {
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"wraps", 0, 0, {"a\t", "b"}},
      {"an older level widens the line", 1, 14, {"a\tb"}},
      {"a newer level ends the tab at the line's end", 1, 15, {"a\t", "b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(1000);
    s.document_mode = k.mode;
    s.compatibility_level = k.level;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
    const Laid l = Lay({Text("a"), Signal(SignalTab, "."), Text("b")}, s);
    EXPECT_EQ(l.texts, k.lines);
    ASSERT_FALSE(l.lines.empty());
    ASSERT_EQ(l.lines[0].pieces.size(), 2u + (k.lines.size() == 1 ? 1u : 0u));
    // A plain space past the end draws no leader; a widened line keeps it.
    EXPECT_EQ(l.lines[0].pieces[1].leader_repeats == 0, k.mode == 0);
  }
  // A zero-width no-break space marks the line: the tab past its end keeps
  // its leader.
  LineBuilderSettings s = Width(1000);
  s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
  const Laid l = Lay({Text("a"), Signal(SignalZeroWidthNoBreakSpace), Signal(SignalTab, "."), Text("b")}, s);
  ASSERT_FALSE(l.lines.empty());
  ASSERT_GE(l.lines[0].pieces.size(), 2u);
  EXPECT_EQ(l.lines[0].pieces[1].kind, LinePiece::kTab);
  EXPECT_EQ(l.lines[0].pieces[1].leader_repeats, 29);
  // So does a line that never wraps (manual line ends, and no line ends at
  // all): the text after the tab stays on it.
  for (const Int32 rule : {2, 5}) {
    SCOPED_TRACE(rule);
    s.line_breaking_rule = rule;
    const Laid unwrapped = Lay({Text("a"), Signal(SignalTab, "."), Text("b")}, s);
    ASSERT_EQ(unwrapped.texts, std::vector<std::string>{"a\tb"});
    EXPECT_EQ(unwrapped.lines[0].pieces[1].leader_repeats, 29);
  }
}

// In document mode 1 at older levels a right tab whose stop lies past the
// line's end widens the line to the stop, no further: what follows the tab
// stays on the line while it ends by the stop, and wraps beyond it.
TEST(LineBuilderTest, ARightTabPastTheLineEndWidensTheLineToItsStop) {
  const std::string wide(30, 'b');  // 3000 units, past the stop
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    std::string after;
    std::vector<std::string> first_lines;
  };
  const Case cases[] = {
      {"older level, ending by the stop", 1, 14, "b", {"a\tb"}},
      {"older level, past the stop", 1, 14, wide, {"a\t", wide.substr(0, 10)}},
      {"newer level, ending by the stop", 1, 15, "b", {"a\tb"}},
      {"another mode", 0, 0, "b", {"a\t", "b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(1000);
    s.document_mode = k.mode;
    s.compatibility_level = k.level;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabRight, 3000); };
    const Laid l = Lay({Text("a"), Signal(SignalTab), Text(k.after.c_str())}, s);
    ASSERT_GE(l.texts.size(), k.first_lines.size());
    EXPECT_EQ(std::vector<std::string>(l.texts.begin(), l.texts.begin() + static_cast<std::ptrdiff_t>(k.first_lines.size())),
              k.first_lines);
    // The line's own extent (what it is aligned in) is not widened.
    EXPECT_EQ(l.lines[0].available, 1000);
  }
}

// A float cuts the line to [0, 2000) of 6000; a left tab's stop at 3000
// lies behind it. At level 15 of document mode 1 the tab adds a range from
// its stop to the line's end and "b" starts at the stop; elsewhere the line
// keeps its ranges.
TEST(LineBuilderTest, ALeftTabBehindAFloatAddsARange) {
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    std::vector<LineRange> ranges;
    bool added;
  };
  const Case cases[] = {
      {"level 15 adds a range", 1, 15, {{0, 2000}}, true},
      {"a range that is not the last adds none", 1, 15, {{0, 2000}, {5000, 1000}}, false},
      {"level 14 adds none", 1, 14, {{0, 2000}}, false},
      {"other modes add none", 0, 15, {{0, 2000}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(6000);
    s.document_mode = k.mode;
    s.compatibility_level = k.level;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabLeft, 3000); };
    FixedMeasurer m;
    LineBuilder b({Text("a"), Signal(SignalTab, "."), Text("b")}, m, s);
    b.SetNextLineRanges(k.ranges);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    if (!k.added) {
      EXPECT_LE(line.ranges.size(), k.ranges.size());
      continue;
    }
    ASSERT_EQ(line.ranges.size(), 2u);
    EXPECT_EQ(line.ranges[1].start, 3000);
    EXPECT_EQ(line.ranges[1].extent, 3000);
    ASSERT_EQ(line.pieces.size(), 3u);
    EXPECT_EQ(line.pieces[1].kind, LinePiece::kTab);
    EXPECT_EQ(line.pieces[1].width, 0) << "the tab draws nothing";
    EXPECT_EQ(line.pieces[2].x, 3000);
    EXPECT_EQ(line.range_first, (std::vector<UInt32>{0, 2}));
    EXPECT_TRUE(line.last);
  }
}

// Tabs and separators are flexible spaces of the line: fixed spaces whose
// extents are the width the piece takes, made for the line's pieces and
// living as long as the builder.
TEST(LineBuilderTest, TabsAndSeparatorsAreFlexibleSpacesOfTheLine) {
  struct Case {
    const char* name;
    Int32 signal;
    Int32 stop_kind;  // 0: default stops every 720
    const char* leader;
    Int32 width;      // of the space
    bool tab;
    const char* text;  // what the space stands for
  };
  // "ab" ends at 200; stops at 3000 unless default; "cd" is 200 wide.
  const Case cases[] = {
      {"left tab at a default stop", SignalTab, 0, ".", 520, true, ""},
      {"left tab", SignalTab, kTabLeft, "", 2800, true, ""},
      {"right tab, settled later", SignalTab, kTabRight, "-", 2600, true, ""},
      {"centre tab, settled later", SignalTab, kTabCenter, "", 2700, true, ""},
      {"footnote separator: at most 144 pt", SignalSeparator, 0, "", 5760, false, " "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(10000);
    if (k.stop_kind != 0) s.next_tab_stop = [&](Int32) { return std::pair<Int32, Int32>(k.stop_kind, 3000); };
    FixedMeasurer m;
    LineBuilder b({Text("ab"), Signal(k.signal, k.leader), Text("cd")}, m, s);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    ASSERT_EQ(line.pieces.size(), 3u);
    const LinePiece& space = line.pieces[1];
    EXPECT_EQ(space.kind, k.tab ? LinePiece::kTab : LinePiece::kSeparator);
    ASSERT_NE(space.space, nullptr);
    const FlexibleSpace::Settings& settings = space.space->GetSettings();
    EXPECT_EQ(settings.tab, k.tab);
    EXPECT_EQ(settings.text, k.text);
    EXPECT_EQ(settings.leader, k.leader);
    EXPECT_EQ(settings.minimum, k.width) << "a fixed space";
    EXPECT_EQ(settings.maximum, k.width);
    EXPECT_EQ(space.width, k.width);
    EXPECT_EQ(line.pieces[2].x, 200 + k.width);
    EXPECT_EQ(FlexibleSpaceWidth(space.width, settings.minimum, settings.maximum, false), k.width)
        << "placed on its piece the space takes the piece's width";
  }
  // A continuation separator takes the free extent of the line: "cd" no
  // longer fits beside it.
  FixedMeasurer m;
  LineBuilder b({Text("ab"), Signal(SignalContinuationSeparator), Text("cd")}, m, Width(10000));
  BuiltLine line;
  ASSERT_TRUE(b.NextLine(line));
  ASSERT_EQ(line.pieces.size(), 2u);
  EXPECT_EQ(line.pieces[1].width, 9800);
  ASSERT_NE(line.pieces[1].space, nullptr);
  EXPECT_EQ(line.pieces[1].space->GetSettings().maximum, 9800);
  ASSERT_TRUE(b.NextLine(line));
  EXPECT_EQ(b.PieceText(line.pieces.at(0)).ToStdString(), "cd");
}

// One line of 100,000 elements, each with its span list, justified: the
// line is built and its elements' accumulators fed in time linear in the
// number of pieces (a search per piece through the elements already met
// grew with the square of their number).
TEST(LineBuilderTest, ALineOfAHundredThousandPieces) {
  constexpr UInt32 kPieces = 100000;
  const SpanMeasure classify = [](StringRef t) {
    const ClassifiedSpan c = ClassifySpan(t, false, true);
    return SpanEntry{0, c.length, c.kind, c.direction};
  };
  static const char kText[] = "a ";
  std::vector<TextRunSpans> spans(kPieces + 1);
  std::vector<InlineItem> items;
  for (UInt32 i = 0; i <= kPieces; ++i) {
    const StringRef text(kText, 2);
    const std::vector<SpanEntry> one{classify(text)};
    spans[i].Build(one, 0, text, classify, false);
    InlineItem item = Text(kText);
    item.spans = &spans[i];
    items.push_back(item);
  }
  // Every "a " is 150 wide: the first line takes all but the last.
  LineBuilderSettings s = Width(static_cast<Int32>(kPieces) * 150 + 50);
  s.justification = 4;
  FixedMeasurer m;
  LineBuilder b(std::move(items), m, s);
  BuiltLine line;
  ASSERT_TRUE(b.NextLine(line));
  // Each word and its space; the line's last space is dropped.
  ASSERT_EQ(line.pieces.size(), 2 * kPieces - 1);
  EXPECT_EQ(line.gap_extras.size(), kPieces - 1);
  EXPECT_EQ(spans[0].Line().runs.size(), 2u);
  EXPECT_EQ(spans[kPieces - 1].CurrentIndex(), spans[kPieces - 1].Count());
  EXPECT_EQ(spans[kPieces].CurrentIndex(), 0u) << "the last element waits for the next line";
  ASSERT_TRUE(b.NextLine(line));
  EXPECT_EQ(b.PieceText(line.pieces.at(0)).ToStdString(), "a");
}

// The span list of each text element: the line builder records what the
// element placed on the last line built (its glyph runs with the widths
// justification gave them, the advances, where it ended) and moves its
// current span past what was placed.
TEST(LineBuilderTest, TheLineFeedsTheSpanAccumulatorsOfItsRuns) {
  const SpanMeasure classify = [](StringRef t) {
    const ClassifiedSpan c = ClassifySpan(t, false, true);
    return SpanEntry{0, c.length, c.kind, c.direction};
  };
  struct Run {
    std::string text;
    std::vector<SpanEntry> all;
    TextRunSpans spans;
  };
  auto make = [&](Run& r) {
    for (UInt32 at = 0; at < r.text.size();) {
      SpanEntry e = classify(StringRef(r.text.data() + at, static_cast<UInt32>(r.text.size() - at)));
      e.offset = at;
      r.all.push_back(e);
      at += e.length;
    }
    r.spans.Build(r.all, 0, StringRef(r.text.data(), static_cast<UInt32>(r.text.size())), classify, false);
  };
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    Run first{"aa bb ", {}, {}}, second{"cc dd", {}, {}};
    make(first);
    make(second);
    InlineItem a = Text(first.text.c_str()), c = Text(second.text.c_str());
    a.spans = &first.spans;
    c.spans = &second.spans;
    LineBuilderSettings s = Width(900);
    s.justification = 4;
    s.right_to_left = rtl;
    FixedMeasurer m;
    LineBuilder b({a, c}, m, s);
    BuiltLine line;
    // "aa bb cc" (700, a dropped space), 200 more over its two gaps.
    ASSERT_TRUE(b.NextLine(line));
    ASSERT_EQ(line.gap_extras, (std::vector<Int32>{100, 100}));
    const UInt8 d = rtl ? 0 : 2;
    const TextRunSpans::LineAccumulators& one = first.spans.Line();
    EXPECT_EQ(one.direction, d);
    // "aa ", then "bb" and its space apart (the run's text ends there): the
    // two gaps widen "aa " and the space.
    ASSERT_EQ(one.runs.size(), 3u);
    EXPECT_EQ(one.runs[0].total_advance, 350) << "250 and the gap's 100";
    EXPECT_EQ(one.runs[1].total_advance, 200);
    EXPECT_EQ(one.runs[2].total_advance, 150);
    EXPECT_EQ(one.per_direction[d], 700);
    EXPECT_EQ(one.per_direction[2 - d], 0);
    EXPECT_EQ(one.x_sum, rtl ? -700 : 700);
    EXPECT_EQ(first.spans.CurrentIndex(), first.spans.Count()) << "the whole run was placed";
    const TextRunSpans::LineAccumulators& two = second.spans.Line();
    EXPECT_EQ(two.per_direction[d], 250) << "the line's last gap is not widened";
    if (!rtl) {
      // (Right to left, the visual order cuts the line's trailing space off.)
      ASSERT_EQ(two.runs.size(), 1u);
      EXPECT_EQ(two.runs[0].total_advance, 250);
    }
    EXPECT_EQ(second.spans.CurrentIndex(), 1u) << "\"dd\" is next";
    EXPECT_EQ(second.spans.RemainingText(StringRef(second.text.c_str()), false).ToStdString(), "dd");
    if (!rtl) {
      EXPECT_EQ(one.end_x, 600);   // "bb " at 350
      EXPECT_EQ(two.end_x, 950);   // "cc " at 700
    }
    // The last line starts the second run's accumulators afresh.
    ASSERT_TRUE(b.NextLine(line));
    ASSERT_EQ(second.spans.Line().runs.size(), 1u);
    EXPECT_EQ(second.spans.Line().runs[0].total_advance, 200);
    EXPECT_EQ(second.spans.Line().per_direction[d], 200);
    EXPECT_EQ(second.spans.CurrentIndex(), second.spans.Count());
  }
}

TEST(LineBuilderTest, HyphenationAtPatternsAndSoftHyphens) {
  HyphenationDictionaries dictionaries;
  LineBuilderSettings s = Width(650);
  s.auto_hyphenation = true;
  s.hyphenation_zone = 0;
  s.dictionaries = &dictionaries;
  // No language: no dictionary, so the word is cut where it fills the line.
  Laid l = Lay({Text("university")}, s);
  EXPECT_EQ(l.texts, (std::vector<std::string>{"univer", "sity"}));
  // Soft hyphens: only there, even with patterns that allow more.
  l = Lay({Text("uni\xC2\xADversity")}, s);
  ASSERT_GE(l.texts.size(), 2u);
  EXPECT_EQ(l.texts[0], "uni-");
  EXPECT_TRUE(l.lines[0].hyphenated);
  // Fewer than three fitting characters: no hyphenation.
  s.width = 250;
  l = Lay({Text("uni\xC2\xAD" "ab")}, s);
  EXPECT_EQ(l.texts[0], "un");
}

TEST(LineBuilderTest, WordsContinueAcrossPieces) {
  // "bb" + "cc" is one word split between two pieces (a style change): it
  // moves to the next line whole.
  const Laid l = Lay({Text("aa b"), Text("bcc dd")}, Width(600));
  EXPECT_EQ(l.texts, (std::vector<std::string>{"aa ", "bbcc ", "dd"}));
}

TEST(LineBuilderTest, AWordAcrossPiecesIsHyphenatedOverItsWholeLength) {
  // After "aa " 350 units are left; each letter is 100 wide, a soft
  // hyphen 0. The break is the last soft hyphen before the letter that
  // reaches the end, in whichever piece it lies.
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    std::vector<std::string> lines;
  } cases[] = {
      {"in the first piece", {Text("aa ab\xC2\xAD"), Text("cd\xC2\xAD" "ef")},
       {"aa ab-", "\xC2\xAD" "cd\xC2\xAD" "ef"}},
      {"in the second piece", {Text("aa a"), Text("b\xC2\xAD" "cdef")}, {"aa ab-", "\xC2\xAD" "cdef"}},
      {"two pieces on", {Text("aa a"), Text("b"), Text("c\xC2\xAD" "def")}, {"aa abc-", "\xC2\xAD" "def"}},
      // A point past the line's end is no break: the word moves whole.
      {"too far", {Text("aa a"), Text("bcd\xC2\xAD" "e")}, {"aa ", "abcd\xC2\xAD" "e"}},
  };
  LineBuilderSettings s = Width(600);
  s.hyphenation_zone = 0;
  for (const Case& c : cases) {
    const Laid l = Lay(c.items, s);
    EXPECT_EQ(l.texts, c.lines) << c.name;
    ASSERT_FALSE(l.lines.empty()) << c.name;
    EXPECT_EQ(l.lines[0].hyphenated, c.lines[0].back() == '-') << c.name;
  }
}

TEST(LineBuilderTest, EastAsianBreaks) {
  struct Case {
    const char* text;
    Int32 width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94", 250,
       {"\xE4\xB8\x80\xE4\xBA\x8C", "\xE4\xB8\x89\xE5\x9B\x9B", "\xE4\xBA\x94"}},
      // The full stop may not begin a line: the character before it moves
      // with it, and there, all but the stop fitting, the stop hangs past
      // the line's end.
      {"\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x82\xE4\xB8\x89", 150,
       {"\xE4\xB8\x80", "\xE4\xBA\x8C\xE3\x80\x82", "\xE4\xB8\x89"}},
      // All but the closing stop fits: the stop hangs, nothing moves.
      {"\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x82\xE4\xB8\x89", 250,
       {"\xE4\xB8\x80\xE4\xBA\x8C\xE3\x80\x82", "\xE4\xB8\x89"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(Lay({Text(k.text)}, Width(k.width)).texts, k.lines);
  }
}

// The visual runs ICU's ubidi reports for a line of text.
std::vector<VisualRunLength> UbidiRuns(const std::string& utf8, bool rtl) {
  std::vector<UChar> units;
  std::size_t at = 0;
  while (at < utf8.size()) {
    UInt32 c = 0;
    const std::size_t n = Common::DecodeUtf8(utf8.data() + at, utf8.size() - at, c);
    units.push_back(static_cast<UChar>(c));
    at += n;
  }
  UErrorCode error = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), rtl ? 1 : 0, nullptr, &error);
  std::vector<VisualRunLength> runs;
  const int32_t count = ubidi_countRuns(bidi, &error);
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0, length = 0;
    const UBiDiDirection d = ubidi_getVisualRun(bidi, i, &start, &length);
    runs.push_back(VisualRunLength{length, d == UBIDI_RTL});
  }
  ubidi_close(bidi);
  return runs;
}

TEST(LineBuilderTest, RightToLeftLinesFollowIcu) {
  struct Case {
    const char* text;
    bool rtl;
  };
  const Case cases[] = {
      {"abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def", false},                      // Hebrew inside English
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", true},  // a Hebrew paragraph
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true},  // Arabic
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc \xD8\xB9\xD9\x84\xD9\x8A", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    LineBuilderSettings s = Width(100000);
    s.right_to_left = k.rtl;
    const Laid l = Lay({Text(k.text)}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    const BuiltLine& line = l.lines[0];
    ASSERT_TRUE(line.bidi);
    const std::vector<VisualRunLength> expected = UbidiRuns(k.text, k.rtl);
    ASSERT_EQ(line.visual_runs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(line.visual_runs[i].length, expected[i].length) << i;
      EXPECT_EQ(line.visual_runs[i].right_to_left, expected[i].right_to_left) << i;
    }
    EXPECT_EQ(line.bidi_marker, BidiLineLengthsMarker(expected));
  }
  // In a right-to-left paragraph the first word is drawn rightmost.
  LineBuilderSettings s = Width(100000);
  s.right_to_left = true;
  const Laid l = Lay({Text("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D")}, s);
  ASSERT_GE(l.lines[0].pieces.size(), 3u);
  EXPECT_GT(l.lines[0].pieces[0].x, l.lines[0].pieces[2].x);
  // Left-to-right text alone writes no marker.
  EXPECT_EQ(Lay({Text("abc def")}, Width(100000)).lines[0].bidi_marker, "");
}

// Pieces come out in visual order, and a piece is cut where the direction
// changes inside it (a neutral space between runs of two directions).
TEST(LineBuilderTest, PiecesFollowTheVisualOrderAndCutAtDirectionChanges) {
  const char* shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const char* salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  const char* ali = "\xD8\xB9\xD9\x84\xD9\x8A";
  struct Case {
    std::vector<std::string> items;
    bool rtl;
    std::vector<std::string> visual;  // piece texts, left to right
  };
  const Case cases[] = {
      // A Hebrew word inside English: its space joins the following English run.
      {{std::string("abc ") + shalom + " def"}, false, {"abc ", shalom, " ", "def"}},
      // The same from separate elements.
      {{"abc ", std::string(shalom) + " ", "def"}, false, {"abc", " ", shalom, " ", "def"}},
      // Latin inside an Arabic paragraph: the Latin words keep their order,
      // the Arabic words are drawn right to left around them, and the space
      // after "def" (right-to-left again) is cut from its word.
      {{std::string(salam) + " abc def " + ali}, true, {ali, " ", "abc ", "def", " ", salam}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.visual.front());
    std::vector<InlineItem> items;
    for (const std::string& t : k.items) items.push_back(Text(t.c_str()));
    LineBuilderSettings s = Width(100000);
    s.right_to_left = k.rtl;
    FixedMeasurer m;
    LineBuilder b(items, m, s);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    ASSERT_TRUE(line.bidi);
    std::vector<LinePiece> pieces = line.pieces;
    // The pieces still tile the line's text in logical order.
    std::string logical, all;
    for (const std::string& t : k.items) all += t;
    for (const LinePiece& p : pieces) logical += b.PieceText(p).ToStdString();
    EXPECT_EQ(logical, all);
    std::stable_sort(pieces.begin(), pieces.end(), [](const LinePiece& a, const LinePiece& c) { return a.x < c.x; });
    std::vector<std::string> visual;
    for (const LinePiece& p : pieces) visual.push_back(b.PieceText(p).ToStdString());
    EXPECT_EQ(visual, k.visual);
    // Drawn side by side, each piece measured on its own.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].x + pieces[i].width, pieces[i + 1].x) << i;
      std::vector<Int32> advances;
      m.MeasureCharacters(b.PieceText(pieces[i]), nullptr, advances);
      Int32 w = 0;
      for (Int32 a : advances) w += a;
      EXPECT_EQ(pieces[i].width, w) << i;
    }
  }
}

// An embedding opened on one line and left open orders the next line of
// the paragraph too, once the first line is committed; a line built and
// abandoned changes nothing, and a new paragraph starts without it.
TEST(LineBuilderTest, EmbeddingsLeftOpenCarryIntoTheNextCommittedLine) {
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const std::string rle = "\xE2\x80\xAB", lre = "\xE2\x80\xAA", pdf = "\xE2\x80\xAC";
  // Piece texts of a line, left to right.
  auto visual = [](const LineBuilder& b, BuiltLine line) {
    std::stable_sort(line.pieces.begin(), line.pieces.end(),
                     [](const LinePiece& a, const LinePiece& c) { return a.x < c.x; });
    std::vector<std::string> out;
    for (const LinePiece& p : line.pieces) out.push_back(Trim(b.PieceText(p).ToStdString()));
    out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
    std::vector<std::string> second;  // the second line, left to right
  };
  const Case cases[] = {
      // Inside a right-to-left embedding of an English paragraph the English
      // word follows the Hebrew one.
      {"rle", "ab " + rle + "cd ef " + shalom + " gh", false, {shalom, "ef"}},
      // A right-to-left isolate left open does the same.
      {"rli", "ab \xE2\x81\xA7" "cd ef " + shalom + " gh", false, {shalom, "ef"}},
      // Closed on the first line: nothing is carried.
      {"closed", "ab " + rle + "cd" + pdf + " ef " + shalom + " gh", false, {"ef", shalom}},
      // A left-to-right embedding in a Hebrew paragraph keeps an English
      // word before the Hebrew one on the next line.
      {"lre", shalom + " " + lre + "cd ef " + shalom + " gh", true, {"ef", shalom}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LineBuilderSettings s = Width(k.rtl ? 850 : 650);
    s.right_to_left = k.rtl;
    std::vector<InlineItem> items{Text(k.text.c_str())};
    FixedMeasurer m;
    // Straight through, each line committed.
    LineBuilder b(items, m, s);
    BuiltLine first, second;
    ASSERT_TRUE(b.NextLine(first));
    b.CommitLine();
    ASSERT_TRUE(b.NextLine(second));
    EXPECT_EQ(visual(b, second), k.second);
    // The first line built, abandoned and built again: the same second line.
    LineBuilder again(items, m, s);
    BuiltLine line;
    const LineBuilder::LineMark mark = again.Mark();
    ASSERT_TRUE(again.NextLine(line));
    again.AbandonLine(mark);
    ASSERT_TRUE(again.NextLine(line));
    again.CommitLine();
    ASSERT_TRUE(again.NextLine(line));
    EXPECT_EQ(visual(again, line), k.second);
    // Without the first line committed its embedding is not carried.
    LineBuilder uncommitted(items, m, s);
    ASSERT_TRUE(uncommitted.NextLine(line));
    ASSERT_TRUE(uncommitted.NextLine(line));
    EXPECT_TRUE(uncommitted.Embeddings().empty());
  }
  // The open embedding is the paragraph's state: a builder given it (the
  // paragraph going on in the next area) orders like the committed line; a
  // new paragraph of the same text does not.
  const std::string rest = "ef " + shalom;
  LineBuilderSettings s = Width(100000);
  FixedMeasurer m;
  LineBuilder fresh({Text(rest.c_str())}, m, s);
  BuiltLine line;
  ASSERT_TRUE(fresh.NextLine(line));
  EXPECT_EQ(visual(fresh, line), (std::vector<std::string>{"ef", shalom}));
  s.embeddings = {0x202B};
  LineBuilder resumed({Text(rest.c_str())}, m, s);
  ASSERT_TRUE(resumed.NextLine(line));
  EXPECT_EQ(visual(resumed, line), (std::vector<std::string>{shalom, "ef"}));
  EXPECT_EQ(resumed.CommitLine(), (std::vector<UInt16>{0x202B}));
}

// A tab settles once, in the logical layout of its line; when the line is
// put in visual order the tab's piece moves with its width kept, so the
// text after it still ends at the stop it settled for.
TEST(LineBuilderTest, TabsKeepTheirSettledWidthsInVisualOrder) {
  const char* shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    LineBuilderSettings s = Width(10000);
    s.right_to_left = rtl;
    s.next_tab_stop = [](Int32) { return std::pair<Int32, Int32>(kTabRight, 3000); };
    Laid l = Lay({Text(shalom), Signal(SignalTab), Text("ab")}, s);
    ASSERT_EQ(l.lines.size(), 1u);
    const BuiltLine& line = l.lines[0];
    ASSERT_TRUE(line.bidi);
    const LinePiece* tab = nullptr;
    for (const LinePiece& p : line.pieces)
      if (p.kind == LinePiece::kTab) tab = &p;
    ASSERT_NE(tab, nullptr);
    // "ab" is 200 wide and ends at the right stop at 3000, after the
    // 400-wide Hebrew word: the tab is 2400 wide whichever order is drawn.
    EXPECT_EQ(tab->width, 3000 - 200 - 400);
  }
}

// Floats anchored in the text take no room: the line names them, in
// order, and goes on with the text after them; floats left after the last
// text ask for no line of their own.
TEST(LineBuilderTest, AnchoredFloatsAreNamedByTheirLines) {
  InlineItem f;
  f.kind = InlineItem::kFloat;
  Laid l = Lay({Text("ab "), f, Text("cd ef gh"), f}, Width(500));
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(Trim(l.texts[0]), "ab cd");
  EXPECT_EQ(l.lines[0].floats, (std::vector<UInt32>{1}));
  EXPECT_EQ(Trim(l.texts[1]), "ef gh");
  EXPECT_EQ(l.lines[1].floats, (std::vector<UInt32>{3}));
  EXPECT_TRUE(l.lines[1].last);
  l = Lay({Text("ab cd "), f}, Width(500));
  ASSERT_EQ(l.lines.size(), 1u) << "a float after the last text needs no line";
}

TEST(LineBuilderTest, HebrewAndArabicShapedWithDejaVu) {
  FT::FreeTypeLibrary library;
  FT::FreeTypeFace face(&library, test::LoadBuffer(test::kDejaVuSans), FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
  ShapingLineMeasurer measurer(face, 12);
  struct Case {
    const char* text;
    bool rtl;
  };
  const Case cases[] = {
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D abc", true},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true},
      {"word \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 word", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::vector<Int32> advances;
    measurer.MeasureCharacters(StringRef(k.text), nullptr, advances);
    Int64 total = 0;
    for (Int32 a : advances) total += a;
    EXPECT_GT(total, 0);
    InlineItem item;
    item.text = StringRef(k.text);
    LineBuilderSettings s = Width(1000000);
    s.right_to_left = k.rtl;
    LineBuilder b({item}, measurer, s);
    BuiltLine line;
    ASSERT_TRUE(b.NextLine(line));
    // Shaped span by span, a paragraph in its own direction measures as a whole.
    if (k.rtl) {
      EXPECT_EQ(line.used, total);
    }
    EXPECT_GT(line.used, 0);
    const std::vector<VisualRunLength> expected = UbidiRuns(k.text, k.rtl);
    ASSERT_EQ(line.visual_runs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(line.visual_runs[i].length, expected[i].length) << i;
      EXPECT_EQ(line.visual_runs[i].right_to_left, expected[i].right_to_left) << i;
    }
    const auto box = measurer.LineBox(nullptr);
    EXPECT_GT(box.first, 0);
    EXPECT_GT(box.second, 0);
  }
}

TEST(LineBuilderTest, LineHeightModes) {
  struct Case {
    Int32 mode;
    double multiple, value;
    Int32 height, ascent;
  };
  const Case cases[] = {
      {1, 1.0, 0, 100, 80},  {1, 1.5, 0, 150, 80}, {1, 0, 0, 100, 80},     // a multiple of 0 counts as 1
      // at least: a fifth of the larger of the line and the value after
      // the baseline, four fifths before it
      {2, 1.0, 2, 100, 80},  {2, 1.0, 5, 200, 160},
      // exactly: four fifths above the baseline, one below; 0 keeps the
      // natural height
      {3, 1.0, 1, 40, 32},   {3, 1.0, 25, 1000, 800}, {3, 1.0, 0.025, 1, 1}, {3, 1.0, 0, 100, 80},
      {4, 1.0, 4, 160, 110}, {4, 1.0, 0, 100, 80},                        // grid; pitch 0 skips it
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.mode << " " << k.multiple << " " << k.value);
    LineBuilderSettings s = Width(1000);
    s.line_height_mode = k.mode;
    s.line_height_multiple = k.multiple;
    s.line_height_value = k.value;
    const Laid l = Lay({Text("a")}, s);
    EXPECT_EQ(l.lines[0].height, k.height);
    EXPECT_EQ(l.lines[0].ascent, k.ascent);
  }
}

// A line takes the largest room its pieces need before and after the
// baseline: a raised piece needs more before and less after, a lowered one
// the other way round; an exact line holds its shares, a box on it too.
TEST(LineBuilderTest, PiecesRaiseTheirLinesByTheirBaselineOffsets) {
  SimpleTextStyle raised, lowered;
  raised.SetVerticalPositionAdjustment(2);    // 80 units
  lowered.SetVerticalPositionAdjustment(-1);  // 40 units
  auto styled = [](const char* t, const iTextStyle* style) {
    InlineItem i = Text(t);
    i.style = style;
    return i;
  };
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    Int32 mode;
    double value;
    Int32 ascent, height;
  };
  const std::vector<Case> cases = {
      {"plain", {Text("a")}, 1, 0, 80, 100},
      {"a superscript", {Text("a"), styled("2", &raised)}, 1, 0, 160, 180},
      {"a subscript", {Text("a"), styled("2", &lowered)}, 1, 0, 80, 140},
      {"both", {styled("x", &lowered), Text("a"), styled("2", &raised)}, 1, 0, 160, 220},
      {"exactly 10 pt with a superscript", {Text("a"), styled("2", &raised)}, 3, 10, 320, 400},
      {"exactly 10 pt with a tall box", {Text("a"), Box(100, 900, 100)}, 3, 10, 320, 400},
  };
  for (const Case& c : cases) {
    LineBuilderSettings s = Width(10000);
    s.line_height_mode = c.mode;
    s.line_height_value = c.value;
    const Laid l = Lay(c.items, s);
    ASSERT_EQ(l.lines.size(), 1u) << c.name;
    EXPECT_EQ(l.lines[0].ascent, c.ascent) << c.name;
    EXPECT_EQ(l.lines[0].height, c.height) << c.name;
  }
}

TEST(LineBuilderTest, BoxesArePiecesOfTheirLines) {
  // Characters are 100 wide, spaces 50; a box keeps its own width, wraps as
  // one piece and raises the line to its extents on the baseline.
  struct Case {
    const char* name;
    std::vector<InlineItem> items;
    Int32 width;
    std::vector<std::string> texts;
    Int32 first_ascent;
  };
  const std::vector<Case> cases = {
      {"a box between words", {Text("ab "), Box(300, 500, 30), Text(" cd")}, 10000, {"ab [] cd"}, 500},
      {"a box too wide for the rest of the line wraps whole",
       {Text("ab "), Box(300, 60), Text(" cd")}, 500, {"ab", "[]", "cd"}, 80},
      {"a box wider than the line stands alone", {Box(900, 40), Text("ab")}, 500, {"[]", "ab"}, 40},
      {"boxes side by side", {Box(200, 100), Box(200, 100), Box(200, 100)}, 500, {"[][]", "[]"}, 100},
  };
  for (const Case& c : cases) {
    const Laid l = Lay(c.items, Width(c.width));
    EXPECT_EQ(l.texts, c.texts) << c.name;
    ASSERT_FALSE(l.lines.empty()) << c.name;
    EXPECT_EQ(l.lines[0].ascent, c.first_ascent) << c.name;
  }
  // Where a box goes: after the words before it, and justified or aligned
  // with the rest of the line.
  LineBuilderSettings right = Width(1000);
  right.justification = 2;
  const Laid l = Lay({Text("ab "), Box(300, 500, 30), Text(" c")}, right);
  ASSERT_EQ(l.lines.size(), 1u);
  const BuiltLine& line = l.lines[0];
  ASSERT_EQ(line.pieces.size(), 5u);
  EXPECT_EQ(line.pieces[2].kind, LinePiece::kBox);
  EXPECT_EQ(line.used, 250 + 300 + 150);
  EXPECT_EQ(line.pieces[2].x, 300 + 250);
  EXPECT_EQ(line.descent, 30);
  // A box in a line cut by floats goes to the next range when it does not
  // fit the first.
  FixedMeasurer m;
  LineBuilder b({Text("a "), Box(400, 100), Text(" b")}, m, Width(2000));
  b.SetNextLineRanges({LineRange{0, 300}, LineRange{1000, 1000}});
  BuiltLine cut;
  ASSERT_TRUE(b.NextLine(cut));
  ASSERT_EQ(cut.pieces.size(), 4u);
  EXPECT_EQ(cut.pieces[1].kind, LinePiece::kBox);
  EXPECT_EQ(cut.pieces[1].x, 1000);
}

TEST(LineBuilderTest, CjkStartModeSetsACharacterALine) {
  LineBuilderSettings s = Width(5000);
  const std::vector<InlineItem> items = {Text("\xE6\xBC\xA2\xE5\xAD\x97"), Text("ab cd"),
                                         Text("\xE5\xAD\x97 x")};
  EXPECT_EQ(Lay(items, s).texts, (std::vector<std::string>{"\xE6\xBC\xA2\xE5\xAD\x97" "ab cd" "\xE5\xAD\x97" " x"}));
  s.cjk_start = true;
  // Only elements that start with a CJK character; their spaces drop at
  // the breaks.
  EXPECT_EQ(Lay(items, s).texts, (std::vector<std::string>{"\xE6\xBC\xA2", "\xE5\xAD\x97", "ab cd",
                                                           "\xE5\xAD\x97", "x"}));
}

TEST(LineBuilderTest, BadInputIsBounded) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"thousands of tabs on one line",
       [] {
         std::vector<InlineItem> items{Text("a")};
         for (int i = 0; i < 5000; ++i) items.push_back(Signal(SignalTab));
         items.push_back(Text("b"));
         const Laid l = Lay(items, Width(10000));
         EXPECT_EQ(l.lines.size(), 2u);
       }},
      {"a million tabs",
       [] {
         std::vector<InlineItem> items{Text("a")};
         items.resize(1000001, Signal(SignalTab));
         items.push_back(Text("b"));
         const Laid l = Lay(items, Width(10000));
         EXPECT_GE(l.lines.size(), 2u);
       }},
      {"a hundred thousand pieces on one line",
       [] {
         std::vector<InlineItem> items(100000, Text("a"));
         const Laid l = Lay(items, Width(2000000000));
         ASSERT_EQ(l.lines.size(), 1u);
         EXPECT_EQ(l.lines[0].used, 10000000);
       }},
      {"thousands of free ranges, some empty, some past the line",
       [] {
         FixedMeasurer m;
         LineBuilder b({Text("aaaa bbbb cccc")}, m, Width(10000));
         std::vector<LineRange> ranges;
         for (int i = 0; i < 5000; ++i) ranges.push_back(LineRange{i * 10, i % 3 == 0 ? -5 : 10});
         ranges.push_back(LineRange{2000000000, 2000000000});
         b.SetNextLineRanges(ranges);
         BuiltLine line;
         ASSERT_TRUE(b.NextLine(line));
         EXPECT_FALSE(line.pieces.empty()) << "the last range takes what nothing else could";
         int lines = 1;
         while (lines < 10 && b.NextLine(line)) ++lines;
         EXPECT_LT(lines, 10);
       }},
      {"NaN and huge line heights",
       [] {
         LineBuilderSettings s = Width(1000);
         s.line_height_multiple = std::nan("");
         EXPECT_GE(Lay({Text("a")}, s).lines[0].height, 0);
         s.line_height_mode = 3;
         s.line_height_value = 1e12;
         EXPECT_GE(Lay({Text("a")}, s).lines[0].height, 0);
         s.line_height_value = std::nan("");
         EXPECT_GE(Lay({Text("a")}, s).lines[0].height, 0);
         s.line_height_mode = 4;
         EXPECT_GE(Lay({Text("a")}, s).lines[0].height, 0);
       }},
      {"a width of 0",
       [] {
         const Laid l = Lay({Text("abc def")}, Width(0));
         EXPECT_EQ(l.texts.size(), 6u);  // one character a line; the space dropped
       }},
      {"a negative width", [] { EXPECT_FALSE(Lay({Text("abc")}, Width(-500)).texts.empty()); }},
      {"line pitch 0 and a huge multiple",
       [] {
         LineBuilderSettings s = Width(1000);
         s.line_height_mode = 4;
         s.line_height_multiple = 1e12;
         s.line_height_value = 0;
         EXPECT_EQ(Lay({Text("a")}, s).lines[0].height, 100);
         s.line_height_mode = 1;
         EXPECT_GE(Lay({Text("a")}, s).lines[0].height, 0);
       }},
      {"indents past the width",
       [] {
         LineBuilderSettings s = Width(1000);
         s.start_indent = 2000000000;
         s.end_indent = 2000000000;
         EXPECT_EQ(Lay({Text("ab")}, s).lines[0].available, 0);
       }},
      {"signal kinds that are not signals",
       [] { EXPECT_THROW(Lay({Text("a"), Signal(0), Text("b")}, Width(1000)), LayoutAssertException); }},
      {"bytes that are not UTF-8", [] { EXPECT_FALSE(Lay({Text("\xFF\xFE\xC3")}, Width(150)).texts.empty()); }},
      {"empty content", [] { EXPECT_TRUE(Lay({}, Width(1000)).texts.empty()); }},
      {"a measurer that answers fewer advances than characters",
       [] {
         struct Short : iLineTextMeasurer {
           void MeasureCharacters(StringRef, const iTextStyle*, std::vector<Int32>& out) override {
             out.assign(1, 5000);
           }
           std::pair<Int32, Int32> LineBox(const iTextStyle*) override { return {10, 5}; }
         } m;
         InlineItem item;
         item.text = StringRef("abcdefgh ijk");
         LineBuilderSettings s = Width(1000);
         s.auto_hyphenation = true;
         s.hyphenation_zone = 0;
         LineBuilder b({item}, m, s);
         BuiltLine line;
         int lines = 0;
         while (lines < 100 && b.NextLine(line)) ++lines;
         EXPECT_LT(lines, 100);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.run();
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include "Layout/FlowDocument/impl/LineRetry.h"

namespace zel {
namespace Layout {
namespace {

TEST(LineRetryTest, BidirectionalRangesAskForARetry) {
  LineRetryRecord record;
  record.SetCurrentRange(0);
  record.Collect(3, StringRef("abc "));
  record.SetCurrentRange(1);
  record.Collect(5, StringRef("def \xD7\xA9\xD7\x9C"));
  record.Collect(6, StringRef("x"));
  EXPECT_EQ(record.RetryStartElement(false), 5) << "the first element of the range that needs reordering";
  EXPECT_TRUE(record.RetryActive());
  EXPECT_TRUE(record.RangeUsed(0));
  EXPECT_TRUE(record.RangeUsed(1));
  EXPECT_EQ(record.RetryStartElement(false), -1) << "no second retry while one is active";
  record.EndRetry();
  EXPECT_FALSE(record.RetryActive());
  // Left-to-right text alone: no retry and the states are cleared.
  record.SetCurrentRange(0);
  record.Collect(1, StringRef("plain text"));
  EXPECT_EQ(record.RetryStartElement(false), -1);
  EXPECT_EQ(record.RangeCount(), 0u);
  // A right-to-left paragraph of left-to-right text reorders nothing either.
  record.SetCurrentRange(0);
  record.Collect(1, StringRef("plain"));
  EXPECT_EQ(record.RetryStartElement(true), -1);
  // Without permission the element is named but no retry starts.
  record.SetCurrentRange(0);
  record.Collect(2, StringRef("\xD7\xA9"));
  EXPECT_EQ(record.RetryStartElement(false, false), 2);
  EXPECT_FALSE(record.RetryActive());
  record.SetCurrentRange(4000000000u);
  EXPECT_LE(record.RangeCount(), 65536u);
}

// Embeddings pass through the ranges in filling order: each range starts
// with those the ranges before it left open, and the line ends with the rest.
TEST(LineRetryTest, EmbeddingsPassThroughTheRanges) {
  LineRetryRecord record;
  record.SetEmbeddings({0x202B});
  record.SetCurrentRange(0);
  record.Collect(1, StringRef("ab \xE2\x80\xAA" "cd"));  // LRE opened
  record.SetCurrentRange(1);                                // an empty range between
  record.SetCurrentRange(2);
  record.Collect(2, StringRef("ef\xE2\x80\xAC \xD7\xA9"));  // and closed
  EXPECT_EQ(record.RetryStartElement(false), 2);
  EXPECT_EQ(record.EndEmbeddings(), (std::vector<UInt16>{0x202B}));
  EXPECT_EQ(record.RangeEmbeddings(0), (std::vector<UInt16>{0x202B}));
  EXPECT_EQ(record.RangeEmbeddings(1), (std::vector<UInt16>{0x202B, 0x202A}));
  EXPECT_EQ(record.RangeEmbeddings(2), (std::vector<UInt16>{0x202B, 0x202A}));
  EXPECT_TRUE(record.RangeEmbeddings(7).empty());
}

// A justified range hands its gaps their extra widths through the
// pagination's adjustment stack: it pushes one list, its pieces take the
// widths off that list's end in gap order, and it takes the list off again,
// so lists pushed before it are left as they were.
TEST(LineRetryTest, JustifiedRangesTakeTheirGapsOffTheAdjustmentStack) {
  flow_test::FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  AdvanceAdjustmentStack& stack = context.Adjustments();
  stack.push_back({7, 8});
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    LineBuilderSettings s = Width(900);
    s.justification = 4;
    s.right_to_left = rtl;
    s.context = &context;
    const Laid l = Lay({Text("aa bb cc dd ee ff")}, s);
    ASSERT_EQ(l.lines.size(), 2u);
    // "aa bb cc" = 700: 200 over two gaps, each after its word's space.
    EXPECT_EQ(l.lines[0].gap_extras, (std::vector<Int32>{100, 100}));
    std::vector<Int32> gaps;
    for (const LinePiece& piece : l.lines[0].pieces) gaps.push_back(piece.gap_after);
    EXPECT_EQ(gaps, (std::vector<Int32>{100, 100, 0}));
    EXPECT_EQ(stack, (AdvanceAdjustmentStack{{7, 8}})) << "the range took only its own list";
  }
  // Uneven extras go to the gaps in their order, the first gap first.
  stack.clear();
  LineBuilderSettings s = Width(901);
  s.justification = 4;
  s.context = &context;
  const Laid l = Lay({Text("aa bb cc dd ee ff")}, s);
  ASSERT_FALSE(l.lines.empty());
  ASSERT_EQ(l.lines[0].gap_extras.size(), 2u);
  EXPECT_EQ(l.lines[0].pieces[0].gap_after, l.lines[0].gap_extras[0]);
  EXPECT_EQ(l.lines[0].pieces[1].gap_after, l.lines[0].gap_extras[1]);
  EXPECT_TRUE(stack.empty());
}

// A paragraph laid out twice (a page attempt redone) breaks exactly the
// same, hyphen included.
TEST(LineRetryTest, ALineLaidOutTwiceBreaksTheSame) {
  FixedMeasurer m;
  LineBuilderSettings s;
  s.width = 650;
  s.auto_hyphenation = true;
  s.hyphenation_zone = 0;
  InlineItem item;
  item.text = StringRef("aa uni\xC2\xADversity bb");
  LineBuilder b({item}, m, s);
  BuiltLine first, second;
  ASSERT_TRUE(b.NextLine(first));
  const InlineCursor after = b.Cursor();
  b.SetCursor(InlineCursor{});
  LineBuilder again({item}, m, s);
  ASSERT_TRUE(again.NextLine(second));
  EXPECT_EQ(again.Cursor(), after);
  ASSERT_EQ(first.pieces.size(), second.pieces.size());
  EXPECT_TRUE(first.hyphenated);
  EXPECT_EQ(second.hyphenated, first.hyphenated);
  for (std::size_t i = 0; i < first.pieces.size(); ++i) {
    EXPECT_EQ(first.pieces[i].x, second.pieces[i].x);
    EXPECT_EQ(first.pieces[i].length, second.pieces[i].length);
  }
}

TEST(LineBuilderTest, WordsLongerThanTheMeasuredFrontBreakAsShortOnesDo) {
  // Words far longer than the front of a span that is measured first.
  auto repeat = [](const char* unit, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += unit;
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    Int32 width;
    std::vector<size_t> chars;  // characters per line
  };
  const Case cases[] = {
      {"a word that fits its own line moves there whole", "ab " + repeat("w", 700), 70100, {2, 700}},
      {"a word wider than the line is cut at the line's end", repeat("w", 2500), 100000, {1000, 1000, 500}},
      {"two-byte letters are cut between characters", repeat("\xC3\xA9", 1500), 100000, {1000, 500}},
      {"three-byte letters too", repeat("\xE2\x82\xAC", 1300), 60000, {600, 600, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Laid l = Lay({Text(c.text.c_str())}, Width(c.width));
    ASSERT_EQ(l.texts.size(), c.chars.size());
    for (size_t k = 0; k < c.chars.size(); ++k) {
      std::vector<UInt32> codes;
      const std::string line = Trim(l.texts[k]);
      for (size_t at = 0; at < line.size();) {
        UInt32 code = 0;
        const size_t n = Common::DecodeUtf8(line.data() + at, line.size() - at, code);
        ASSERT_GT(n, 0u);
        ASSERT_NE(code, 0xFFFDu);
        codes.push_back(code);
        at += n;
      }
      EXPECT_EQ(codes.size(), c.chars[k]) << k;
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
