// Tiling patterns and shadings through the whole page writer: small pages
// whose paths are filled with patterns, read back as SVG.
#include <gtest/gtest.h>

#include <string>

#include "PageTestUtil.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;
using PDF::test::StreamBody;

namespace {

// Counts by plain text search. The step of one character means that overlapping matches would
// count too.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A tiling pattern stream with the given paint type, resources and cell content.
std::string Tiling(int paint_type, const std::string& resources, const std::string& content,
                   const std::string& more = "/BBox [0 0 10 10] /XStep 10 /YStep 10") {
  // The box and steps come in as one piece of text, so a caller that adds a Matrix must repeat
  // BBox, XStep and YStep as well.
  return StreamBody("/PatternType 1 /PaintType " + std::to_string(paint_type) + " /TilingType 1 " + more +
                        " /Resources " + resources,
                    content);
}

}  // namespace

// Pattern space belongs to the page or form that holds the pattern, not to the current matrix, so
// patternTransform has to undo that matrix. Under a scale of 2 with a pattern shift of 3, the
// result is scale 1 / 2 = 0.5 and shift 3 / 2 = 1.5. Inside a form, the form's own matrix stays in
// force and only a later shift by 4 is undone, giving -4.
TEST(PatternPage, TilingPatternsOnAPage) {
  // Whether steps reach beyond the page is judged in pattern space. In a form scaled by 0.5 the
  // 200 unit page spans 200 / 0.5 = 400 units, so a step of 300 stays an ordinary tile. With steps
  // of 400 and a shift of -300, cell 0 lies at x = -300, off the page, and cell 1 at 400 - 300 =
  // 100 is the one shown, hence x="400".
  struct Case {
    const char* what;
    // Object 10 is the pattern under test in each case. Object 11, where present, is the form or
    // the inner pattern that goes with it.
    PageSpec spec;
    std::vector<std::string> expected;  // pieces the body holds, in this order
  } cases[] = {
      {"coloured cell",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<<>>", "1 0 0 rg 0 0 5 5 re f")}}, ""},
       {"<pattern id=\"pat1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"", "patternUnits=\"userSpaceOnUse\">\n",
        "<path d=\"M0 0", "</pattern>\n</defs>\n"}},
      {"uncoloured cell takes the colour of the paint operator",
       {"/CS0 cs 0 1 0 /P0 scn 0 0 100 100 re f", "<< /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(2, "<<>>", "0 0 5 5 re f")}}, ""},
       {"<pattern id=\"pat1\"", "</pattern>"}},
      {"form inside the cell, written as on a page: clipped to its box",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<< /XObject << /Fm0 11 0 R >> >>", "/Fm0 Do")},
         {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]",
                         "0 0 1 rg 1 1 2 2 re f")}}, ""},
       {"<pattern id=\"pat1\"", "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>", "<g id=\"frm",
        "transform=\"matrix(2 0 0 2 0 0)\" clip-path=\"url(#clp", "<path d=\"M1 1", "</pattern>"}},
      {"nested patterns",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<< /Pattern << /P1 11 0 R >> >>", "/Pattern cs /P1 scn 0 0 10 10 re f")},
         {11, Tiling(1, "<<>>", "0 0 1 rg 0 0 1 1 re f", "/BBox [0 0 2 2] /XStep 2 /YStep 2")}}, ""},
       {"<pattern id=\"pat1\"", "<pattern id=\"pat2\" x=\"0\" y=\"0\" width=\"2\" height=\"2\"", "</pattern>",
        "</pattern>"}},
      {"a pattern that paints itself is written once",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<< /Pattern << /P0 10 0 R >> >>", "/Pattern cs /P0 scn 0 0 5 5 re f")}}, ""},
       {"<pattern id=\"pat1\"", "</pattern>"}},
      {"pattern under a scaled CTM keeps its cells in page space",
       {"2 0 0 2 0 0 cm /Pattern cs /P0 scn 0 0 50 50 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<<>>", "1 0 0 rg 0 0 5 5 re f", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 0 0 1 3 0]")}}, ""},
       {"<g id=\"xfrm1\" transform=\"matrix(2 0 0 2 0 0)\">", "patternTransform=\"matrix(0.5 0 0 0.5 1.5 0)\""}},
      {"pattern of a form keeps to the form's space, wherever the form is drawn",
       {"1 0 0 1 23 17 cm /F1 Do", "<< /XObject << /F1 11 0 R >> >>",
        {{10, Tiling(1, "<<>>", "1 0 0 rg 0 0 5 5 re f")},
         {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 0 0] /Resources << "
                         "/Pattern << /P0 10 0 R >> >>",
                         "/Pattern cs /P0 scn 1 0 0 1 4 0 cm 0 0 50 50 re f")}}, ""},
       {"<g id=\"frm2\" transform=\"matrix(2 0 0 2 0 0)\"", "<g id=\"xfrm3\" transform=\"matrix(1 0 0 1 4 0)\">",
        "<pattern id=\"pat1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" patternTransform=\"matrix(1 0 0 1 -4 0)\" "
        "patternUnits"}},
      {"steps are judged by the page as the form's pattern space sees it",
       {"/F1 Do", "<< /XObject << /F1 11 0 R >> >>",
        {{10, Tiling(1, "<<>>", "1 0 0 rg 0 0 5 5 re f", "/BBox [0 0 10 10] /XStep 300 /YStep 300")},
         {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Matrix [0.5 0 0 0.5 0 0] /Resources << "
                         "/Pattern << /P0 10 0 R >> >>",
                         "/Pattern cs /P0 scn 0 0 400 400 re f")}}, ""},
       {"<pattern id=\"pat1\" x=\"0\" y=\"0\" width=\"300\" height=\"300\" patternUnits"}},
      {"shading pattern of a form keeps to the form's space",
       {"/F1 Do", "<< /XObject << /F1 11 0 R >> >>",
        {{10, "<< /PatternType 2 /Matrix [1 0 0 1 5 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
         {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [3 0 0 3 0 0] /Resources << "
                         "/Pattern << /P0 10 0 R >> >>",
                         "/Pattern cs /P0 scn 0 0 50 50 re f")}}, ""},
       {"<g id=\"frm1\" transform=\"matrix(3 0 0 3 0 0)\"",
        "<linearGradient id=\"pat1\" x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" gradientTransform=\"matrix(1 0 0 1 5 0)\" "}},
      {"steps far beyond the page: one tile from the one cell shown, the cell cut to its box",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling(1, "<<>>", "1 0 0 rg 0 0 50 50 re f", "/BBox [0 0 10 10] /XStep 400 /YStep 400 /Matrix [1 0 0 1 -300 0]")}}, ""},
       {"<pattern id=\"pat1\" x=\"400\" y=\"0\" width=\"111\" height=\"201\"",
        "<svg width=\"10\" height=\"10\" overflow=\"hidden\">\n<g transform=\"matrix(1 0 0 1 -400 0)\">",
        "<path d=\"M0 0", "</g>\n</svg>\n</pattern>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r = ConvertPage(c.spec);
    // Stops here if nothing was written, and shows the converter's first message if it left one.
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages[0]);
    EXPECT_TRUE(IsWellFormedXml(r.svg)) << r.svg;
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    const std::string body = r.Body();
    // The search resumes behind the last piece found, so order counts but other text may lie
    // between. For the nested patterns, two closing tags must follow the opening of pat2, which
    // means pat1 was still open around it.
    std::size_t at = 0;
    for (const std::string& piece : c.expected) {
      const std::size_t found = body.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing " << piece << " in\n" << r.svg;
      at = found + piece.size();
    }
    // Equal counts catch a group left open inside a cell, which the ordered pieces alone would not
    // show.
    EXPECT_EQ(Count(body, "<g"), Count(body, "</g>")) << body;
    EXPECT_EQ(Count(body, "<pattern "), Count(body, "</pattern>")) << body;
  }
}

// An `sh` element without a box of its own paints the page's visible box,
// wherever the box lies and however the page is turned.
TEST(PatternPage, AxialShadingCoversThePageBox) {
  // The shading has no BBox, so its area has to come from the page. The axis runs from x = -50 to
  // 400 and is extended at both ends, so it reaches past the boxes tested here.
  const std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [-50 150 400 150] /Extend [true true] /Function "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  struct Case {
    const char* what;
    std::string content;
    std::string page_extra;
    // The path is in the coordinates current at the sh operator, so the page box is taken back
    // through the matrix. With scale 2 and shift 10, x = 100 becomes (100 - 10) / 2 = 45 and y =
    // 190 becomes 190 / 2 = 95. A turned page keeps its unturned box here, because the page
    // group's matrix does the turning.
    const char* area;
  } cases[] = {
      {"box at the origin", "/Sh0 sh", "", " d=\"M0 200 L200 200 L200 0 L0 0 Z\""},
      {"crop box away from the origin", "/Sh0 sh", "/CropBox [100 120 180 190]",
       " d=\"M100 190 L180 190 L180 120 L100 120 Z\""},
      {"turned page", "/Sh0 sh", "/CropBox [0 0 100 200] /Rotate 90", " d=\"M0 200 L100 200 L100 0 L0 0 Z\""},
      {"under a transformation", "2 0 0 2 10 0 cm /Sh0 sh", "/CropBox [100 120 180 190]",
       " d=\"M45 95 L85 95 L85 60 L45 60 Z\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageSpec spec{c.content, "<< /Shading << /Sh0 10 0 R >> >>", {{10, shading}}, c.page_extra};
    const PageResult r = ConvertPage(spec);
    ASSERT_FALSE(r.path.empty());
    EXPECT_NE(r.Body().find("<path fill=\"url(#AX_SHAD_0)\" stroke=\"none\"" + std::string(c.area) + "/>"),
              std::string::npos)
        << r.Body();
  }
}

// Patterns whose cells paint ten times with the next pattern, six levels
// deep: written out in full the page would hold over 100000 cells.
TEST(PatternPage, PatternsPaintingPatternsStayWithinTheBudget) {
  // The page paints once with P0, the outermost pattern. The loop below adds the pattern objects.
  PageSpec spec{"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>", {}, ""};
  const int levels = 6;
  for (int i = 0; i < levels; ++i) {
    std::string content = "0 1 0 rg 0 0 1 1 re f";
    std::string resources = "<<>>";
    // Level i is object 10 + i and refers to the next level as object 11 + i. The last level has
    // no successor and keeps the plain green square, so the chain ends there.
    if (i + 1 < levels) {
      content = "/Pattern cs /P" + std::to_string(i + 1) + " scn";
      // Ten separate fills, so that each one asks for the next pattern. The uses grow as 1, 10,
      // 100 and so on, up to 100000 at the sixth level.
      for (int k = 0; k < 10; ++k) content += " " + std::to_string(k) + " 0 1 1 re f";
      resources = "<< /Pattern << /P" + std::to_string(i + 1) + " " + std::to_string(11 + i) + " 0 R >> >>";
    }
    spec.extra[10 + i] = Tiling(1, resources, content);
  }
  const PageResult r = ConvertPage(spec);
  ASSERT_FALSE(r.path.empty());
  EXPECT_TRUE(IsWellFormedXml(r.svg));
  const std::size_t cells = Count(r.svg, "<pattern ");
  // Equality, not an upper bound: the budget is used up completely and then holds.
  EXPECT_EQ(cells, static_cast<std::size_t>(ConverterState::kMaxPatternCellsPerPage));
  // Reaching the budget in the middle of the nesting must still close the patterns already opened.
  EXPECT_EQ(Count(r.svg, "</pattern>"), cells);

  // The budget is the page's: the next page starts afresh.
  PageSpec small{"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
                 {{10, Tiling(1, "<<>>", "0 0 1 1 re f")}}, ""};
  // The counter is set to its limit before the page is written. The one pattern can appear only if
  // the writer resets the counter when a page starts.
  const PageResult again =
      ConvertPage(small, [](ConverterState& s) { s.m_page.pattern_cells = ConverterState::kMaxPatternCellsPerPage; });
  EXPECT_EQ(Count(again.svg, "<pattern "), 1u);
}
