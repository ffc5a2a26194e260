#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/impl/LineDecorations.h"
#include "Layout/FlowOutput/RunDecorations.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

TEST(LineDecorations, UnderlineKindsAtTwelvePoints) {
  struct Case {
    Int32 kind, size40, width, gap;
    std::vector<Int32> dashes;
    bool double_line, wavy;
  } cases[] = {
      {2, 480, 30, 60, {}, false, false},
      {64, 480, 30, 60, {60}, false, false},
      {0x4000, 480, 30, 20, {180, 60, 60, 60, 60, 60}, false, false},
      {8, 480, 15, 60, {}, true, false},
      {512, 480, 48, 60, {180}, false, false},
      {0x10000, 480, 30, 15, {45}, false, true},
      {2, 12, 0, 60, {}, false, false},  // 0.3 pt: no unit, the gap is 60
  };
  for (const Case& c : cases) {
    const UnderlineGeometry u = UnderlineFor(c.kind, c.size40 / 40.0, 0);
    EXPECT_EQ(u.width, c.width) << c.kind;
    EXPECT_EQ(u.gap, c.gap) << c.kind;
    EXPECT_EQ(DecorationDashes(u.dash_style, u.gap), c.dashes) << c.kind;
    EXPECT_EQ(u.double_line, c.double_line) << c.kind;
    EXPECT_EQ(u.wavy, c.wavy) << c.kind;
  }
}

struct Line {
  BuiltLine line;
  std::vector<InlineItem> items;
  void Add(const iTextStyle* style, Int32 x, Int32 width, Int32 trailing = 0) {
    InlineItem item;
    item.style = style;
    items.push_back(item);
    LinePiece p;
    p.item = static_cast<UInt32>(items.size() - 1);
    p.x = x;
    p.width = width;
    p.trailing_space = trailing;
    line.pieces.push_back(p);
  }
};

TEST(LineDecorations, EqualNeighboursJoinAndAnotherColourSplits) {
  SimpleTextStyle red, blue, plain;
  for (SimpleTextStyle* s : {&red, &blue}) s->SetUnderlineStyle(2).SetFontSize(12);
  red.SetColor(TextColor{0xFFFF0000u, false});
  blue.SetColor(TextColor{0xFF0000FFu, false});
  {
    Line l;
    l.Add(&red, 0, 1000, 100);
    l.Add(&red, 1000, 800, 100);
    l.Add(&plain, 1800, 500);
    const auto spans = CollectLineDecorations(l.line, l.items);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[0].length, 1800);  // the space inside the line stays underlined
  }
  {
    Line l;
    // Piece positions include the line's start and its alignment shift.
    l.Add(&red, 200, 1000);
    l.Add(&blue, 1200, 600);
    l.Add(&red, 1800, 900, 150);  // the line's last text: its trailing space is given back
    l.line.shift = 200;
    const auto spans = CollectLineDecorations(l.line, l.items);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].start, 200);
    EXPECT_EQ(spans[1].start, 1200);
    EXPECT_EQ(spans[1].look.text_color, 0xFF0000FFu);
    EXPECT_EQ(spans[2].start, 1800);
    EXPECT_EQ(spans[2].length, 750);
    // The document option that keeps trailing spaces underlined.
    const auto kept = CollectLineDecorations(l.line, l.items, true);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].length, 900);
  }
}

// Justification widens the spaces between pieces: an underline runs on
// through them, whichever side of its piece the gap lies on, and stops
// where the line's last text ends.
TEST(LineDecorations, JustifiedLinesKeepTheirUnderlineWhole) {
  SimpleTextStyle u, plain;
  u.SetUnderlineStyle(2).SetFontSize(12);
  plain.SetFontSize(12);
  struct Piece {
    const iTextStyle* style;
    Int32 x, width, gap;
    bool gap_before;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<std::pair<Int32, Int32>> spans;  // start, length
  };
  const Case cases[] = {
      {"left to right", {{&u, 0, 1000, 300, false}, {&u, 1300, 800, 300, false}, {&u, 2400, 500, 0, false}},
       {{0, 2900}}},
      {"the line's last text keeps no gap", {{&u, 0, 1000, 300, false}, {&u, 1300, 800, 300, false}},
       {{0, 2100}}},
      {"right to left, the gaps before the pieces",
       {{&u, 2400, 500, 300, true}, {&u, 1300, 800, 300, true}, {&u, 0, 1000, 0, false}}, {{0, 2900}}},
      {"a plain word between", {{&u, 0, 1000, 300, false}, {&plain, 1300, 800, 300, false}, {&u, 2400, 500, 0, false}},
       {{0, 1300}, {2400, 500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line l;
    for (const Piece& p : c.pieces) {
      l.Add(p.style, p.x, p.width);
      l.line.pieces.back().gap_after = p.gap;
      l.line.pieces.back().gap_before = p.gap_before;
    }
    std::vector<std::pair<Int32, Int32>> spans;
    for (const LineDecorationSpan& s : CollectLineDecorations(l.line, l.items)) spans.emplace_back(s.start, s.length);
    EXPECT_EQ(spans, c.spans);
  }
}

// A line cut by a float into two ranges: the last text of each range gives
// its trailing space back, so neither underline runs into the float.
TEST(LineDecorations, EachRangeBesideAFloatEndsItsUnderlineAtItsText) {
  SimpleTextStyle u;
  u.SetUnderlineStyle(2).SetFontSize(12);
  Line l;
  l.Add(&u, 0, 1000);
  l.Add(&u, 1000, 900, 100);  // the first range's last word and its space
  l.Add(&u, 5000, 700);
  l.Add(&u, 5700, 800, 100);
  l.line.range_first = {0, 2};
  std::vector<std::pair<Int32, Int32>> spans;
  for (const LineDecorationSpan& s : CollectLineDecorations(l.line, l.items)) spans.emplace_back(s.start, s.length);
  EXPECT_EQ(spans, (std::vector<std::pair<Int32, Int32>>{{0, 1800}, {5000, 1400}}));
}

// Pieces given in logical order of a reordered line draw from the line's
// start, and a stretch no longer than twice its text border is left out.
TEST(LineDecorations, ReorderedPiecesAndNarrowBorderedStretches) {
  SimpleTextStyle red, boxed;
  for (SimpleTextStyle* s : {&red, &boxed}) s->SetUnderlineStyle(2).SetFontSize(12);
  boxed.GetTextBorderForEdit().SetThickness(100);
  Line l;
  l.Add(&red, 1000, 800);
  l.Add(&red, 0, 1000);
  l.Add(&boxed, 3000, 200);
  l.Add(&boxed, 4000, 201);
  const auto spans = CollectLineDecorations(l.line, l.items);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_EQ(spans[0].length, 1800);
  EXPECT_EQ(spans[1].start, 4000);
}

// A separator's space draws one line through its middle, whatever the
// decorations of its style: no underline, no second line.
TEST(LineDecorations, ASeparatorIsOneStrikeThroughItsSpace) {
  SimpleTextStyle plain, underlined;
  plain.SetFontSize(12);
  underlined.SetUnderlineStyle(2).SetDoubleStrikethrough(true).SetFontSize(12);
  for (const SimpleTextStyle* style : {&plain, &underlined}) {
    Line l;
    l.Add(style, 300, 5760);
    l.line.pieces.back().kind = LinePiece::kSeparator;
    const auto spans = CollectLineDecorations(l.line, l.items);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 300);
    EXPECT_EQ(spans[0].length, 5760);
    EXPECT_TRUE(spans[0].look.strike);
    EXPECT_FALSE(spans[0].look.double_strike);
    EXPECT_EQ(spans[0].look.underline, 0);
  }
  // A tab's space draws nothing of its style.
  Line l;
  l.Add(&underlined, 0, 720);
  l.line.pieces.back().kind = LinePiece::kTab;
  EXPECT_TRUE(CollectLineDecorations(l.line, l.items).empty());
}

TEST(LineDecorations, SingleUnderlineAndDoubleStrikeDrawFromThePenAndComeBack) {
  SimpleTextStyle s;
  s.SetUnderlineStyle(2).SetDoubleStrikethrough(true).SetFontSize(12);
  s.SetColor(TextColor{0xFF112233u, false});
  Line l;
  l.Add(&s, 100, 1000);
  test::RecordingContentHandler h, under;
  DrawLineDecorations(h, under, CollectLineDecorations(l.line, l.items), 400, 100);
  EXPECT_TRUE(under.Calls().empty()) << under.Text();
  const std::vector<std::string> expected = {
      "SetDashPattern()", "SetStrokeColor(0xFF112233)", "SetLineWidth(30)", "MoveRelative(100,96)",
      "LineRelative(1000,0)", "MoveRelative(-1100,-96)",
      // Strike-through: two lines 30 + 30 apart, starting a width above the offset.
      "SetStrokeColor(0xFF112233)", "SetLineWidth(30)", "MoveRelative(100,-126)", "LineRelative(1000,0)",
      "MoveRelative(0,60)", "LineRelative(-1000,0)", "MoveRelative(-100,66)"};
  EXPECT_EQ(h.Calls(), expected);
  Int32 x = 0, y = 0;
  for (const std::string& c : h.Calls()) {
    Int32 dx = 0, dy = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &dx, &dy) == 2 ||
        std::sscanf(c.c_str(), "LineRelative(%d,%d)", &dx, &dy) == 2)
      x += dx, y += dy;
  }
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// A strike-through of its own draws solid, whatever dash pattern was left
// on the handler before it (a dotted underline of the word before, a dashed
// border); one that shares its span with an underline keeps that line's.
TEST(LineDecorations, AStrikeThroughOfItsOwnDrawsSolid) {
  SimpleTextStyle dotted, struck, both;
  dotted.SetUnderlineStyle(64).SetFontSize(12);
  struck.SetStrikethrough(true).SetFontSize(12);
  both.SetUnderlineStyle(64).SetStrikethrough(true).SetFontSize(12);
  Line l;
  l.Add(&dotted, 0, 1000);
  l.Add(&struck, 1000, 800);
  l.Add(&both, 1800, 600);
  const auto spans = CollectLineDecorations(l.line, l.items);
  ASSERT_EQ(spans.size(), 3u);
  test::RecordingContentHandler h, under;
  DrawLineDecorations(h, under, spans, 400, 100);
  // The dash pattern in force at each LineRelative, in drawing order.
  std::vector<std::string> dashes;
  std::string current = "none";
  for (const std::string& c : h.Calls()) {
    if (c.rfind("SetDashPattern", 0) == 0) current = c;
    if (c.rfind("LineRelative", 0) == 0) dashes.push_back(current);
  }
  const std::vector<std::string> expected = {"SetDashPattern(60)", "SetDashPattern()", "SetDashPattern(60)",
                                             "SetDashPattern(60)"};
  EXPECT_EQ(dashes, expected) << h.Text();
}

// A run's text background and text border make a stretch of their own:
// the background fills the line box under the glyphs, the border goes over
// them; a separator's space takes neither.
TEST(LineDecorations, TextBackgroundUnderTheGlyphsAndBorderOverThem) {
  SimpleTextStyle shaded, boxed;
  shaded.SetFontSize(12).SetTextBackgroundColor(0xFFFFFF00u);
  boxed.SetFontSize(12);
  boxed.GetTextBorderForEdit().SetThickness(20).SetColor(0xFF0000FFu);
  Line l;
  l.Add(&shaded, 100, 1000);
  l.Add(&boxed, 1100, 800);
  l.Add(&shaded, 1900, 900);
  l.line.pieces.back().kind = LinePiece::kSeparator;
  const auto spans = CollectLineDecorations(l.line, l.items);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].look.background, 0xFFFFFF00u);
  EXPECT_EQ(spans[1].look.text_border.GetThickness(), 20);
  EXPECT_EQ(spans[2].look.background, 0u);
  test::RecordingContentHandler over, under;
  DrawLineDecorations(over, under, std::vector<LineDecorationSpan>(spans.begin(), spans.begin() + 2), 400, 100);
  const std::string back = under.Text(), front = over.Text();
  EXPECT_NE(back.find("SetFillColor(0xFFFFFF00)"), std::string::npos) << back;
  EXPECT_EQ(back.find("0xFF0000FF"), std::string::npos) << back;
  EXPECT_NE(front.find("0xFF0000FF"), std::string::npos) << front;
  EXPECT_EQ(front.find("0xFFFFFF00"), std::string::npos) << front;
  // The filled box runs along the stretch over the whole line box: 1000
  // across, 400 above the baseline and 100 below.
  const std::vector<std::string>& calls = under.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Rect(100,-400,1000,500)"), calls.end()) << back;
}

// Which parts of a style's inline box a line takes, and the colour its
// underline is drawn in.
TEST(LineDecorations, TheLookTakesOnlyAVisibleBoxAndTheEffectiveUnderlineColour) {
  struct Case {
    const char* what;
    UInt32 background, border_color;
    Int32 border_thickness, underline;
    UInt32 underline_color;
    UInt32 look_background;
    Int32 look_border;
    UInt32 look_underline_color;
  } cases[] = {
      {"nothing with alpha", 0x00FFFFFFu, 0x000000FFu, 20, 0, 0, 0, 0, 0},
      {"a visible background alone", 0x80FFFF00u, 0x000000FFu, 20, 0, 0, 0x80FFFF00u, 0, 0},
      {"a visible border alone", 0x00FFFF00u, 0xFF0000FFu, 20, 0, 0, 0, 20, 0},
      {"a visible border of no thickness", 0, 0xFF0000FFu, 0, 0, 0, 0, 0, 0},
      {"an underline without a colour of its own", 0, 0, 0, 2, 0, 0, 0, 0xFF102030u},
      {"an underline with its colour", 0, 0, 0, 2, 0xFF00FF00u, 0, 0, 0xFF00FF00u},
      {"an underline colour without an underline", 0, 0, 0, 0, 0xFF00FF00u, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleTextStyle style;
    style.SetColor(TextColor{0xFF102030u, false});
    style.SetTextBackgroundColor(c.background).SetUnderlineStyle(c.underline).SetUnderlineColor(c.underline_color);
    style.GetTextBorderForEdit().SetThickness(c.border_thickness).SetColor(c.border_color);
    const DecorationLook look = DecorationLookOf(&style);
    EXPECT_EQ(look.background, c.look_background);
    EXPECT_EQ(look.text_border.GetThickness(), c.look_border);
    EXPECT_EQ(look.underline_color, c.look_underline_color);
  }
  // A box that shows nothing makes no stretch to draw.
  SimpleTextStyle hidden;
  hidden.GetTextBorderForEdit().SetThickness(20).SetColor(0x000000FFu);
  Line l;
  l.Add(&hidden, 0, 1000);
  EXPECT_TRUE(CollectLineDecorations(l.line, l.items).empty());
}

// A text border is drawn with its own line style: dotted sides edge by edge
// with butt caps, a double line as two rings, a gradient as the stroke.
TEST(LineDecorations, ATextBorderKeepsItsLineStyleAndGradient) {
  auto draw = [](const SimpleTextStyle& style) {
    Line l;
    l.Add(&style, 100, 1000);
    test::RecordingContentHandler over, under;
    DrawLineDecorations(over, under, CollectLineDecorations(l.line, l.items), 400, 100);
    return over.Calls();
  };
  auto count = [](const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
  };
  SimpleTextStyle dotted;
  dotted.GetTextBorderForEdit().SetThickness(20).SetColor(0xFF0000FFu).SetStyle(3);
  const std::vector<std::string> d = draw(dotted);
  EXPECT_EQ(count(d, "SetDashPattern(20)"), 4) << testing::PrintToString(d);
  EXPECT_EQ(count(d, "SetLineStartCap(2)"), 1);
  EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const std::string& c) { return c.rfind("Rect(", 0) == 0; }), 0);

  SimpleTextStyle twice;
  twice.GetTextBorderForEdit().SetThickness(10).SetColor(0xFF0000FFu).SetStyle(1);
  const std::vector<std::string> t = draw(twice);
  // Two closed rings, one 10 outside the centre line and one 10 inside.
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& c) { return c.rfind("Rect(", 0) == 0; }), 2)
      << testing::PrintToString(t);
  EXPECT_EQ(count(t, "Rect(90,-410,1020,520)"), 1) << testing::PrintToString(t);
  EXPECT_EQ(count(t, "Rect(110,-390,980,480)"), 1) << testing::PrintToString(t);

  SimpleTextStyle shaded;
  Gradient g;
  g.type = 1;
  shaded.GetTextBorderForEdit().SetThickness(20).SetColor(0xFF0000FFu).SetGradient(&g);
  EXPECT_EQ(count(draw(shaded), "SetStrokeGradient()"), 1);
}

TEST(LineDecorations, LineNumbersByCountAndStart) {
  // The record keeps the first number; the lines shown are those whose
  // number is a multiple of the step.
  struct Case {
    Int32 stored_start, count_by;
    std::vector<std::string> shown;  // among the first 12 lines
  };
  const Case cases[] = {
      {1, 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},  // the default record
      {1, 5, {"5", "10"}},
      {10, 1, {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}},
      {10, 5, {"10", "15", "20"}},
      {0, 4, {"0", "4", "8"}},  // a zero-filled start reads as index -1
      {1, 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},  // a step of 0 counts as 1
  };
  for (const Case& c : cases) {
    LineNumbering numbering;
    numbering.SetFormat(StringRef("{{#}}"));
    numbering.m_start = c.stored_start;
    numbering.m_value_181 = c.count_by;
    LineNumberCounter counter;
    std::vector<std::string> shown;
    for (int i = 0; i < 12; ++i)
      if (auto text = counter.NextLine(&numbering, false)) shown.push_back(*text);
    EXPECT_EQ(shown, c.shown) << c.stored_start << " by " << c.count_by;
  }

  // A skipping paragraph is not counted; a line of another mode is counted
  // and shows nothing; the format keeps what stands around "{{#}}".
  LineNumbering numbering;
  numbering.SetFormat(StringRef("L{{#}}."));
  LineNumberCounter every;
  EXPECT_EQ(every.NextLine(&numbering, false).value_or(""), "L1.");
  EXPECT_FALSE(every.NextLine(&numbering, true).has_value());
  EXPECT_EQ(every.NextLine(&numbering, false).value_or(""), "L2.");
  numbering.m_mode = 1;
  EXPECT_FALSE(every.NextLine(&numbering, false).has_value());
  numbering.m_mode = 3;
  EXPECT_EQ(every.NextLine(&numbering, false).value_or(""), "L4.");
  EXPECT_FALSE(every.NextLine(nullptr, false).has_value());
  EXPECT_EQ(every.Counted(), 4);
  EXPECT_EQ(LineNumberX(2880, 400, 720), 1760);
}

TEST(LineDecorations, BreakMarkSizes) {
  struct Case {
    Int32 label;
    double requested;
    Int32 side, width;
  } cases[] = {
      {0, 0, 90, 180},        // an empty label: 4.5 pt, the rules meet
      {0, 20, 400, 800},      // the requested width wins
      {2000, 10, 90, 2180},   // a wide label: 2.25 pt rules each side
      {2000, 100, 1000, 4000},
  };
  for (const Case& c : cases) {
    const BreakMarkGeometry g = BreakMarkSize(c.label, c.requested);
    EXPECT_EQ(g.side, c.side) << c.label << " " << c.requested;
    EXPECT_EQ(g.width, c.width) << c.label << " " << c.requested;
  }
  test::RecordingContentHandler h;
  DrawBreakMarkRules(h, BreakMarkSize(2000, 10), 2000);
  const std::vector<std::string> moves = {"MoveRelative(0,-60)", "LineRelative(90,0)", "MoveRelative(2000,0)",
                                          "LineRelative(90,0)", "MoveRelative(-2180,60)"};
  std::vector<std::string> got;
  for (const std::string& c : h.Calls())
    if (c.rfind("MoveRelative", 0) == 0 || c.rfind("LineRelative", 0) == 0) got.push_back(c);
  EXPECT_EQ(got, moves);
}

TEST(LineDecorations, ParagraphMarkHeightCorrection) {
  struct Case {
    const char* name;
    double multiple, offset;
    Int32 correction;
  } cases[] = {
      {"half spacing: about half the single height", 0.5, 0, -500},
      {"single spacing", 1.0, 0, 0},
      {"wider than single", 1.5, 0, 0},
      {"raised baseline: the shifted descent is gone in both boxes", 0.5, 10, -400},
      {"lowered baseline: the shifted ascent is gone in the spaced box", 0.5, -10, -500},
      {"raised a little", 0.5, 1, -500},
      {"a multiple of 0 counts as single, as for lines", 0, 0, 0},
      {"a negative multiple", -1, 0, 0},
      {"not a number", std::nan(""), 0, 0},
      {"offset not a number", 0.5, std::nan(""), -500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParagraphMarkHeightCorrection(800, 200, c.multiple, c.offset), c.correction);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
