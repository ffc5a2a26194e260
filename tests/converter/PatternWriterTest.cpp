// Shadings and patterns as SVG gradients and patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../PDF/ReaderTestUtil.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Element.h"
#include "PDF/Shading.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "support/CatalogDoc.h"

using namespace zel;
using dravik::ConverterState;

namespace {

// A state whose writer goes to a fresh body buffer, on a 200 x 100 page.
struct StateFixture {
  ConverterState state;
  StateFixture() {
    state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
    state.Writer().AttachFilter(state.GetBodyBuffer());
    state.m_page_width = 200;
    state.m_page_height = 100;
  }
  std::string Text() {
    state.Writer().Flush();
    Filters::MemoryFilter& body = *state.GetBodyBuffer();
    return std::string(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
  }
};

const char* const kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// The SVG written for one shading dictionary (object 10; `extra` is object 11).
std::string ShadingSvg(const std::string& dict, Int32 pattern_number = 0,
                       const Common::Matrix2D* gradient = nullptr, const Common::Matrix2D* page = nullptr,
                       const std::string& extra = "", int calls = 1) {
  testing_support::CatalogDoc doc;
  doc.Object(10, dict);
  if (!extra.empty()) doc.Object(11, extra);
  doc.Open();
  PDF::Shading shading(doc.Get(10));
  StateFixture f;
  for (int i = 0; i < calls; ++i) dravik::WriteShading(f.state, shading, pattern_number, gradient, page);
  return f.Text();
}

std::string Axial(const std::string& coords_and_more) {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Function " + std::string(kRedToBlue) + " " +
         coords_and_more + " >>";
}

std::string Radial(const std::string& coords_and_more) {
  return "<< /ShadingType 3 /ColorSpace /DeviceRGB /Function " + std::string(kRedToBlue) + " " +
         coords_and_more + " >>";
}

const char* const kRedToBlueStops =
    "<stop offset=\"0\" stop-color=\"#FF0000\"/>\n"
    "<stop offset=\"0.1\" stop-color=\"#E50019\"/>\n"
    "<stop offset=\"0.2\" stop-color=\"#CC0033\"/>\n"
    "<stop offset=\"0.3\" stop-color=\"#B2004C\"/>\n"
    "<stop offset=\"0.4\" stop-color=\"#990066\"/>\n"
    "<stop offset=\"0.5\" stop-color=\"#7F007F\"/>\n"
    "<stop offset=\"0.6\" stop-color=\"#650099\"/>\n"
    "<stop offset=\"0.7\" stop-color=\"#4C00B2\"/>\n"
    "<stop offset=\"0.8\" stop-color=\"#3200CC\"/>\n"
    "<stop offset=\"0.9\" stop-color=\"#1900E5\"/>\n"
    "<stop offset=\"1\" stop-color=\"#0000FF\"/>\n";

}  // namespace

TEST(PatternWriter, AxialShadingElementPaintsTheStripBetweenItsEnds) {
  const Common::Matrix2D identity;
  const std::string expected =
      std::string("<defs>\n<linearGradient id=\"AX_SHAD_0\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\""
                  " gradientUnits=\"userSpaceOnUse\">\n<stop offset=\"0\" stop-opacity=\"0\"/>\n") +
      kRedToBlueStops +
      "<stop offset=\"1\" stop-opacity=\"0\"/>\n</linearGradient>\n</defs>\n"
      "<path fill=\"url(#AX_SHAD_0)\" stroke=\"none\" d=\"M0 100 L100 100 L100 0 L0 0 Z\"/>\n";
  EXPECT_EQ(ShadingSvg(Axial("/Coords [0 0 100 0]"), 0, nullptr, &identity), expected);
}

TEST(PatternWriter, AxialAreaFollowsExtendAndTheRegionBox) {
  const Common::Matrix2D identity;
  const Common::Matrix2D scaled(2, 0, 0, 2, 0, 0);  // the page maps back to 0..100 x 0..50
  struct Case {
    const char* what;
    std::string more;
    const Common::Matrix2D* page;
    const char* area;  // what follows stroke="none"
  } cases[] = {
      {"extend at the start reaches the left edge", "/Coords [50 0 100 0] /Extend [true false]", &identity,
       " d=\"M0 100 L100 100 L100 0 L0 0 Z\""},
      {"extend at the end reaches the right edge", "/Coords [50 0 100 0] /Extend [false true]", &identity,
       " d=\"M50 100 L200 100 L200 0 L50 0 Z\""},
      {"both ends extended: the whole box", "/Coords [50 0 100 0] /Extend [true true]", &identity,
       " d=\"M0 100 L200 100 L200 0 L0 0 Z\""},
      {"vertical axis", "/Coords [0 20 0 70]", &identity, " d=\"M200 70 L200 20 L0 20 L0 70 Z\""},
      {"reversed axis", "/Coords [100 0 50 0]", &identity, " d=\"M50 100 L100 100 L100 0 L50 0 Z\""},
      {"diagonal axis cuts a band", "/Coords [0 0 100 100]", &identity,
       " d=\"M0 100 L100 100 L200 0 L0 0 Z\""},
      {"the shading's own box", "/Coords [0 0 100 0] /BBox [10 10 60 40]", &identity,
       " d=\"M10 40 L60 40 L60 10 L10 10 Z\""},
      {"the page mapped back by the page transformation", "/Coords [0 0 1000 0] /Extend [true true]", &scaled,
       " d=\"M0 50 L100 50 L100 0 L0 0 Z\""},
      {"no page transformation: far beyond the page", "/Coords [0 0 1 0] /Extend [true true]", nullptr,
       " d=\"M-2e+05 1e+05 L2e+05 1e+05 L2e+05 -1e+05 L-2e+05 -1e+05 Z\""},
      {"the box lies before the start: nothing to paint", "/Coords [300 0 400 0]", &identity, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = ShadingSvg(Axial(c.more), 0, nullptr, c.page);
    const std::size_t at = svg.find("<path");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(svg.substr(at), "<path fill=\"url(#AX_SHAD_0)\" stroke=\"none\"" + std::string(c.area) + "/>\n");
  }
}

TEST(PatternWriter, GradientHeadsForPatternsMatricesAndCounters) {
  const Common::Matrix2D m(2, 0, 0, 3, 10, 20);
  // A shading pattern: the pattern's identifier, its matrix, and no shape.
  const std::string axial = ShadingSvg(Axial("/Coords [0 0 1 0] /Extend [true true]"), 7, &m);
  EXPECT_EQ(axial, std::string("<defs>\n<linearGradient id=\"pat7\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\""
                               " gradientTransform=\"matrix(2 0 0 3 10 20)\" gradientUnits=\"userSpaceOnUse\">\n") +
                       kRedToBlueStops + "</linearGradient>\n</defs>\n");
  const std::string radial = ShadingSvg(Radial("/Coords [5 5 0 5 5 10]"), 7, &m);
  EXPECT_EQ(radial, std::string("<defs>\n<radialGradient id=\"pat7\" cx=\"5\" cy=\"5\" r=\"10\" fx=\"5\" fy=\"5\""
                                " gradientTransform=\"matrix(2 0 0 3 10 20)\" gradientUnits=\"userSpaceOnUse\">\n") +
                        kRedToBlueStops + "</radialGradient>\n</defs>\n");

  // Counters number the gradients of a document from 0.
  const std::string two = ShadingSvg(Axial("/Coords [0 0 1 0]"), 0, nullptr, nullptr, "", 2);
  EXPECT_NE(two.find("id=\"AX_SHAD_0\""), std::string::npos);
  EXPECT_NE(two.find("id=\"AX_SHAD_1\""), std::string::npos);
  EXPECT_NE(two.find("url(#AX_SHAD_1)"), std::string::npos);
}

TEST(PatternWriter, RadialShadings) {
  struct Case {
    const char* what;
    std::string more;
    std::string expected;  // empty: nothing written
  } cases[] = {
      {"outer end circle, not extended", "/Coords [50 50 0 60 50 20]",
       std::string("<defs>\n<radialGradient id=\"RAD_SHAD_0\" cx=\"60\" cy=\"50\" r=\"20\" fx=\"50\" fy=\"50\""
                   " gradientUnits=\"userSpaceOnUse\">\n") +
           kRedToBlueStops +
           "</radialGradient>\n</defs>\n<circle fill=\"url(#RAD_SHAD_0)\" stroke=\"none\""
           " cx=\"60\" cy=\"50\" r=\"20\"/>\n"},
      {"outer end circle extended: the page's diagonal", "/Coords [50 50 0 50 50 20] /Extend [false true]",
       "<circle fill=\"url(#RAD_SHAD_0)\" stroke=\"none\" cx=\"50\" cy=\"50\" r=\"223.61\"/>\n"},
      {"extending the inner circle keeps the outer radius", "/Coords [50 50 0 50 50 20] /Extend [true false]",
       "<circle fill=\"url(#RAD_SHAD_0)\" stroke=\"none\" cx=\"50\" cy=\"50\" r=\"20\"/>\n"},
      {"outer start circle: stops run backwards", "/Coords [50 50 20 50 50 0] /Extend [true false]",
       "<stop offset=\"0\" stop-color=\"#0000FF\"/>\n"},
      {"inner circle not inside", "/Coords [0 0 5 20 0 10]", ""},
      {"equal radii", "/Coords [0 0 5 0 0 5]", ""},
      {"negative radius", "/Coords [0 0 -8 0 0 -2]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = ShadingSvg(Radial(c.more));
    if (c.expected.empty() || c.expected.rfind("<defs>", 0) == 0)
      EXPECT_EQ(svg, c.expected);
    else
      EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
  }
}

// An extended `sh` circle reaches over the whole page as the shading's
// space sees it, however small the page is there and wherever the circle is.
TEST(PatternWriter, ExtendedRadialShadingCoversThePage) {
  struct Case {
    const char* what;
    const char* coords;
    Common::Matrix2D page;
    const char* circle;
  } cases[] = {
      {"circle on the page: the diagonal", "[50 50 0 50 50 20]", Common::Matrix2D(),
       "cx=\"50\" cy=\"50\" r=\"223.61\"/>"},
      {"circle beside the page: to the far corner", "[-150 50 0 -150 50 20]", Common::Matrix2D(),
       "cx=\"-150\" cy=\"50\" r=\"353.55\"/>"},
      {"shading space scaled down onto the page", "[500 500 0 500 500 100]", Common::Matrix2D(0.1, 0, 0, 0.1, 0, 0),
       "cx=\"500\" cy=\"500\" r=\"1581.1\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg =
        ShadingSvg(Radial(std::string("/Extend [false true] /Coords ") + c.coords), 0, nullptr, &c.page);
    EXPECT_NE(svg.find(c.circle), std::string::npos) << svg;
  }
}

TEST(PatternWriter, StopsFromSampledExponentialAndStitchingFunctions) {
  struct Case {
    const char* what;
    std::string function;
    bool sampled;  // object 11 is a stream of samples red, blue
    std::string stops;  // the eleven stop colours, in order
  } cases[] = {
      {"exponential with N 2", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 2 >>", false,
       "000000 020202 0A0A0A 161616 282828 3F3F3F 5B5B5B 7C7C7C A3A3A3 CECECE FFFFFF"},
      {"sampled, two samples of eight bits", "11 0 R", true,
       "FF0000 E50019 CC0033 B2004C 990066 7F007F 650099 4C00B2 3200CC 1900E5 0000FF"},
      {"stitching red to green to blue",
       "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] >>",
       false, "FF0000 CC3300 996600 659900 32CC00 00FF00 00CB33 009866 006599 0032CC 0000FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::CatalogDoc doc;
    doc.Object(10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] /Function " +
                       c.function + " >>");
    if (c.sampled)
      doc.Stream(11, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                 std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    doc.Open();
    PDF::Shading shading(doc.Get(10));
    StateFixture f;
    dravik::WriteShading(f.state, shading, 3, nullptr, nullptr);
    std::string colours;
    const std::string svg = f.Text();
    for (std::size_t at = svg.find("stop-color=\"#"); at != std::string::npos; at = svg.find("stop-color=\"#", at + 1))
      colours += (colours.empty() ? "" : " ") + svg.substr(at + 13, 6);
    EXPECT_EQ(colours, c.stops);
  }
}

TEST(PatternWriter, AbsurdShadings) {
  const Common::Matrix2D identity;
  const Common::Matrix2D bad(std::nan(""), 0, 0, 1, 0, 0);
  // Nothing for an undefined gradient matrix or a shading kind with no SVG form.
  EXPECT_EQ(ShadingSvg(Axial("/Coords [0 0 1 0]"), 0, &bad, &identity), "");
  EXPECT_EQ(ShadingSvg(Radial("/Coords [0 0 0 0 0 5]"), 0, &bad, &identity), "");
  EXPECT_EQ(ShadingSvg("<< /ShadingType 1 /ColorSpace /DeviceRGB /Function " + std::string(kRedToBlue) + " >>", 0,
                       nullptr, &identity),
            "");
  struct Case {
    const char* what;
    std::string dict;
    const Common::Matrix2D* page;
    const char* expected;  // a piece of the output
  } cases[] = {
      {"huge axis", Axial("/Coords [0 0 100000000000000000000 0]"), &identity, "x2=\"1e+20\""},
      {"zero-length axis paints the box", Axial("/Coords [5 5 5 5]"), &identity, "d=\"M0 100 L200 100 L200 0 L0 0 Z\""},
      {"singular page transformation", Axial("/Coords [0 0 10 0] /Extend [true true]"), &bad, "<path"},
      {"huge radius", Radial("/Coords [0 0 0 0 0 100000000000000000000]"), &identity, "r=\"1e+20\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = ShadingSvg(c.dict, 0, nullptr, c.page);
    EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
  }
}

namespace {

// A page that fills a path with the pattern P0 (object 10, `pattern`; object
// 11 is `extra`), read up to that path; `write` then gets the state, the
// path's graphics state and the path.
template <class F>
std::string PatternSvg(const std::string& pattern, const std::string& extra, F write) {
  auto d = PDF::test::MakePage({"/Pattern cs /P0 scn 0 0 m 10 0 l 10 10 l f"}, "<< /Pattern << /P0 10 0 R >> >>",
                               {{10, pattern}, {11, extra.empty() ? "null" : extra}});
  StateFixture f;
  f.state.PushStyle();
  f.state.m_reader.Begin(d.page);
  PDF::Element* path = f.state.m_reader.Next();
  EXPECT_TRUE(path && path->GetType() == PDF::Element::e_path);
  if (!path) return "";
  write(f.state, *path->GetGState(), *path);
  return f.Text();
}

const std::string kShadingPattern = "<< /PatternType 2 /Shading 11 0 R /Matrix [1 0 0 1 5 5] >>";

std::string TilingPattern(const std::string& entries, const std::string& content) {
  return PDF::test::StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /Resources << >> " + entries, content);
}

}  // namespace

TEST(PatternWriter, ShadingPatternMatrixIsPatternThenElementOrExtra) {
  const Common::Matrix2D element(2, 0, 0, 2, 0, 0), extra(1, 0, 0, 1, 100, 0);
  struct Case {
    const char* what;
    const Common::Matrix2D* extra;
    const Common::Matrix2D* element;
    const char* transform;
  } cases[] = {
      {"pattern matrix alone", nullptr, nullptr, "matrix(1 0 0 1 5 5)"},
      {"followed by the element matrix", nullptr, &element, "matrix(2 0 0 2 10 10)"},
      {"followed by the extra matrix", &extra, nullptr, "matrix(1 0 0 1 105 5)"},
      {"the element matrix wins", &extra, &element, "matrix(2 0 0 2 10 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = PatternSvg(kShadingPattern, Axial("/Coords [0 0 1 0] /Extend [true true]"),
                                       [&](ConverterState& state, PDF::GState& gs, PDF::Element&) {
                                         dravik::WritePattern(state, gs, true, 4, c.extra, nullptr, c.element);
                                       });
    EXPECT_EQ(svg.substr(0, svg.find("<stop")),
              "<defs>\n<linearGradient id=\"pat4\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\" gradientTransform=\"" +
                  std::string(c.transform) + "\" gradientUnits=\"userSpaceOnUse\">\n");
    EXPECT_EQ(svg.find("<path"), std::string::npos);  // a pattern paints no shape of its own
  }
  // The stroke side of the same state has no pattern: nothing.
  const std::string stroke = PatternSvg(kShadingPattern, Axial("/Coords [0 0 1 0]"),
                                        [](ConverterState& state, PDF::GState& gs, PDF::Element&) {
                                          dravik::WritePattern(state, gs, false, 4, nullptr, nullptr, nullptr);
                                        });
  EXPECT_EQ(stroke, "");
}

TEST(PatternWriter, TilingPatternCellAndItsNesting) {
  // One q closed, one Q without a q (ignored), one q left open (closed at the end).
  const std::string pattern = TilingPattern("/BBox [2 3 12 13] /XStep -20 /YStep 30 /Matrix [1 0 0 1 7 0]",
                                            "q 0 0 m 1 1 l S Q Q q 1 1 m 2 2 l S");
  std::size_t styles_before = 0, styles_after = 0;
  const std::string svg = PatternSvg(pattern, "", [&](ConverterState& state, PDF::GState& gs, PDF::Element&) {
    styles_before = state.m_page.style_stack.size();
    dravik::WritePattern(state, gs, true, 4, nullptr, nullptr, nullptr);
    styles_after = state.m_page.style_stack.size();
    EXPECT_TRUE(state.m_patterns_in_progress.empty());
  });
  const std::string head =
      "<defs>\n<pattern id=\"pat4\" x=\"2\" y=\"3\" width=\"20\" height=\"30\""
      " patternTransform=\"matrix(1 0 0 1 7 0)\" patternUnits=\"userSpaceOnUse\">\n"
      "<svg width=\"10\" height=\"10\" overflow=\"hidden\">\n"
      "<g transform=\"matrix(1 0 0 1 -2 -3)\">\n<g id=\"q1\"";
  const std::string tail = "</g>\n</svg>\n</pattern>\n</defs>\n";
  EXPECT_EQ(svg.substr(0, head.size()), head) << svg;
  ASSERT_GE(svg.size(), tail.size());
  EXPECT_EQ(svg.substr(svg.size() - tail.size()), tail) << svg;
  EXPECT_NE(svg.find("<g id=\"q2\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<g id=\"q3\""), std::string::npos) << svg;
  EXPECT_EQ(styles_after, styles_before);

  // A cell box at the origin needs no shifting group.
  const std::string plain = PatternSvg(TilingPattern("/BBox [0 0 5 5] /XStep 5 /YStep 5", ""), "",
                                       [](ConverterState& state, PDF::GState& gs, PDF::Element&) {
                                         dravik::WritePattern(state, gs, true, 2, nullptr, nullptr, nullptr);
                                       });
  EXPECT_EQ(plain,
            "<defs>\n<pattern id=\"pat2\" x=\"0\" y=\"0\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\">\n"
            "</pattern>\n</defs>\n");
}

TEST(PatternWriter, PatternInsideItsOwnCellIsNotWrittenAgain) {
  const std::string pattern = TilingPattern("/BBox [0 0 5 5] /XStep 5 /YStep 5",
                                            "/Pattern cs /P0 scn 0 0 m 1 0 l 1 1 l f");
  struct Case {
    const char* what;
    int dummies;        // other patterns already open around this one
    bool self_open;     // this pattern is already being written
    bool written;
  } cases[] = {
      {"first entry", 0, false, true},
      {"met again inside its own cell", 0, true, false},
      {"just below the nesting cap", static_cast<int>(ConverterState::kMaxPatternNesting) - 1, false, true},
      {"at the nesting cap", static_cast<int>(ConverterState::kMaxPatternNesting), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> dummies(static_cast<std::size_t>(c.dummies));
    const std::string svg = PatternSvg(pattern, "", [&](ConverterState& state, PDF::GState& gs, PDF::Element&) {
      for (int& d : dummies) state.m_patterns_in_progress.insert(reinterpret_cast<SDF::Obj*>(&d));
      if (c.self_open) state.m_patterns_in_progress.insert(gs.GetFillPattern().GetSDFObj());
      const std::size_t open = state.m_patterns_in_progress.size();
      dravik::WritePattern(state, gs, true, 1, nullptr, nullptr, nullptr);
      EXPECT_EQ(state.m_patterns_in_progress.size(), open);
    });
    EXPECT_EQ(!svg.empty(), c.written) << svg;
  }
}

TEST(PatternWriter, AbsurdTilingValues) {
  struct Case {
    const char* what;
    std::string entries;
    const char* expected;  // a piece of the output, or empty for none
  } cases[] = {
      {"huge steps are cut to what the page shows", "/BBox [0 0 1 1] /XStep 100000000000000000000 /YStep -1",
       "width=\"201\" height=\"1\""},
      {"zero steps", "/BBox [0 0 1 1] /XStep 0 /YStep 0", "width=\"0\" height=\"0\""},
      {"reversed box corners shift by the lower-left corner", "/BBox [10 10 4 6] /XStep 1 /YStep 1",
       "x=\"4\" y=\"6\" width=\"1\" height=\"1\" patternUnits=\"userSpaceOnUse\">\n<g transform=\"matrix(1 0 0 1 -4 -6)\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = PatternSvg(TilingPattern(c.entries, ""), "",
                                       [](ConverterState& state, PDF::GState& gs, PDF::Element&) {
                                         dravik::WritePattern(state, gs, true, 1, nullptr, nullptr, nullptr);
                                       });
    EXPECT_NE(svg.find(c.expected), std::string::npos) << svg;
  }
}
