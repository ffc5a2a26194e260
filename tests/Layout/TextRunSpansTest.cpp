#include "Layout/FlowDocument/TextRunSpans.h"

#include "Layout/FlowDocument/FlowContract.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// A word or a run of spaces; the break class tells which, the direction
// class is the first byte.
SpanEntry MeasureWord(StringRef text) {
  const bool space = text[0] == ' ';
  UInt32 n = 1;
  while (n < text.size() && (text[n] == ' ') == space) ++n;
  return SpanEntry{0, n, space ? 1u : 2u, static_cast<UInt8>(text[0])};
}

std::vector<SpanEntry> Split(StringRef text) {
  std::vector<SpanEntry> spans;
  for (UInt32 d = 0; d < text.size();) {
    SpanEntry s = MeasureWord(StringRef(text.Data() + d, text.size() - d));
    s.offset = d;
    spans.push_back(s);
    d += s.length;
  }
  return spans;
}

std::vector<SpanEntry> Read(const TextRunSpans& list) {
  std::vector<SpanEntry> out;
  for (UInt32 i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
  return out;
}

const std::string kParagraph = "one  two three   four five";

TEST(TextRunSpans, EveryRunReadsAsItsOwnSplit) {
  const std::vector<SpanEntry> table = Split(kParagraph);
  int measured_calls = 0;
  const SpanMeasure measure = [&](StringRef t) {
    ++measured_calls;
    return MeasureWord(t);
  };
  for (UInt32 start = 0; start < kParagraph.size(); ++start) {
    for (UInt32 end = start + 1; end <= kParagraph.size(); ++end) {
      SCOPED_TRACE(testing::Message() << "run [" << start << ", " << end << ")");
      const StringRef run(kParagraph.data() + start, end - start);
      const std::vector<SpanEntry> expected = Split(run);
      for (bool reversed : {false, true}) {
        TextRunSpans list;
        measured_calls = 0;
        list.Build(table, start, run, measure, reversed);
        EXPECT_EQ(list.GetState(), TextRunSpans::kWindow);
        std::vector<SpanEntry> want = expected;
        if (reversed) std::reverse(want.begin(), want.end());
        EXPECT_EQ(Read(list), want);
        // Only the pieces outside the window were measured.
        EXPECT_EQ(UInt32(measured_calls), list.Count() - (list.WindowEnd() - list.WindowStart()));
        list.Materialize();
        EXPECT_EQ(list.GetState(), TextRunSpans::kPlain);
        EXPECT_EQ(Read(list), want);
      }
    }
  }
}

TEST(TextRunSpans, WindowBoundaries) {
  const std::vector<SpanEntry> table = Split(kParagraph);  // one|  |two| |three|   |four| |five
  static const struct {
    UInt32 start, end;
    UInt32 leading, window_start, window_end;
  } kCases[] = {
      {14, 16, 1, 0, 0},   // inside "three   ": own pieces only, empty window
      {0, 26, 1, 1, 8},    // whole text: "one" measured, the last span "five" too
      {5, 13, 1, 3, 4},    // starts at "two": measured itself, window from the next span
      {3, 8, 1, 2, 2},     // "  two": the span ending at the run end is measured
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "run [" << c.start << ", " << c.end << ")");
    TextRunSpans list;
    list.Build(table, c.start, StringRef(kParagraph.data() + c.start, c.end - c.start), MeasureWord, false);
    EXPECT_EQ(list.LeadingCount(), c.leading);
    EXPECT_EQ(list.WindowStart(), c.window_start);
    EXPECT_EQ(list.WindowEnd() - list.WindowStart(), c.window_end - c.window_start);
  }
}

TEST(TextRunSpans, EmptyRunsAndFaultyMeasures) {
  const std::vector<SpanEntry> table = Split(kParagraph);
  TextRunSpans empty;
  empty.Build(table, 3, StringRef(), MeasureWord, false);
  EXPECT_EQ(empty.GetState(), TextRunSpans::kPlain);
  EXPECT_EQ(empty.Count(), 0u);

  // A measure that answers 0 or too much still ends and covers the run.
  for (UInt32 answer : {0u, 1000u}) {
    TextRunSpans list;
    list.Build(table, 0, StringRef(kParagraph), [answer](StringRef) { return SpanEntry{0, answer, 0, 0}; },
               false);
    UInt64 covered = 0;
    for (UInt32 i = 0; i < list.Count(); ++i) covered += list.At(i).length;
    EXPECT_EQ(covered, kParagraph.size());
  }
  // A table shorter than the text: the rest is measured.
  const std::vector<SpanEntry> short_table(table.begin(), table.begin() + 2);
  TextRunSpans list;
  list.Build(short_table, 0, StringRef(kParagraph), MeasureWord, false);
  EXPECT_EQ(Read(list), Split(kParagraph));
}

TEST(TextRunSpans, SecondBuildAppendsAPlainList) {
  const std::vector<SpanEntry> table = Split(kParagraph);
  TextRunSpans list;
  list.Build(table, 0, StringRef(kParagraph.data(), 8), MeasureWord, false);
  list.Build(table, 0, StringRef(kParagraph.data(), 8), MeasureWord, true);
  EXPECT_EQ(list.GetState(), TextRunSpans::kPlain);
  std::vector<SpanEntry> want = Split(StringRef(kParagraph.data(), 8));
  std::vector<SpanEntry> twice = want;
  twice.insert(twice.end(), want.rbegin(), want.rend());
  EXPECT_EQ(Read(list), twice);
}


// Spaces (class 0), a word with exactly one space after it (1), a word
// (2), as the classifier tells them.
SpanEntry MeasureClasses(StringRef text) {
  UInt32 n = 0;
  if (text[0] == ' ') {
    while (n < text.size() && text[n] == ' ') ++n;
    return SpanEntry{0, n, TextRunSpans::kSpaceClass, 0};
  }
  while (n < text.size() && text[n] != ' ') ++n;
  const bool one_space = n < text.size() && (n + 1 == text.size() || text[n + 1] != ' ');
  return SpanEntry{0, one_space ? n + 1 : n, one_space ? TextRunSpans::kWordSpaceClass : 2u, 0};
}

std::vector<SpanEntry> SplitClasses(StringRef text) {
  std::vector<SpanEntry> spans;
  for (UInt32 d = 0; d < text.size();) {
    SpanEntry e = MeasureClasses(StringRef(text.Data() + d, text.size() - d));
    e.offset = d;
    spans.push_back(e);
    d += e.length;
  }
  return spans;
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "(no exception)";
}

TEST(TextRunSpans, CuttingTheCurrentSpanLeavesTheRestForTheNextLine) {
  const std::string text = "alpha beta gamma";
  const StringRef full(text);
  const std::vector<SpanEntry> table = SplitClasses(full);  // "alpha " "beta " "gamma"
  struct Case {
    const char* name;
    bool reversed;
    UInt32 current, bytes;
    std::vector<SpanEntry> spans;  // after the cut
    UInt32 current_after;
    std::string remaining;
  };
  const Case cases[] = {
      {"a word with its space keeps its kind", false, 0, 3,
       {{0, 3, 3, 0}, {3, 3, 1, 0}, {6, 5, 1, 0}, {11, 5, 2, 0}}, 1, "ha beta gamma"},
      {"a word becomes split pieces", false, 2, 2, {{0, 6, 1, 0}, {6, 5, 1, 0}, {11, 2, 3, 0}, {13, 3, 3, 0}}, 3,
       "mma"},
      {"nothing placed, nothing cut", false, 1, 0, {{0, 6, 1, 0}, {6, 5, 1, 0}, {11, 5, 2, 0}}, 1, "beta gamma"},
      // Served from the end: the rest is the text up to the current span's end.
      {"right to left", true, 0, 2, {{11, 2, 3, 0}, {13, 3, 3, 0}, {6, 5, 1, 0}, {0, 6, 1, 0}}, 1,
       "alpha beta gamma"},
  };
  for (const Case& c : cases) {
    TextRunSpans list;
    list.Build(table, 0, full, MeasureClasses, c.reversed);
    ASSERT_EQ(list.GetState(), TextRunSpans::kWindow) << c.name;
    list.SetCurrentIndex(c.current);
    list.SplitCurrentSpan(1, c.bytes);
    EXPECT_EQ(list.GetState(), c.bytes != 0 ? TextRunSpans::kPlain : TextRunSpans::kWindow) << c.name;
    EXPECT_EQ(Read(list), c.spans) << c.name;
    EXPECT_EQ(list.CurrentIndex(), c.current_after) << c.name;
    const StringRef rest = list.RemainingText(full, c.reversed);
    EXPECT_EQ(std::string(rest.Data(), rest.size()), c.remaining) << c.name;
  }
  TextRunSpans list;
  list.Build(table, 0, full, MeasureClasses, false);
  list.SetCurrentIndex(3);
  EXPECT_EQ(list.RemainingText(full, false).size(), 0u) << "every span placed";
  list.SetCurrentIndex(2);
  EXPECT_EQ(MessageOf([&] { list.SplitCurrentSpan(9, 9); }), "part_1.m_size >= num_chars");
  EXPECT_EQ(Read(list), SplitClasses(full)) << "a refused cut changes nothing";
  // The text given must hold the spans.
  const StringRef shorter(text.data(), 8);
  EXPECT_EQ(MessageOf([&] { list.RemainingText(shorter, false); }), "start <= orig.size()");
  EXPECT_EQ(MessageOf([&] { list.RemainingText(shorter, true); }), "count <= orig.size()");
}

TEST(TextRunSpans, SpacesAtABreakAreSkipped) {
  const std::string text = "a   b c";
  const std::vector<SpanEntry> table = SplitClasses(StringRef(text));  // "a" "   " "b " "c"
  TextRunSpans list;
  list.Build(table, 0, StringRef(text), MeasureClasses, false);
  list.SkipSpacesAtBreak();
  EXPECT_EQ(list.CurrentIndex(), 0u) << "a word is not skipped";
  list.SetCurrentIndex(1);
  list.SkipSpacesAtBreak();
  EXPECT_EQ(list.CurrentIndex(), 2u);
  TextRunSpans spaces;
  const std::string blank = "    ";
  spaces.Build(SplitClasses(StringRef(blank)), 0, StringRef(blank), MeasureClasses, false);
  spaces.SkipSpacesAtBreak();
  EXPECT_EQ(spaces.CurrentIndex(), spaces.Count());
}

TEST(TextRunSpans, LineAccumulatorsSumAdvancesAndScaleExtras) {
  TextRunSpans list;
  list.SetScale(0.5);
  // Rounded to the nearest, ties to even.
  EXPECT_EQ(list.ScaledUnits(3.0), 2);
  EXPECT_EQ(list.ScaledUnits(5.0), 2);
  EXPECT_EQ(list.ScaledUnits(7.0), 4);
  EXPECT_EQ(list.ScaledUnits(-3.0), -2);
  list.ResetLineAccumulators(2);
  list.AddAdvance(2, 100);
  list.AddAdvance(0, 30);
  list.AddAdvance(3, 20);
  list.AddPlacedGlyphRun(400, 0, 1000, 0);
  // 60 units are 120 shaped units at half scale: all to the total, and
  // the leading offset by the share given.
  list.AddExtraToLastRun(60, 1.0);
  list.AddExtraToLastRun(60, 0.5);
  const TextRunSpans::LineAccumulators& line = list.Line();
  EXPECT_EQ(line.per_direction[2], 100);
  EXPECT_EQ(line.per_direction[0], 30);
  EXPECT_EQ(line.per_direction[3], 20);
  EXPECT_EQ(line.x_sum, 70);
  EXPECT_EQ(line.y_sum, 20);
  ASSERT_EQ(line.runs.size(), 1u);
  EXPECT_EQ(line.runs[0].total_advance, 640);
  EXPECT_EQ(line.runs[0].leading_offset, 180);
  EXPECT_EQ(line.end_x, 1000);
  list.ResetLineAccumulators(3);
  EXPECT_TRUE(list.Line().runs.empty());
  EXPECT_EQ(list.Line().x_sum, 0);
  EXPECT_EQ(list.Line().per_direction[2], 0);
  EXPECT_EQ(list.Line().direction, 3);
  // Without a run or with no scale, an extra changes nothing.
  list.AddExtraToLastRun(60, 1.0);
  EXPECT_TRUE(list.Line().runs.empty());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
