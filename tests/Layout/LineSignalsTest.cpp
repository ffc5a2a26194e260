/*
 * Pins down how a signal inside a line is resolved, in two steps: SignalAction rewrites a signal
 * kind by the state of the line and its ranges, then SignalEffectOf maps the resulting action and
 * a line-breaking rule to an effect. The larger cases are tables with one row per case, and
 * SCOPED_TRACE names the row when a check fails. The other tests compare marker strings, break
 * labels, fill counts and separator widths with exact values.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/LineSignals.h"

namespace zel {
namespace Layout {
namespace {

TEST(LineSignalsTest, TheKindsTheirNamesAndWhatTheyDo) {
  struct Case {
    Int32 kind;
    const char* name;
    SignalEffect effect;  // under automatic line breaking
    SignalEffect no_breaks;  // under rule 5
  };
  using E = SignalEffect;
  const Case cases[] = {
      {2, "SignalTab", E::kTab, E::kTab},
      {3, "SignalNewLine", E::kEndLine, E::kContinue},
      {4, "SignalPageBreak", E::kPageBreak, E::kPageBreak},
      {5, "SignalColumnBreak", E::kColumnBreak, E::kColumnBreak},
      {6, "SignalTempTab", E::kTab, E::kTab},
      {7, "SignalZeroWidthNoBreakSpace", E::kMarkLine, E::kMarkLine},
      {8, "SignalBeginStructureTag", E::kBeginTag, E::kBeginTag},
      {9, "SignalEndStructureTag", E::kEndTag, E::kEndTag},
      {10, "SignalRefTarget", E::kTarget, E::kTarget},
      {11, "SignalCarriageReturn", E::kForcedEndLine, E::kContinue},
      {12, "SignalNewLineClearAll", E::kEndLineClearAll, E::kContinue},
      {13, "SignalNewLineClearLeft", E::kEndLine, E::kContinue},   // no ranges: a new line
      {14, "SignalNewLineClearRight", E::kEndLine, E::kContinue},
      {15, "SignalNextRange", E::kNextRange, E::kNextRange},
      {16, "SignalLineHeightHint", E::kLineHeightHint, E::kLineHeightHint},
      {17, "SignalSeparator", E::kSeparator, E::kSeparator},
      {18, "SignalContinuationSeparator", E::kContinuationSeparator, E::kContinuationSeparator},
      {19, "SignalNewLineIfNotEmpty", E::kEndLine, E::kContinue},  // after an item
      {20, "SignalBadFloat", E::kBadFloat, E::kBadFloat},
  };
  SignalRangeState state;
  // Row 19 needs this: on a line without items SignalAction turns that kind into 7, whose effect
  // is kMarkLine and not kEndLine.
  state.line_has_items = true;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_STREQ(LineSignalName(k.kind), k.name);
    const Int32 action = SignalAction(k.kind, state);
    EXPECT_EQ(SignalEffectOf(action, 1), k.effect);
    // Only the line-ending kinds (3, 11 to 14 and 19) change under rule 5, where they give
    // kContinue; the other rows expect the same effect under both rules.
    EXPECT_EQ(SignalEffectOf(action, 5), k.no_breaks);
  }
  EXPECT_STREQ(LineSignalName(0), "eSignalIDInvalid");
  EXPECT_STREQ(LineSignalName(1), "SignalNone");
  // A number outside 0 to 20 gets an empty name, not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(LineSignalName(21), "");
  EXPECT_STREQ(LineSignalName(-1), "");
  // Kinds 0 and 1 have names but no effect, so they must throw just like numbers out of range.
  for (Int32 bad : {0, 1, 21, -5}) {
    try {
      SignalEffectOf(bad, 1);
      ADD_FAILURE() << bad;
    } catch (const LayoutAssertException& e) {
      EXPECT_NE(std::string(e.what()).find("unexpected case"), std::string::npos);
    }
  }
}

TEST(LineSignalsTest, NewLineIfNotEmptyOnlyMarksAnEmptyLine) {
  SignalRangeState state;
  EXPECT_EQ(SignalAction(SignalNewLineIfNotEmpty, state), SignalZeroWidthNoBreakSpace);
  state.line_has_items = true;
  EXPECT_EQ(SignalAction(SignalNewLineIfNotEmpty, state), SignalNewLine);
}

// The result is one of three kinds: 3 (new line), 12 (clear all) or 15 (next range). For example,
// kind 13 in the first of two left-to-right ranges gives 15 if that range reaches the line's start
// and 12 if it does not; with a single range reaching the start it gives 3.
TEST(LineSignalsTest, ClearRulesByRangePosition) {
  struct Case {
    // n is the number of ranges and i counts from 0, so i = n - 1 is the last range; n = 0 stands
    // for a line without ranges.
    Int32 kind, n, i;
    bool rtl, reaches_start, reaches_end;
    Int32 action;
  };
  const Case cases[] = {
      {14, 0, 0, false, false, false, 3},
      {14, 3, 0, false, false, false, 12},   // not the last range
      {14, 2, 1, false, false, false, 12},   // last range, short of the line's end
      {14, 2, 1, false, false, true, 3},
      {14, 2, 0, true, false, false, 12},    // rtl, not the last range
      {14, 1, 0, true, false, true, 3},      // rtl, one range
      {14, 2, 1, true, false, true, 15},
      {14, 2, 1, true, false, false, 12},
      {13, 0, 0, false, false, false, 3},
      {13, 2, 1, false, false, false, 3},    // not the first range
      {13, 2, 0, false, false, false, 12},   // the first range, short of the line's start
      {13, 1, 0, false, true, false, 3},
      {13, 2, 0, false, true, false, 15},
      {13, 1, 0, true, false, false, 3},     // rtl with one range
      {13, 3, 0, true, false, false, 12},
      {13, 2, 1, true, false, true, 3},
      {13, 2, 1, true, false, false, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.kind << " n=" << k.n << " i=" << k.i << " rtl=" << k.rtl);
    SignalRangeState s;
    s.range_count = k.n;
    s.range_index = k.i;
    s.right_to_left = k.rtl;
    s.reaches_line_start = k.reaches_start;
    s.reaches_line_end = k.reaches_end;
    EXPECT_EQ(SignalAction(k.kind, s), k.action);
  }
}

TEST(LineSignalsTest, MarkerTexts) {
  EXPECT_STREQ(kMarkNextLine, "{{NextLine}}");
  EXPECT_STREQ(kMarkPageBreak, "{{PageBreak}}");
  EXPECT_STREQ(kMarkParagraph, "{{ParagraphMark}}");
  EXPECT_STREQ(kMarkPotentialParaBreak, "{{PotentialParaBreak}}");
  EXPECT_STREQ(kMarkPopPotentialParaBreak, "{{PopPotentialParaBreak}}");
  EXPECT_STREQ(kMarkExpectFillBegin, "{{ExpectFillText}}1");
  EXPECT_STREQ(kMarkExpectFillEnd, "{{ExpectFillText}}0");
  // Runs of 5 (left-to-right) and 3 (right-to-left) characters, in that
  // visual order: the last run first.
  EXPECT_EQ(BidiLineLengthsMarker({{5, false}, {3, true}}), "{{R2LLineLen}}-3,5,");
  // No runs give an empty string, not a bare prefix.
  EXPECT_EQ(BidiLineLengthsMarker({}), "");
  EXPECT_EQ(WhitespaceFillMarker(120, 0), "{{WhitespaceFill}}120,0");
  EXPECT_EQ(NamedDestinationTag(12, "intro"), "<<#NonStruct::12>>intro");
  // The leading underscore keeps the name out of the result, while the tag with its number stays.
  EXPECT_EQ(NamedDestinationTag(12, "_hidden"), "<<#NonStruct::12>>");
}

TEST(LineSignalsTest, BreakLabelsUseNoBreakSpaces) {
  // UTF-8 for U+00A0. It is joined on with + because a hex escape takes in every hex digit after
  // it: written in one literal, the B of "Break" would become part of the last escape.
  const std::string nb = "\xC2\xA0";
  EXPECT_EQ(SectionBreakLabel(1), "Section" + nb + "Break" + nb + "(Next" + nb + "Page)");
  EXPECT_EQ(SectionBreakLabel(2), "Section" + nb + "Break" + nb + "(Odd" + nb + "Page)");
  EXPECT_EQ(SectionBreakLabel(3), "Section" + nb + "Break" + nb + "(Even" + nb + "Page)");
  EXPECT_EQ(SectionBreakLabel(4), "Section" + nb + "Break" + nb + "(Continuous)");
  EXPECT_EQ(SectionBreakLabel(5), "Section" + nb + "Break" + nb + "(Next" + nb + "Column)");
  // A kind without a label of its own falls back to this text, which has an ordinary space.
  EXPECT_EQ(SectionBreakLabel(9), "Section Break");
  EXPECT_EQ(PageBreakLabel(), "Page" + nb + "Break");
}

TEST(LineSignalsTest, FillsAndSeparators) {
  struct Case {
    Int32 width, advance, at_least_one, repeats;
  };
  // The count is of whole copies: 95 / 20 gives 4 and leaves 15 units unfilled. at_least_one lifts
  // a count of 0 to 1 only when the advance is positive, as the row with advance -3 shows.
  const Case cases[] = {
      {95, 20, 0, 4},            // "#" into 95 units: 4 copies, 80 units
      {15, 20, 0, 0},            // does not fit: nothing
      {15, 20, 1, 1},            // at least one
      {100000000, 1, 0, kMaxFillRepeats},  // a fill glyph of advance 1 across a wide line
      {100, 0, 0, 0},            // no advance
      {100, -3, 1, 0},
      {-5, 10, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << "/" << k.advance);
    EXPECT_EQ(FillRepeatCount(k.width, k.advance, k.at_least_one), k.repeats);
  }
  // The plain separator stops at 5760 units and shrinks to a narrower line, as with 3000 below;
  // the continuation separator takes the full width.
  EXPECT_EQ(SeparatorWidth(SignalSeparator, 9000), 5760);
  EXPECT_EQ(SeparatorWidth(SignalContinuationSeparator, 9000), 9000);
  EXPECT_EQ(SeparatorWidth(SignalSeparator, 3000), 3000);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
