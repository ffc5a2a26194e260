/*
 * Pins down the arithmetic and bookkeeping of laying out text lines: heights and indents on a
 * grid, room beside floats, page break hints, justification gaps, decoration strokes, the font key
 * table and list labels. Many tests run through a table of literal inputs and worked results,
 * where a trace or a streamed name tells which row failed. Lengths are whole units at 40 to the
 * point, so a 9 point pitch is 360. The space statistics, the font key table and the list counter
 * carry state from call to call, so the order of the calls in their tests matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FontKeyCharacterTable.h"
#include "Layout/FlowDocument/impl/LineGeometry.h"
#include "Layout/FlowDocument/impl/ListLabels.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"
#include "support/RecordingContentHandler.h"
#include "support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// The natural height is rounded up to whole pitches, though to no fewer than `multiple` of them,
// and the added space is split around the line. At pitch 360 a height of 500 becomes 720, which
// adds 220, or 110 on each side. For 501 the added 219 is odd, and the spare unit goes below: 109
// and 110.
TEST(LineGeometryTest, GridMultiples) {
  struct Case {
    Int32 natural;
    double pitch_points;
    Int32 multiple;
    Int32 height, above, below;
  };
  const Case cases[] = {
      {500, 9, 1, 720, 110, 110},  // X = 360: two pitches
      {720, 9, 1, 720, 0, 0},
      {100, 9, 3, 1080, 490, 490},  // at least n pitches
      {501, 9, 1, 720, 109, 110},
      {500, 0, 1, 500, 0, 0},       // pitch 0: no grid, no division
      {500, -9, 1, 500, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.natural << " " << k.pitch_points);
    const GridLineHeight g = SnapLineToGrid(k.natural, k.pitch_points, k.multiple);
    EXPECT_EQ(g.height, k.height);
    EXPECT_EQ(g.add_above, k.above);
    EXPECT_EQ(g.add_below, k.below);
  }
}

TEST(LineGeometryTest, RightIndentOnTheCharacterGrid) {
  // Pitch round(40 x (2 + 10)) = 480; usable 10000 - 0 - 0 leaves 400.
  EXPECT_EQ(GridAdjustedEndIndent(10000, 0, 0, 2, 10), 400);
  // The end indent grows by what whole pitches cannot fill: 10000 - 150 = 9850 holds twenty
  // pitches of 480, and the 250 left over makes the indent 300. A pitch of zero or less returns
  // the end indent as given, since a remainder by zero is undefined.
  EXPECT_EQ(GridAdjustedEndIndent(10000, 100, 50, 2, 10), 50 + (10000 - 150) % 480);
  EXPECT_EQ(GridAdjustedEndIndent(10000, 0, 77, 0, 0), 77) << "pitch 0 is skipped";
  EXPECT_EQ(GridAdjustedEndIndent(10000, 0, 77, -3, 1), 77);
}

TEST(LineGeometryTest, RotatedLinesStayFinite) {
  // Near a quarter turn the cosine approaches zero and w / cos grows without bound, so the angle
  // must be held to kMaxLineAngleDegrees. The list has exact quarter turns, one angle just short
  // of 90 and magnitudes far beyond a full turn.
  for (double angle : {90.0, -90.0, 270.0, 89.95, 1e300, -1e300}) {
    SCOPED_TRACE(angle);
    const RotatedLine r = LineRotation(angle, 10000, 400, 100);
    EXPECT_LE(std::fabs(r.radians), kMaxLineAngleDegrees * 3.14159265358979323846 / 180.0 + 1e-12);
    EXPECT_GE(r.growth, 0);
  }
  // NaN fails every ordered comparison, so a plain clamp need not catch it; the growth must still
  // come out as 0.
  EXPECT_EQ(LineRotation(std::nan(""), 10000, 400, 100).growth, 0);
  const RotatedLine flat = LineRotation(0, 10000, 400, 100);
  EXPECT_EQ(flat.growth, 0);
  // The cosine of 60 degrees is 0.5, so a width of 10000 grows to 20000. An angle of 420 less one
  // full turn is the same 60.
  const RotatedLine sixty = LineRotation(60, 10000, 400, 100);
  EXPECT_EQ(sixty.growth, 10000);  // w / cos 60 - w
  EXPECT_EQ(LineRotation(420, 10000, 400, 100).growth, 10000) << "angles wrap";
}

TEST(LineGeometryTest, RangesBesideFloats) {
  // A line from 0 to 10000 with a float over [3000, 6000).
  std::vector<LineRange> r = FreeLineRanges(0, 10000, 0, {{3000, 6000}});
  // Floats are passed as [from, to), but the results are start and width: {6000, 4000} runs from
  // 6000 to 10000.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (LineRange{0, 3000}));
  EXPECT_EQ(r[1], (LineRange{6000, 4000}));
  // Intervals narrower than 720 are dropped; 720 is kept.
  r = FreeLineRanges(0, 10000, 0, {{719, 5000}, {5720, 20000}});
  // The stretch from 0 to 719 is one unit too narrow and goes; the one from 5000 to 5720 is
  // exactly 720 wide and stays.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (LineRange{5000, 720}));
  // A positive first-line offset is taken from the first interval.
  r = FreeLineRanges(0, 10000, 500, {{3000, 6000}});
  EXPECT_EQ(r[0], (LineRange{500, 2500}));
  // Overlapping floats, out of order, one reaching past the line.
  r = FreeLineRanges(1000, 9000, 0, {{8000, 20000}, {2000, 4000}, {3000, 5000}});
  // Once ordered and joined, the floats cover 2000 to 5000 and everything from 8000 on. That
  // leaves 1000 to 2000 and 5000 to 8000.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (LineRange{1000, 1000}));
  EXPECT_EQ(r[1], (LineRange{5000, 3000}));
  // An empty result has two opposite meanings: no float cuts the line, or the floats leave no room
  // in it. A caller must know which one applies; the `touched` argument of RangesStillMatch
  // carries that knowledge.
  EXPECT_TRUE(FreeLineRanges(0, 10000, 0, {}).empty()) << "no floats: one full range";
  EXPECT_TRUE(FreeLineRanges(0, 10000, 0, {{-5, 20000}}).empty()) << "no room at all";
}

TEST(LineGeometryTest, RangesStillMatchAtTheFinalLineHeight) {
  const LineRange full{0, 10000};
  const std::vector<LineRange> cut{{0, 3000}, {6000, 4000}};
  struct Case {
    const char* name;
    std::vector<LineRange> in_use, again;
    bool touched, match;
  };
  // An empty `in_use` stands for a full line, so it matches a single range equal to `full`. When
  // no float touches the taller band, `again` is ignored and the ranges hold. When one does, an
  // empty `again` means a blocked band and never a match, as the last row shows.
  const Case cases[] = {
      {"no float reaches the taller band", cut, {}, false, true},
      {"the same ranges", cut, cut, true, true},
      {"a float cuts the taller band elsewhere", cut, {{0, 2000}, {6000, 4000}}, true, false},
      {"a full line now beside a float", {}, {{0, 3000}}, true, false},
      {"a full line and one full range", {}, {full}, true, true},
      {"the taller band is blocked", cut, {}, true, false},
  };
  for (const Case& k : cases) EXPECT_EQ(RangesStillMatch(k.in_use, k.again, k.touched, full), k.match) << k.name;
}

TEST(LineGeometryTest, LineNumbersAndCountBy) {
  struct Case {
    Int32 count_by, start;
    std::vector<Int32> shown;  // among lines 1 to 12
  };
  const Case cases[] = {
      {5, 0, {5, 10}},
      {1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},   // 0 counts as 1
      {-4, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {3, 1, {2, 5, 8, 11}},
  };
  for (const Case& k : cases) {
    std::vector<Int32> shown;
    for (Int32 n = 1; n <= 12; ++n)
      if (ShowsLineNumber(n, k.start, k.count_by)) shown.push_back(n);
    EXPECT_EQ(shown, k.shown) << k.count_by;
  }
  EXPECT_EQ(LineNumberText("{{#}}", 15), "15");
  EXPECT_EQ(LineNumberText("(line {{#}})", 3), "(line 3)");
  EXPECT_EQ(LineNumberText("plain", 3), "plain");
}

TEST(LineGeometryTest, WidowAndOrphanHints) {
  // O = 2, W = 2, a five-line paragraph: lines 2 to 4 may break after them;
  // line 5 withdraws one (min(3, 1)) before its own.
  std::vector<std::vector<std::string>> hints;
  for (Int32 n = 1; n <= 5; ++n) hints.push_back(ParagraphBreakHints(false, false, 2, 2, n, n == 5));
  EXPECT_TRUE(hints[0].empty());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(hints[i], (std::vector<std::string>{"{{PotentialParaBreak}}"}));
  EXPECT_EQ(hints[4], (std::vector<std::string>{"{{PopPotentialParaBreak}}", "{{PotentialParaBreak}}"}));
  // Keep lines together: only the end; keep with next: not even that.
  EXPECT_TRUE(ParagraphBreakHints(true, false, 2, 2, 3, false).empty());
  EXPECT_EQ(ParagraphBreakHints(true, false, 2, 2, 3, true).size(), 1u);
  EXPECT_TRUE(ParagraphBreakHints(true, true, 2, 2, 3, true).empty());
  EXPECT_EQ(ParagraphBreakHints(false, true, 1, 3, 6, true),
            (std::vector<std::string>(2, "{{PopPotentialParaBreak}}")));
}

TEST(LineGeometryTest, JustificationExtras) {
  // Each of the 4 gaps gets 2, and the remaining 2 units go one each to the first gaps, so the
  // extras add up to exactly 10. With no gaps, or nothing to spread, the list is empty rather than
  // filled with zeros.
  EXPECT_EQ(JustificationExtras(10, 4), (std::vector<Int32>{3, 3, 2, 2}));
  EXPECT_TRUE(JustificationExtras(10, 0).empty());
  EXPECT_TRUE(JustificationExtras(0, 3).empty());
}

TEST(LineGeometryTest, SpaceStatisticsCountTheGapsBetweenPieces) {
  // Kinds: 0 space, 1 word with its space, 2 word, 5 CJK opening mark.
  struct Step {
    UInt32 kind;
    Int32 spaces, trailing;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Int32 pieces, gaps, after_first, pending;
    Int64 trailing;
  };
  // A gap waits in pending_gaps until another piece follows, so spaces at the end of a line are
  // never counted as gaps, while their width enters total_trailing at once. In the leading space
  // row that space becomes a gap when the first word arrives, but it precedes the first piece and
  // so stays out of gaps_after_first: 2 gaps, 1 after the first.
  const std::vector<Case> cases = {
      {"words with their spaces", {{1, 0, 25}, {1, 0, 25}, {2, 0, 0}}, 3, 2, 2, 0, 50},
      {"three spaces between words", {{2, 0, 0}, {0, 3, 75}, {2, 0, 0}}, 2, 3, 3, 0, 75},
      {"spaces at the end stay pending", {{2, 0, 0}, {0, 2, 50}}, 1, 0, 0, 2, 50},
      {"leading spaces count before the first piece only", {{0, 1, 25}, {2, 0, 0}, {1, 0, 25}, {2, 0, 0}}, 3, 2, 1,
       0, 50},
      {"a CJK mark leaves a gap without trailing width", {{5, 0, 0}, {2, 0, 0}}, 2, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SpaceStatistics s;
    for (const Step& step : c.steps) s.AddPieceStatistics(step.kind, step.spaces, step.trailing);
    EXPECT_EQ(s.pieces, c.pieces) << c.name;
    EXPECT_EQ(s.gaps, c.gaps) << c.name;
    EXPECT_EQ(s.gaps_after_first, c.after_first) << c.name;
    EXPECT_EQ(s.pending_gaps, c.pending) << c.name;
    EXPECT_EQ(s.total_trailing, c.trailing) << c.name;
  }
}

TEST(LineGeometryTest, DecorationLinePaths) {
  struct Case {
    bool double_line, split;
    std::vector<std::string> calls;
  };
  // The moves are relative and the steps of each path add up to zero, so the pen returns to where
  // it began. The double line has its first stroke at 40 - 10 = 30 and its second 10 + 5 = 15
  // further on, drawn backwards from where the first ended. The split line starts its second
  // stroke one width further on and 3 x 8 = 24 in, which leaves 500 - 24 = 476 to draw.
  const Case cases[] = {
      {false, false, {"MoveRelative(100,40)", "LineRelative(500,0)", "MoveRelative(-600,-40)"}},
      {true, false,
       {"MoveRelative(100,30)", "LineRelative(500,0)", "MoveRelative(0,15)", "LineRelative(-500,0)",
        "MoveRelative(-100,-45)"}},
      {false, true,
       {"MoveRelative(100,30)", "LineRelative(500,0)", "MoveRelative(-476,10)", "LineRelative(476,0)",
        "MoveRelative(-600,-40)"}},
  };
  for (const Case& k : cases) {
    test::RecordingContentHandler h;
    DecorationStroke d;
    d.start = 100, d.length = 500, d.width = 10, d.gap = 5, d.position = 40, d.split_unit = 8;
    d.double_line = k.double_line, d.split = k.split;
    DrawDecorationLine(h, d);
    std::vector<std::string> calls;
    for (const auto& c : h.Calls()) calls.push_back(c);
    EXPECT_EQ(calls, k.calls) << k.double_line << k.split;
  }
}

TEST(LineGeometryTest, DecorationRangesMerge) {
  // Two touching stretches of one style draw one line; another style in
  // between splits it into three.
  std::vector<DecorationRange> merged = MergeDecorationRanges({{0, 100, 1, 0}, {100, 50, 1, 0}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].length, 150);
  merged = MergeDecorationRanges({{0, 100, 1, 0}, {100, 50, 2, 0}, {150, 80, 1, 0}});
  ASSERT_EQ(merged.size(), 3u);
  // No longer than twice the border: not drawn.
  merged = MergeDecorationRanges({{0, 20, 1, 10}, {20, 21, 1, 10}});
  // The length is tested on single ranges before they merge: 20 is not more than 2 x 10 and goes,
  // 21 is and stays. Merging first would have given one range of 41 starting at 0.
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].start, 20);
  // A gap keeps them apart.
  EXPECT_EQ(MergeDecorationRanges({{0, 100, 1, 0}, {110, 50, 1, 0}}).size(), 2u);
  // Ranges have to arrive in order along the line; a start that falls back from 500 to 0 raises an
  // exception instead of being sorted into place.
  EXPECT_THROW(MergeDecorationRanges({{500, 100, 1, 0}, {0, 50, 2, 0}}), LayoutAssertException);
}

TEST(FontKeyTableTest, PendingKeysMergeOncePerNine) {
  FontKeyCharacterTable table;
  // Later checks compare addresses with this one, not just keys: an entry has to stay where it is
  // when its key moves from the pending part to the sorted part, or a pointer held across lookups
  // would dangle.
  FontKeyEntry* first = &table.FindOrAddFontKey(StringRef("K0"));
  for (int i = 1; i < 8; ++i) table.FindOrAddFontKey(StringRef(("K" + std::to_string(i)).c_str()));
  // A pending key after seven others: the same entry, not a second one.
  EXPECT_EQ(&table.FindOrAddFontKey(StringRef("K0")), first);
  EXPECT_EQ(table.PendingCount(), 8u);
  table.FindOrAddFontKey(StringRef("K8"));
  // Nine new keys stay pending.
  EXPECT_EQ(table.PendingCount(), 9u);
  EXPECT_EQ(table.SortedCount(), 0u);
  // The next lookup, whatever its key, merges first; a merged key is found
  // by the binary search and keeps its entry.
  EXPECT_EQ(&table.FindOrAddFontKey(StringRef("K0")), first);
  EXPECT_EQ(table.SortedCount(), 9u);
  EXPECT_EQ(table.PendingCount(), 0u);
  EXPECT_EQ(&table.FindOrAddFontKey(StringRef("K3")), &table.FindOrAddFontKey(StringRef("K3")));
  EXPECT_EQ(table.PendingCount(), 0u) << "a sorted key is found, not added";
  // K9 is new, so it starts the next pending group while the nine sorted keys stay as they are.
  table.FindOrAddFontKey(StringRef("K9"));
  EXPECT_EQ(table.PendingCount(), 1u);
}

TEST(FontKeyTableTest, KeyOrderAndCharacters) {
  // A key comes before the longer keys it begins, and no key is less than itself. A binary search
  // relies on such a strict order.
  EXPECT_TRUE(FontKeyCharacterTable::KeyLess(StringRef("Arial"), StringRef("Arial_B")));
  EXPECT_TRUE(FontKeyCharacterTable::KeyLess(StringRef("Arial_B"), StringRef("Arial_I")));
  EXPECT_FALSE(FontKeyCharacterTable::KeyLess(StringRef("Arial_B"), StringRef("Arial_B")));
  FontKeyCharacterTable table;
  // These are exactly nine keys, out of order. With eight, the lookup of D would only fill up the
  // pending part and SortedCount would still be 0.
  for (const char* k : {"Arial_I", "Arial_B", "Arial", "Times", "Arial_B_I", "Symbol_SYM", "Cambria_MATH", "A", "B"})
    table.FindOrAddFontKey(StringRef(k));
  table.FindOrAddFontKey(StringRef("D"));  // merges the nine, then adds D
  std::vector<std::string> sorted;
  for (std::size_t i = 0; i < table.SortedCount(); ++i) sorted.push_back(table.SortedAt(i).key);
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "Arial", "Arial_B", "Arial_B_I", "Arial_I", "B", "Cambria_MATH",
                                              "Symbol_SYM", "Times"}));
  EXPECT_EQ(table.PendingCount(), 1u);
  // Characters gather in the entry over several calls, and coverage ignores their order and
  // repeats. The letter d is never collected, so text with it is not covered.
  table.CollectCharacters(StringRef("Arial"), StringRef("abc"));
  table.CollectCharacters(StringRef("Arial"), StringRef("cab"));
  EXPECT_TRUE(table.FindOrAddFontKey(StringRef("Arial")).codes.CoversText(StringRef("bca")));
  EXPECT_FALSE(table.FindOrAddFontKey(StringRef("Arial")).codes.CoversText(StringRef("d")));
  // Looking up without adding, pending or sorted; the keys in key order.
  EXPECT_EQ(table.Find(StringRef("D")), &table.FindOrAddFontKey(StringRef("D")));
  EXPECT_EQ(table.Find(StringRef("Arial_B")), &table.FindOrAddFontKey(StringRef("Arial_B")));
  // A miss in Find must leave the table as it was, whereas FindOrAddFontKey would create an entry
  // for the same key.
  const std::size_t size = table.Size();
  EXPECT_EQ(table.Find(StringRef("Arial_X")), nullptr);
  EXPECT_EQ(table.Size(), size);
  EXPECT_EQ(table.Keys(), (std::vector<std::string>{"A", "Arial", "Arial_B", "Arial_B_I", "Arial_I", "B", "Cambria_MATH",
                                                   "D", "Symbol_SYM", "Times"}));
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find(StringRef("D")), nullptr);
}

TEST(FontKeyTableTest, FontUsageOrder) {
  // Longer names come first, measured in bytes: the accented name has 2 + 1 + 2 = 5 and so ranks
  // with Arial. Names of equal length run downwards by unsigned byte, 0xC3 before A and Arial
  // before Abcde. The styles of one name run upwards, from none to Italic.
  struct Key {
    const char* name;
    const char* style;
  };
  // In map order.
  const Key keys[] = {{"Helvetica", ""},  {"\xC3\xA9t\xC3\xA9", ""}, {"Arial", ""}, {"Arial", "Bold"},
                      {"Arial", "BoldItalic"}, {"Arial", "Italic"}, {"Abcde", ""}, {"Zz", ""}, {"Aa", ""}};
  const std::size_t n = sizeof(keys) / sizeof(keys[0]);
  for (std::size_t i = 0; i < n; ++i) {
    // Each pair is tried in both directions and each key against itself, so the comparison is
    // shown to be strict, as an ordered map requires.
    for (std::size_t j = 0; j < n; ++j) {
      SCOPED_TRACE(::testing::Message() << i << " " << j);
      EXPECT_EQ(FontUsageKeyLess(StringRef(keys[i].name), StringRef(keys[i].style), StringRef(keys[j].name),
                                 StringRef(keys[j].style)),
                i < j);
    }
  }
}

// Builds three ordered levels whose labels repeat the numbers above them: {0} stands for the
// number of level 0, written in that level's own format, which gives I.1. on level 1. The tests
// set the restart levels themselves.
SimpleListStyle LegalStyle() {
  SimpleListStyle style;
  const char* formats[] = {"{0}.", "{0}.{1}.", "{0}.{1}.{2}."};
  for (UInt32 i = 0; i < 3; ++i) {
    SimpleListStyleLevel& l = style.MutableLevel(i);
    l.SetOrdered(true);
    l.SetNumberFormat(i == 0 ? 3 : 1);  // upper roman, then decimal
    l.SetFormat(formats[i]);
  }
  return style;
}

TEST(ListLabelsTest, NumberingRestartsAndLegalLabels) {
  struct Step {
    Int32 level;
    bool restart;
    const char* label;
  };
  SimpleListStyle style = LegalStyle();
  style.MutableLevel(2).SetLegalNumFormat(true);
  style.MutableLevel(1).SetRestartLevel(0);
  style.MutableLevel(2).SetRestartLevel(1);
  const Step steps[] = {
      {0, false, "I."},      {1, false, "I.1."},   {1, false, "I.2."},  {2, false, "1.2.1."},  // legal: digits
      {0, false, "II."},     {1, false, "II.1."},  // restart level 0 restarts level 1
      {1, true, "II.1."},    // an item's own restart
      {2, false, "2.1.1."},  {7, false, "2.1.2."},  // past the style's levels: its last level
      {-3, false, "III."},
  };
  // One counter serves all the steps, so a label depends on the items before it. The item with its
  // own restart repeats II.1. where II.2. would follow, and the next level 2 item begins again at
  // 2.1.1. because level 1 has had new items. Level 7 is clamped to 2, and level -3 to 0, which
  // gives III.
  ListCounter counter;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.level);
    EXPECT_EQ(NumberListItem(counter, style, s.level, s.restart, StringRef()), s.label);
  }
}

TEST(ListLabelsTest, LevelsWithoutRestartCountOn) {
  SimpleListStyle style = LegalStyle();
  style.MutableLevel(0).SetNumberFormat(1);
  // A restart level of -1 switches restarts off: level 1 counts on past the new item of level 0
  // and reaches 2.3. instead of 2.1.
  for (UInt32 i = 0; i < 3; ++i) style.MutableLevel(i).SetRestartLevel(-1);
  ListCounter counter;
  std::vector<std::string> labels;
  for (Int32 level : {0, 1, 1, 0, 1}) labels.push_back(NumberListItem(counter, style, level, false, StringRef()));
  EXPECT_EQ(labels, (std::vector<std::string>{"1.", "1.1.", "1.2.", "2.", "2.3."}));
  // A style without levels leaves nothing to clamp to. ClampListLevel reports that as -1, which
  // must not be used as an index, and the label is empty.
  SimpleListStyle none;
  EXPECT_EQ(NumberListItem(counter, none, 0, false, StringRef()), "");
  EXPECT_EQ(ClampListLevel(5, 0), -1);
  EXPECT_EQ(ClampListLevel(5, 3), 2);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
