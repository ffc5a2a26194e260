// Laid-out text runs serve their spans from the source text's span list,
// and lines built from those spans are the lines built by classifying the
// text afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/LineBreakRules.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

// Words, doubled spaces, hyphens and dashes, CJK punctuation, Hebrew.
const std::string kText =
    "alpha beta-gamma  delta \xE2\x80\x94 \xE3\x80\x8C\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x8D\xE3\x80\x81"
    "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"
    " end-of-text";

struct RunPieces {
  flow_test::FlowDoc t;
  test::RecordingContentHandler h;
  std::unique_ptr<SimplePagination> p;
  std::shared_ptr<const std::string> text = std::make_shared<const std::string>(kText);
  std::vector<MutableTextRun*> runs;
  // Pieces of one source text cut inside words and between spans.
  explicit RunPieces(const std::vector<UInt32>& cuts) {
    p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    UInt32 from = 0;
    std::vector<UInt32> ends = cuts;
    ends.push_back(static_cast<UInt32>(text->size()));
    for (UInt32 end : ends) {
      LaidOutRequest request;
      request.kind = kPoolTextRun;
      request.shared_text = text;
      request.text = StringRef(text->data() + from, end - from);
      runs.push_back(dynamic_cast<MutableTextRun*>(p->Context().CreateLaidOut(request)));
      from = end;
    }
  }
};

TEST(LaidOutRunSpansTest, ARunsSpansAreTheSpansOfItsOwnText) {
  for (const std::vector<UInt32>& cuts : {std::vector<UInt32>{}, std::vector<UInt32>{3, 11, 24, 30, 47},
                                          std::vector<UInt32>{6, 17}}) {
    RunPieces pieces(cuts);
    for (MutableTextRun* run : pieces.runs) {
      ASSERT_NE(run, nullptr);
      for (bool hyphens : {false, true}) {
        const TextRunSpans& spans = run->Spans(hyphens, true);
        const StringRef text = run->Text();
        UInt32 at = 0;
        for (UInt32 i = 0; i < spans.Count(); ++i) {
          const SpanEntry e = spans.At(i);
          ASSERT_EQ(e.offset, at) << "spans tile the run";
          // Spans wholly inside the run are those classified from there.
          const ClassifiedSpan c = ClassifySpan(text.SubStr(static_cast<Int32>(at)), hyphens, true);
          EXPECT_EQ(e.length, c.length) << at;
          EXPECT_EQ(e.break_class, c.kind) << at;
          EXPECT_EQ(e.direction_class, c.direction) << at;
          at += e.length;
        }
        EXPECT_EQ(at, text.size());
      }
    }
    // A copy of a piece shares the source text's list and serves the same.
    MutableTextRun* copy = dynamic_cast<MutableTextRun*>(CloneMutablePart(pieces.runs.back()));
    ASSERT_NE(copy, nullptr);
    const TextRunSpans& a = pieces.runs.back()->Spans(false, true);
    const TextRunSpans& b = copy->Spans(false, true);
    ASSERT_EQ(a.Count(), b.Count());
    for (UInt32 i = 0; i < a.Count(); ++i) EXPECT_EQ(a.At(i), b.At(i));
  }
}

// Spans a run handed out stay its own when a copy of it asks with other
// rules: the copy gets a list of its own instead of the shared one being
// cut again under the first run.
TEST(LaidOutRunSpansTest, AListStaysWhileARunCutFromItLives) {
  RunPieces pieces({});
  MutableTextRun* run = pieces.runs.front();
  ASSERT_NE(run, nullptr);
  const TextRunSpans& spans = run->Spans(false, true);
  auto* copy = dynamic_cast<MutableTextRun*>(CloneMutablePart(run));
  ASSERT_NE(copy, nullptr);
  copy->Spans(true, true);
  UInt32 at = 0;
  for (UInt32 i = 0; i < spans.Count(); ++i) {
    const SpanEntry e = spans.At(i);
    const ClassifiedSpan c = ClassifySpan(run->Text().SubStr(static_cast<Int32>(at)), false, true);
    ASSERT_EQ(e.offset, at);
    EXPECT_EQ(e.length, c.length) << at;
    at += e.length;
  }
  EXPECT_EQ(at, run->Text().size());
}

// A text of many line feeds is cut into one run a line; the runs share the
// text's span list, classified once. Classified again for each run, the
// time grew with the square of the lines (minutes for this text).
TEST(LaidOutRunSpansTest, ManyLineFeedsInOneParagraphTakeLinearTime) {
  flow_test::FlowDoc t;
  std::string text;
  const int kLines = 20000;
  for (int i = 0; i < kLines; ++i) text += (i != 0 ? "\nline " : "line ") + std::to_string(i);
  flow_test::Paragraph(t.Body(), text);
  // One tall page: the time is that of the lines, not of the page breaks.
  PaginationDescription d;
  d.GetDefaultDescription().SetPageHeight(kLines * 20.0);
  NullContentStream out;
  const auto start = std::chrono::steady_clock::now();
  auto p = t.doc.CreatePagination(d, out, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);
}

// Over many pages, each page's pieces copied at its checkpoints and
// gathered again for its lines: the time stays linear in the lines. When
// every page copied or gathered the whole rest of the paragraph this took
// minutes.
TEST(LaidOutRunSpansTest, ManyLineFeedsOverManyPagesTakeLinearTime) {
  flow_test::FlowDoc t;
  std::string text;
  const int kLines = 100000;
  for (int i = 0; i < kLines; ++i) text += (i != 0 ? "\nline " : "line ") + std::to_string(i);
  flow_test::Paragraph(t.Body(), text);
  NullContentStream out;
  const auto start = std::chrono::steady_clock::now();
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  EXPECT_GT(flow_test::PaginateAll(*p), 1000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0);
}

// A text of many line feeds is cut into its pieces a few lines at a time,
// as pages reach them: every line is placed once and in order across the
// page breaks, with empty lines, tabs and a line feed at the very end.
TEST(LaidOutRunSpansTest, LinesCutAsThePagesReachThemComeOnceAndInOrder) {
  flow_test::FlowDoc t;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "line " + std::to_string(i);
    text += line;
    expected.push_back(line);
    text += i % 7 == 3 ? "\n\n" : (i % 11 == 5 ? "\t\n" : "\n");
  }
  SimpleParagraph* paragraph = flow_test::Paragraph(t.Body(), text);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* laid = dynamic_cast<MutableParagraph*>(paragraph->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(laid, nullptr);
  // Areas of a few lines each, so that every cut and wait comes at another
  // place of an area.
  std::vector<std::string> seen;
  int areas = 0;
  for (; areas < 2000; ++areas) {
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, 0, 0, 20000, 1300 + 37 * (areas % 9));
    record.flags = PlacementRecord::kMayForce;
    const flow_test::Reported r = flow_test::PlaceDirect(*laid, record);
    for (const PlacedLine& line : laid->LastLines()) {
      std::string shown = line.Text();
      while (!shown.empty() && (shown.back() == '\t' || shown.back() == ' ')) shown.pop_back();
      if (!shown.empty()) seen.push_back(shown);
    }
    if (r != flow_test::Reported::kContinues) break;
  }
  EXPECT_GT(areas, 20);
  EXPECT_EQ(seen, expected);
}

TEST(LaidOutRunSpansTest, LinesFromTheRunsSpansEqualLinesClassifiedAfresh) {
  RunPieces pieces({3, 11, 24, 30, 47});
  for (Int32 width : {2000, 3600, 7200, 40000}) {
    std::vector<InlineItem> with, without;
    for (MutableTextRun* run : pieces.runs) {
      InlineItem item;
      item.text = run->Text();
      without.push_back(item);
      item.spans = &run->Spans(false, true);
      with.push_back(item);
    }
    LineBuilderSettings s;
    s.width = width;
    ApproximateTextMeasurer measurer;
    LineBuilder a(with, measurer, s), b(without, measurer, s);
    BuiltLine la, lb;
    for (int n = 0;; ++n) {
      const bool more_a = a.NextLine(la), more_b = b.NextLine(lb);
      ASSERT_EQ(more_a, more_b) << width << " line " << n;
      if (!more_a) break;
      ASSERT_EQ(la.pieces.size(), lb.pieces.size()) << width << " line " << n;
      for (size_t i = 0; i < la.pieces.size(); ++i) {
        EXPECT_EQ(la.pieces[i].item, lb.pieces[i].item);
        EXPECT_EQ(la.pieces[i].offset, lb.pieces[i].offset);
        EXPECT_EQ(la.pieces[i].length, lb.pieces[i].length);
        EXPECT_EQ(la.pieces[i].x, lb.pieces[i].x);
      }
      EXPECT_EQ(la.used, lb.used);
      EXPECT_EQ(la.height, lb.height);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
