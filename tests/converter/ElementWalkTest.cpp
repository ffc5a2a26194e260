#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ElementReader.h"
#include "PageTestUtil.h"
#include "converter/ElementWriters.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;

namespace {

// The body of a page with `content` (and optional resources and objects).
std::string BodyOf(const PageSpec& spec) {
  const PageResult r = ConvertPage(spec);
  EXPECT_TRUE(r.messages.empty()) << r.messages.front();
  EXPECT_TRUE(IsWellFormedXml(r.svg)) << r.svg;
  return r.Body();
}

std::string PathDataOf(const std::string& content) {
  const std::string body = BodyOf({content});
  const std::size_t at = body.find(" d=\"");
  if (at == std::string::npos) return "(none)";
  return body.substr(at + 4, body.find('"', at + 4) - at - 4);
}

}  // namespace

TEST(ElementWalk, PathData) {
  struct Case {
    const char* content;
    const char* d;
  } cases[] = {
      {"10 20 m 30 40 l h S", "M10 20 L30 40 Z"},
      {"0 0 100 50 re f", "M0 0 L100 0 L100 50 L0 50 Z"},
      {"5 5 m 0 0 100 50 re f", "M5 5M0 0 L100 0 L100 50 L0 50 Z"},
      {"0 0 m 1 2 3 4 5 6 c S", "M0 0 C1 2 3 4 5 6"},
      {"1234.56 0.000012345 m 2 2 l S", "M1234.6 1.2345e-05 L2 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(PathDataOf(c.content), c.d);
  }
}

TEST(ElementWalk, DamagedOperatorsAreSkippedNotThePage) {
  // Names where numbers belong, as in damaged real files: the operator is
  // lost, the page converts without an error.
  struct Case {
    const char* content;
    const char* d;
  } cases[] = {
      {"/Du m 10 20 m 30 40 l h S", "M10 20 L30 40 Z"},
      {"10 20 m /Du 5 l 30 40 l /X 1 0 0 1 0 cm h S", "M10 20 L30 40 Z"},
      {"BT 5 /X TD ET 10 20 m 30 40 l S", "M10 20 L30 40"},
      {"10 20 m 30 40 l S (a string the data ends in", "M10 20 L30 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(PathDataOf(c.content), c.d);
  }
}

TEST(ElementWalk, SavedStateTransformAndClipNesting) {
  EXPECT_EQ(BodyOf({"q 1 0 0 1 10 20 cm 0 0 5 5 re f Q"}),
            "<g id=\"q1\" class=\"\">\n"
            "<g id=\"xfrm2\" transform=\"matrix(1 0 0 1 10 20)\">\n"
            "<path d=\"M0 0 L5 0 L5 5 L0 5 Z\" class=\"ps00\"/>\n"
            "</g>\n</g>\n");
  // A clip opens a group that closes with its saved state; no visible path.
  EXPECT_EQ(BodyOf({"q 0 0 9 9 re W n Q"}),
            "<g id=\"q1\" class=\"\">\n"
            "<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n<path d=\"M0 0 L9 0 L9 9 L0 9 Z\"/>\n</clipPath>\n"
            "<g clip-path=\"url(#clp2)\">\n</g>\n</g>\n");
  EXPECT_NE(BodyOf({"0 0 9 9 re W* n"}).find("<clipPath id=\"clp2\" clip-rule=\"evenodd\">"), std::string::npos);
  // A clip that is also painted writes the path, then the clip.
  EXPECT_EQ(BodyOf({"0 0 9 9 re W f"}).substr(0, 46), "<path d=\"M0 0 L9 0 L9 9 L0 9 Z\" class=\"ps00\"/>");
  // A restore without a save of its own keeps the page's level open.
  EXPECT_EQ(BodyOf({"Q Q 0 0 1 1 re f"}), "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n");
}

TEST(ElementWalk, GroupsOnlyWhereTheyHoldSomething) {
  const std::string square = "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n";
  struct Case {
    const char* what;
    const char* content;
    std::string body;
  } cases[] = {
      {"a saved state with nothing drawn", "q Q 0 0 1 1 re f", square},
      {"changes inside it that nothing uses", "q 1 0 0 1 5 5 cm 2 w Q 0 0 1 1 re f", square},
      {"an empty one inside a drawn one", "q q Q 0 0 1 1 re f Q",
       "<g id=\"q1\" class=\"\">\n" + square + "</g>\n"},
      // A cm after content on the same level: the transform group closes
      // and a sibling with the composed matrix opens.
      {"transformations one after the other", "1 0 0 1 1 0 cm 0 0 1 1 re f 1 0 0 1 2 0 cm 0 0 1 1 re f",
       "<g id=\"xfrm1\" transform=\"matrix(1 0 0 1 1 0)\">\n" + square +
           "</g>\n<g id=\"xfrm2\" transform=\"matrix(1 0 0 1 3 0)\">\n" + square + "</g>\n"},
      // A clip between them stays: the second transform nests inside it.
      {"a clip between transformations", "1 0 0 1 1 0 cm 0 0 9 9 re W n 1 0 0 1 2 0 cm 0 0 1 1 re f",
       "<g id=\"xfrm1\" transform=\"matrix(1 0 0 1 1 0)\">\n<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n"
       "<path d=\"M0 0 L9 0 L9 9 L0 9 Z\"/>\n</clipPath>\n<g clip-path=\"url(#clp2)\">\n"
       "<g id=\"xfrm2\" transform=\"matrix(1 0 0 1 2 0)\">\n<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps01\"/>\n"
       "</g>\n</g>\n</g>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BodyOf({c.content}), c.body);
  }
}

namespace {

// The deepest element nesting of an XML text (its tags counted).
int MaxDepth(const std::string& xml) {
  int depth = 0, deepest = 0;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const char next = at + 1 < xml.size() ? xml[at + 1] : 0;
    if (next == '?' || next == '!') continue;
    const std::size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    if (next == '/')
      --depth;
    else if (xml[end - 1] != '/')
      deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace

namespace {

// Tiling patterns 10 to 19, each cell nesting 300 saved states around a
// form that shows text (also as a clip) and a fill with the next pattern;
// each cell's box is shifted and smaller than its steps, so that it is
// written in a cut viewport with a shifted group, the deepest a cell goes.
std::map<int, std::string> NestedPatterns() {
  std::map<int, std::string> objects;
  objects[8] = PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 9 0 R >> >>",
                                     "BT /F1 4 Tf 1 1 Td (text) Tj 7 Tr (clip) Tj ET 0 0 5 5 re f");
  objects[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (int n = 10; n < 20; ++n) {
    const std::string next = "/P" + std::to_string(n + 1);
    const std::string fill = n < 19 ? "/Pattern cs " + next + " scn " : "0 0 1 rg ";
    std::string resources = "/XObject << /Tx 8 0 R >>";
    if (n < 19) resources += " /Pattern << " + next + " " + std::to_string(n + 1) + " 0 R >>";
    objects[n] = PDF::test::StreamBody(
        "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [1 1 9 9] /XStep 12 /YStep 12 /Resources << " +
            resources + " >>",
        Repeat("q ", 300) + "/Tx Do " + fill + "0 0 10 10 re f " + Repeat("Q ", 300));
  }
  return objects;
}

}  // namespace

TEST(ElementWalk, DeepContentStaysReadable) {
  ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is needed";
  struct Case {
    const char* what;
    std::string content;
    const char* piece;  // a piece the page holds
    std::string resources = "<<>>";
    std::map<int, std::string> objects = {};
  } cases[] = {
      {"10,000 transformations, each drawn under", Repeat("1 0 0 1 0.01 0 cm 0 0 1 1 re f\n", 10000),
       "<g id=\"xfrm10000\" transform=\"matrix(1 0 0 1 100 0)\">"},
      {"100,000 nested saved states", Repeat("q ", 100000) + "0 0 1 1 re f " + Repeat("Q ", 100000),
       "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\""},
      // Past the cap the transformations still reach what is drawn: the
      // group around the last square holds the 200 translations that have
      // no group of their own.
      {"300 nested transformations, each drawn under",
       Repeat("q 1 0 0 1 0.5 0 cm 0 0 1 1 re f\n", 300) + Repeat("Q ", 300),
       "<g transform=\"matrix(1 0 0 1 100 0)\">\n<path"},
      {"1,000 nested clips", Repeat("q 0 0 9 9 re W n ", 1000) + "0 0 1 1 re f", "<path d=\"M0 0 L1 0"},
      // Past the cap, patterns nested as deep as they are written, their
      // cells' saved states, a form and text in each.
      {"patterns nested in each other's cells, under 400 saved states",
       Repeat("q 0 0 150 150 re W n ", 400) + "/Pattern cs /P10 scn 0 0 100 100 re f " + Repeat("Q ", 400),
       "<pattern id=\"pat8\"", "<< /Pattern << /P10 10 0 R >> >>", NestedPatterns()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r = ConvertPage({c.content, c.resources, c.objects, ""});
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
    EXPECT_LE(MaxDepth(r.svg), 256);
    EXPECT_TRUE(XmllintReads(r.svg));
    EXPECT_TRUE(IsWellFormedXml(r.svg));
    EXPECT_NE(r.svg.find(c.piece), std::string::npos);
  }
}

// The levels of saved states that closed are used again for later ones:
// a later level starts as a new one, with no group, pending state or
// transformation of an earlier one, also after levels past the cap.
TEST(ElementWalk, LaterSavedStatesStartAfresh) {
  const std::string square = "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n";
  EXPECT_EQ(BodyOf({"q 1 0 0 1 1 0 cm 0 0 1 1 re f Q q Q q 0 0 1 1 re f Q q 1 0 0 1 2 0 cm 0 0 1 1 re f Q"}),
            "<g id=\"q1\" class=\"\">\n<g id=\"xfrm2\" transform=\"matrix(1 0 0 1 1 0)\">\n" + square +
                "</g>\n</g>\n<g id=\"q3\" class=\"\">\n" + square +
                "</g>\n<g id=\"q4\" class=\"\">\n<g id=\"xfrm5\" transform=\"matrix(1 0 0 1 2 0)\">\n" + square +
                "</g>\n</g>\n");
  // 250 nested levels, the innermost 50 past the cap, then a level of its own.
  const PageResult r =
      ConvertPage({Repeat("q 1 0 0 1 0.5 0 cm ", 250) + "0 0 1 1 re f " + Repeat("Q ", 250) +
                   "q 1 0 0 1 7 0 cm 0 0 1 1 re f Q"});
  ASSERT_FALSE(r.path.empty());
  EXPECT_TRUE(IsWellFormedXml(r.svg));
  const std::string tail = r.svg.substr(r.svg.find("<g id=\"q201\""));
  EXPECT_EQ(tail.substr(0, tail.find("</g>\n</g>\n") + 10),
            "<g id=\"q201\" class=\"\">\n<g id=\"xfrm202\" transform=\"matrix(1 0 0 1 7 0)\">\n" + square +
                "</g>\n</g>\n");
}

TEST(ElementWalk, StylesOfSavedStatesAndSharedClasses) {
  const std::string body = BodyOf({"2 w q 1 0 0 rg 0 0 1 1 re f 5 w 0 0 1 1 re S Q 0 0 1 1 re S 0 0 1 1 re f"});
  EXPECT_EQ(body,
            "<g id=\"q1\" class=\"ps10\">\n"
            "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n"
            "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps01 ps11\"/>\n"
            "</g>\n"
            "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps01 ps10\"/>\n"
            "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps02 ps10\"/>\n");
  const PageResult r = ConvertPage({"0 0 1 1 re f"});
  EXPECT_NE(r.svg.find(".ps00 { stroke:none;fill:#000000;fill-rule:nonzero; }\n"), std::string::npos) << r.svg;
}

TEST(ElementWalk, FormGroups) {
  const std::string form_content = "0 0 1 1 re f";
  struct Case {
    const char* name;
    std::string form_dict;
    std::string page_content;
    std::string expected;
  } cases[] = {
      {"plain form", "/Type /XObject /Subtype /Form", "/F1 Do",
       "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n"},
      {"box, identity matrix", "/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [1 0 0 1 0 0]", "/F1 Do",
       "<clipPath id=\"clp2\" clip-rule=\"nonzero\">\n<rect x=\"0\" y=\"0\" width=\"10\" height=\"20\"/>\n"
       "</clipPath>\n<g id=\"frm1\" clip-path=\"url(#clp2)\">\n"
       "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n</g>\n"},
      {"matrix", "/Type /XObject /Subtype /Form /Matrix [2 0 0 2 5 5]", "/F1 Do",
       "<g id=\"frm1\" transform=\"matrix(2 0 0 2 5 5)\">\n"
       "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n</g>\n"},
      {"transparency group", "/Type /XObject /Subtype /Form /Group << /S /Transparency >>", "/H gs /F1 Do",
       "<g id=\"frm1\" style=\"fill-opacity:0.5;\">\n"
       "<path d=\"M0 0 L1 0 L1 1 L0 1 Z\" class=\"ps00\"/>\n</g>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec{c.page_content, "<< /XObject << /F1 10 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>",
                  {{10, PDF::test::StreamBody(c.form_dict, form_content)}}};
    EXPECT_EQ(BodyOf(spec), c.expected);
  }
}

TEST(ElementWalk, FormsThatDrawThemselvesAreNotEnteredAgain) {
  // F1 draws a square and then itself; F2 and F3 draw each other.
  const std::string res = "<< /XObject << /F1 10 0 R /F2 11 0 R /F3 12 0 R >> >>";
  const std::string form = "/Type /XObject /Subtype /Form /Resources " + res;
  PageSpec spec{"/F1 Do /F2 Do 7 7 1 1 re f", res,
                {{10, PDF::test::StreamBody(form, "0 0 1 1 re f /F1 Do 2 2 1 1 re f")},
                 {11, PDF::test::StreamBody(form, "3 3 1 1 re f /F3 Do")},
                 {12, PDF::test::StreamBody(form, "4 4 1 1 re f /F2 Do")}}};
  const std::string body = BodyOf(spec);
  SCOPED_TRACE(body);
  // Each form is drawn once, and the page goes on after them.
  for (const char* square : {"M0 0 ", "M3 3 ", "M4 4 ", "M7 7 "}) {
    const std::size_t at = body.find(square);
    EXPECT_NE(at, std::string::npos) << square;
    EXPECT_EQ(body.find(square, at + 1), std::string::npos) << square;
  }
}

TEST(ElementWalk, TextObjectLeftOpenInAFormKeepsThePage) {
  const std::string res =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /F1 10 0 R >> >>";
  PageSpec spec{"q /F1 Do Q 7 7 1 1 re f", res,
                {{10, PDF::test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources " + res,
                                            "BT /F1 12 Tf (a) Tj")}},
                ""};
  const std::string body = BodyOf(spec);
  EXPECT_NE(body.find("<tspan"), std::string::npos) << body;
  EXPECT_NE(body.find("</text>\n</g>\n</g>\n<path d=\"M7 7 "), std::string::npos) << body;
}

TEST(ElementWalk, HiddenContentKeepsItsTransformGroups) {
  const std::string res = "<< /Properties << /Off 10 0 R >> >>";
  PageSpec spec{"/OC /Off BDC 1 0 0 1 3 4 cm 0 0 1 1 re f EMC 0 0 2 2 re f", res,
                {{10, "<< /Type /OCG /Name (off) >>"}}};
  spec.extra[20] = "<< /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>";
  // The page helper's catalog has no /OCProperties: build the document here.
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties 20 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + res + " /Contents 4 0 R >>");
  b.Stream(4, "", spec.content);
  b.Object(10, spec.extra[10]);
  b.Object(20, spec.extra[20]);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  testing_support::TempDir dir;
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("oc"));
  state.m_fonts = false;
  const std::string path = WriteSvgPage(state, PDF::Page(doc.GetObj(3)), "");
  ASSERT_FALSE(path.empty());
  PageResult r;
  r.svg = ReadFile(path);
  EXPECT_EQ(r.Body(),
            "<g id=\"xfrm1\" transform=\"matrix(1 0 0 1 3 4)\">\n"
            "<path d=\"M0 0 L2 0 L2 2 L0 2 Z\" class=\"ps00\"/>\n</g>\n");
}

TEST(ElementWalk, TooFewCoordinatesFailThePathData) {
  PDF::test::OnePageDoc d = PDF::test::MakePage({"0 0 m 1 2 3 4 5 6 c S"});
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("x"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  state.m_reader.Begin(d.page, nullptr);
  PDF::Element* e = state.m_reader.Next();
  ASSERT_NE(e, nullptr);
  const double points[] = {0, 0, 1, 2, 3, 4};  // the curve lacks two
  e->SetPathPoints(points, 6);
  try {
    WritePathData(state, *e, [] {});
    FAIL() << "no exception";
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Corrupted path data.");
  }
  state.Writer().AttachFilter(nullptr);
}

// Path data gives every number as "%.5g" prints it, whatever the segment
// kind, also when the text is long enough to be written in pieces.
TEST(ElementWalk, PathDataNumbersAreFiveDigitTexts) {
  std::string content = "0.123456 -7 m 12345.678 1e-5 l 1 2 3 4 5 6 c h 10.5 20.25 30 -40 re 99999.5 -0 m ";
  for (int i = 0; i < 900; ++i) content += std::to_string(i * 1.37) + " " + std::to_string(-i * 0.0173) + " l ";
  content += "S";
  PDF::test::OnePageDoc d = PDF::test::MakePage({content});
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("x"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  state.m_reader.Begin(d.page, nullptr);
  PDF::Element* e = state.m_reader.Next();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetType(), PDF::Element::e_path);
  WritePathData(state, *e, [] {});
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  const std::string got(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
  state.Writer().AttachFilter(nullptr);

  std::string want = " d=\"";
  const Byte* types = e->GetPathTypes();
  const double* p = e->GetPathPoints();
  char text[400];
  std::set<Byte> kinds;
  for (Int32 i = 0; i < e->GetPathTypesCount(); ++i) {
    kinds.insert(types[i]);
    switch (types[i]) {
      case 1: std::snprintf(text, sizeof text, "M%.5g %.5g", p[0], p[1]), p += 2; break;
      case 2: std::snprintf(text, sizeof text, " L%.5g %.5g", p[0], p[1]), p += 2; break;
      case 3:
        std::snprintf(text, sizeof text, " C%.5g %.5g %.5g %.5g %.5g %.5g", p[0], p[1], p[2], p[3], p[4], p[5]);
        p += 6;
        break;
      case 5:
        std::snprintf(text, sizeof text, "M%.5g %.5g L%.5g %.5g L%.5g %.5g L%.5g %.5g Z", p[0], p[1], p[0] + p[2],
                      p[1], p[0] + p[2], p[1] + p[3], p[0], p[1] + p[3]);
        p += 4;
        break;
      case 6: std::snprintf(text, sizeof text, " Z"); break;
      default: text[0] = 0;
    }
    want += text;
  }
  want += '"';
  EXPECT_GT(got.size(), 8000u);
  EXPECT_GE(kinds.size(), 4u);  // moves, lines, curves and closes at least
  EXPECT_EQ(got, want);
}
