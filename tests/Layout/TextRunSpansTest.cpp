#include "Layout/FlowDocument/TextRunSpans.h"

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

}  // namespace
}  // namespace Layout
}  // namespace zel
