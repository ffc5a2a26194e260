// Path elements of PDF content turned into flow drawing content: the
// drawing state, the path relative to the current point in layout units,
// and the paths that layout content cannot express.
#include "Layout/FlowOutput/FormToLayoutConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceWalk.h"
#include "PDF/Annots/StyleDerivation.h"
#include "PDF/ElementReader.h"
#include "tests/PDF/ReaderTestUtil.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

const char* kResources =
    "<< /ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Mul << /BM /Multiply >> /Fill << /ca 0.5 >> >> >>";

// Converts every path element of the content under `matrix`; answers what
// each conversion answered, and the calls in `out`.
std::vector<bool> ConvertContent(const std::string& content, const Common::Matrix2D& matrix,
                                 test::RecordingContentHandler& out) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({content}, kResources);
  PDF::ElementReader reader;
  reader.Begin(d.page);
  FormToLayoutConverter converter(out);
  std::vector<bool> answers;
  while (PDF::Element* e = reader.Next())
    if (e->GetType() == PDF::Element::e_path) answers.push_back(converter.ConvertPath(*e, matrix));
  reader.End();
  return answers;
}

const Common::Matrix2D kScale40(40, 0, 0, 40, 0, 0);

// The path element of a page that strokes one line, held while the reader
// stands on it.
class StrokedLine {
 public:
  StrokedLine() : m_doc(PDF::test::MakePage({"0 0 m 1 1 l S"}, kResources)) {
    m_reader.Begin(m_doc.page);
    while ((m_element = m_reader.Next()) && m_element->GetType() != PDF::Element::e_path) {
    }
  }
  ~StrokedLine() { m_reader.End(); }
  PDF::Element* Element() const noexcept { return m_element; }

 private:
  PDF::test::OnePageDoc m_doc;
  PDF::ElementReader m_reader;
  PDF::Element* m_element = nullptr;
};

TEST(FormToLayoutConverter, StateAndSegmentsOfConvertiblePaths) {
  struct Case {
    const char* content;
    Common::Matrix2D matrix;
    std::vector<std::string> calls;
  } const kCases[] = {
      // A rectangle ends at its corner, the origin: no move back.
      {"0 0 10 5 re f",
       kScale40,
       {"SetFillColor(0xFF000000)", "SetWindingRule(1)", "SetLineWidth(0)", "SetStrokeColor(0x00000000)",
        "MoveRelative(0,0)", "LineRelative(400,0)", "LineRelative(0,200)", "LineRelative(-400,0)", "ClosePath()"}},
      // Closing returns to the subpath's start; the content ends where it
      // began. Round caps, mitre joins with their limit.
      {"1 J 0 j 4 M 0 1 0 RG 10 10 m 20 10 l h S",
       kScale40,
       {"SetFillColor(0x00000000)", "SetLineJoin(2)", "SetMiterLimit(4)", "SetLineStartCap(1)",
        "SetLineEndCap(1)", "SetStrokeColor(0xFF00FF00)", "SetLineWidth(40)", "MoveRelative(400,400)",
        "LineRelative(400,0)", "ClosePath()", "MoveRelative(-400,-400)"}},
      // Curves relative to the current point; square caps and bevel joins;
      // the width is not scaled by the matrices.
      {"2 J 2 j 0.5 w 2 0 0 2 0 0 cm 0 0 m 1 2 3 4 5 6 c S",
       Common::Matrix2D(20, 0, 0, 20, 0, 0),
       {"SetFillColor(0x00000000)", "SetLineJoin(3)", "SetLineStartCap(3)", "SetLineEndCap(3)",
        "SetStrokeColor(0xFF000000)", "SetLineWidth(20)", "MoveRelative(0,0)",
        "CurveRelative(40,80,120,160,200,240)", "MoveRelative(-200,-240)"}},
      // The same rule is sent once; even-odd then.
      {"1 0 0 rg 0 0 1 1 re f 2 2 1 1 re f 4 4 1 1 re f*",
       kScale40,
       {"SetFillColor(0xFFFF0000)", "SetWindingRule(1)", "SetLineWidth(0)", "SetStrokeColor(0x00000000)",
        "MoveRelative(0,0)", "LineRelative(40,0)", "LineRelative(0,40)", "LineRelative(-40,0)", "ClosePath()",
        "SetFillColor(0xFFFF0000)", "SetLineWidth(0)", "SetStrokeColor(0x00000000)", "MoveRelative(80,80)",
        "LineRelative(40,0)", "LineRelative(0,40)", "LineRelative(-40,0)", "ClosePath()",
        "MoveRelative(-80,-80)", "SetFillColor(0xFFFF0000)", "SetWindingRule(2)", "SetLineWidth(0)",
        "SetStrokeColor(0x00000000)", "MoveRelative(160,160)", "LineRelative(40,0)", "LineRelative(0,40)",
        "LineRelative(-40,0)", "ClosePath()", "MoveRelative(-160,-160)"}},
      // A translucent fill under an opaque stroke.
      {"/Fill gs 0 0 1 1 re B",
       kScale40,
       {"SetFillColor(0x80000000)", "SetWindingRule(1)", "SetLineJoin(2)", "SetMiterLimit(10)",
        "SetLineStartCap(2)", "SetLineEndCap(2)", "SetStrokeColor(0xFF000000)", "SetLineWidth(40)",
        "MoveRelative(0,0)", "LineRelative(40,0)", "LineRelative(0,40)", "LineRelative(-40,0)", "ClosePath()"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.content);
    test::RecordingContentHandler out;
    const std::vector<bool> answers = ConvertContent(c.content, c.matrix, out);
    EXPECT_EQ(answers, std::vector<bool>(answers.size(), true));
    EXPECT_EQ(out.Calls(), c.calls);
  }
}

TEST(FormToLayoutConverter, CmykFillsAreConvertedAndTakeTheirOpacity) {
  test::RecordingContentHandler out;
  EXPECT_EQ(ConvertContent("/Fill gs 0.1 0.6 0.2 0.1 k 0 0 1 1 re f", kScale40, out), std::vector<bool>{true});
  ColorPt cmyk(0.1, 0.6, 0.2, 0.1), rgb;
  PDF::ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, rgb);
  char expected[32];
  std::snprintf(expected, sizeof expected, "SetFillColor(0x%08X)", FormToLayoutConverter::ToArgb(rgb, 0.5));
  ASSERT_FALSE(out.Calls().empty());
  EXPECT_EQ(out.Calls()[0], expected);
  EXPECT_NE(FormToLayoutConverter::ToArgb(rgb, 0.5), FormToLayoutConverter::ToArgb(ColorPt(0.1, 0.6, 0.2), 0.5));
  EXPECT_EQ(FormToLayoutConverter::ToArgb(rgb, 0.5) >> 24, 128u);  // 127.5 rounds to even
  // Channels: negative as 0, not a number as 0, past 1 keeps the low bits.
  EXPECT_EQ(FormToLayoutConverter::ToArgb(ColorPt(-1, std::nan(""), 1.2), 1), 0xFF000032u);
}

TEST(FormToLayoutConverter, PathsLayoutContentCannotExpress) {
  struct Case {
    const char* content;
    std::vector<bool> answers;
  } const kCases[] = {
      {"[3] 0 d 0 0 m 10 0 l S", {false}},
      {"/Mul gs 0 0 1 1 re f", {false}},
      {"/Half gs 0 0 1 1 re B", {false}},          // translucent stroke over a translucent fill
      {"/Half gs 0 w 0 0 1 1 re B", {true}},       // no width, nothing overlaps
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.content);
    test::RecordingContentHandler out;
    EXPECT_EQ(ConvertContent(c.content, kScale40, out), c.answers);
  }
}

TEST(FormToLayoutConverter, CodesAndDamagedOrHostilePathData) {
  // Codes set on a real element: a clip code refuses, code 7 takes two
  // numbers and draws nothing, unknown codes take none, missing numbers
  // refuse; coordinates past the unit range are held at its ends.
  struct Case {
    std::vector<Byte> codes;
    std::vector<double> numbers;
    bool answer;
    std::vector<std::string> calls;
  } const kCases[] = {
      {{1, 8}, {0, 0}, false, {"MoveRelative(0,0)"}},
      {{7, 1, 9, 2}, {9, 9, 1, 1, 2, 1}, true, {"MoveRelative(40,40)", "LineRelative(40,0)", "MoveRelative(-80,-40)"}},
      {{1, 3}, {0, 0, 1, 1, 2}, false, {"MoveRelative(0,0)"}},
      {{4}, {1, 1, 2, 2}, true, {"QuadCurveRelative(40,40,80,80)", "MoveRelative(-80,-80)"}},
      {{1, 2}, {1e300, std::nan(""), -1e300, 0}, true,
       // A coordinate that is no number makes its point's both coordinates
       // none (the matrix mixes them): they count as 0.
       {"MoveRelative(0,0)", "LineRelative(-2147483647,0)", "MoveRelative(2147483647,0)"}},
  };
  for (const Case& c : kCases) {
    test::RecordingContentHandler out;
    StrokedLine line;
    PDF::Element* e = line.Element();
    ASSERT_NE(e, nullptr);
    e->SetPathTypes(c.codes.data(), static_cast<Int32>(c.codes.size()));
    e->SetPathPoints(c.numbers.data(), static_cast<Int32>(c.numbers.size()));
    FormToLayoutConverter converter(out);
    EXPECT_EQ(converter.ConvertPath(*e, kScale40), c.answer);
    std::vector<std::string> calls = out.Calls();
    // The pen settings before the path are those of the first case above.
    calls.erase(calls.begin(), calls.begin() + 7);
    EXPECT_EQ(calls, c.calls);
  }
  // Neither filled nor stroked: no colours, no pen, no segments.
  test::RecordingContentHandler out;
  StrokedLine line;
  PDF::Element* e = line.Element();
  ASSERT_NE(e, nullptr);
  e->SetPathStroke(false);
  e->SetPathFill(false);
  EXPECT_TRUE(FormToLayoutConverter(out).ConvertPath(*e, kScale40));
  EXPECT_EQ(out.Calls(),
            (std::vector<std::string>{"SetFillColor(0x00000000)", "SetLineWidth(0)", "SetStrokeColor(0x00000000)"}));
}

// With the recording installed, the appearance comparison sees paths as
// drawing content: colours and pens count, the element's own matrix is
// applied once, and a path the drawing cannot express stops the walk.
TEST(FormToLayoutConverter, AppearanceComparisonRecordsPathsAsDrawingContent) {
  struct Installed {
    Installed() { InstallAppearancePathRecording(); }
    ~Installed() { PDF::Annots::SetAppearancePathRecording(nullptr); }
  } installed;
  // Walks a form holding `content`: the walk's answer and what it recorded.
  auto record = [](const std::string& content, std::string& bytes) {
    PDF::test::OnePageDoc d = PDF::test::MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources " +
                                        std::string(kResources),
                                    content)}});
    PDF::ElementReader reader;
    PDF::Annots::AppearanceWalker walker;
    PDF::Annots::AppearanceRecorder recorder;
    const Int32 answer = walker.Walk(d.doc->GetObj(10), reader, Common::Matrix2D(), Common::Matrix2D(), recorder);
    bytes = recorder.Bytes();
    return answer;
  };
  std::string red, red_again, blue, wide, scaled, plain, dashed;
  EXPECT_EQ(record("1 0 0 rg 0 0 20 10 re f", red), 1);
  EXPECT_EQ(record("1 0 0 rg 0 0 20 10 re f", red_again), 1);
  EXPECT_EQ(record("0 0 1 rg 0 0 20 10 re f", blue), 1);
  EXPECT_EQ(record("3 w 0 0 m 5 5 l S", wide), 1);
  EXPECT_EQ(record("1 w 0 0 m 5 5 l S", plain), 1);
  EXPECT_EQ(red, red_again);
  EXPECT_NE(red, blue);
  EXPECT_NE(wide, plain);
  EXPECT_EQ(record("1 0 0 rg 2 0 0 2 0 0 cm 0 0 10 5 re f", scaled), 1);
  EXPECT_EQ(scaled, red);
  EXPECT_EQ(record("[2 1] 0 d 0 0 m 5 5 l S", dashed), 0);
  EXPECT_EQ(record("/Mul gs 0 0 5 5 re f", dashed), 0);

  // Two annotations whose appearances differ only in colour draw alike only
  // when paths are recorded as numbers.
  PDF::test::OnePageDoc d = PDF::test::MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 0 0 rg 0 0 20 10 re f")},
       {11, PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 0 0 20 10 re f")},
       {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 20 20] /AP << /N 10 0 R >> >>"},
       {13, "<< /Type /Annot /Subtype /Square /Rect [0 0 20 20] /AP << /N 11 0 R >> >>"}});
  const PDF::Annot a(d.doc->GetObj(12)), b(d.doc->GetObj(13));
  EXPECT_FALSE(PDF::Annots::NormalAppearancesDrawAlike(a, b));
  PDF::Annots::SetAppearancePathRecording(nullptr);
  EXPECT_TRUE(PDF::Annots::NormalAppearancesDrawAlike(a, b));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
