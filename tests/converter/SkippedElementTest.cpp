// One bad object loses only itself: a shading or pattern that fails while
// it is written is left out with a report naming the page and the
// document, and the rest of the page is written around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageTestUtil.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;
using PDF::test::StreamBody;

namespace {

// A calculator function that names an operator that does not exist.
const std::string kBadFunction = StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 add foo }");
const std::string kBadShading = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function 10 0 R >>";
const std::string kFailure = "Unknown operator: foo encountered in a PostScript function";
const std::string kNoNumber = "GetNumber() can't be invoked on Obj of this type.";

std::string Tiling(const std::string& steps, const std::string& resources, const std::string& content) {
  return StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] " + steps + " /Resources " + resources,
                    content);
}

}  // namespace

TEST(SkippedElement, FailingShadingsAndPatternsLoseOnlyThemselves) {
  struct Case {
    const char* what;
    PageSpec spec;
    std::string message;
    std::vector<std::string> pieces;  // what the page still holds, in order
  } cases[] = {
      {"a shading element",
       {"/Sh sh 7 7 1 1 re f", "<< /Shading << /Sh 11 0 R >> >>", {{10, kBadFunction}, {11, kBadShading}}, ""},
       "Error: Skipped a shading on page 1 of doc.pdf: " + kFailure,
       {"<path d=\"M7 7 "}},
      {"a shading element inside a saved state with a transformation",
       {"q 1 0 0 1 5 5 cm /Sh sh Q 7 7 1 1 re f", "<< /Shading << /Sh 11 0 R >> >>",
        {{10, kBadFunction}, {11, kBadShading}}, ""},
       "Error: Skipped a shading on page 1 of doc.pdf: " + kFailure,
       {"<g id=\"q1\"", "<g id=\"xfrm2\"", "</g>\n</g>\n<path d=\"M7 7 "}},
      {"a tiling pattern whose step is no number",
       {"/Pattern cs /P0 scn 0 0 10 10 re f 0 g 7 7 1 1 re f", "<< /Pattern << /P0 12 0 R >> >>",
        {{12, Tiling("/XStep (x) /YStep 5", "<<>>", "0 0 1 1 re f")}}, ""},
       "Error: Skipped a pattern on page 1 of doc.pdf: " + kNoNumber,
       {"<path d=\"M0 0 L10 0", "<path d=\"M7 7 "}},
      {"such a pattern inside another pattern's cell",
       {"/Pattern cs /P1 scn 0 0 10 10 re f 0 g 7 7 1 1 re f", "<< /Pattern << /P1 13 0 R >> >>",
        {{12, Tiling("/XStep (x) /YStep 5", "<<>>", "0 0 1 1 re f")},
         {13, Tiling("/XStep 5 /YStep 5", "<< /Pattern << /P0 12 0 R >> >>",
                     "q /Pattern cs /P0 scn 0 0 2 2 re f Q 3 3 1 1 re f")}},
        ""},
       "Error: Skipped a pattern on page 1 of doc.pdf: " + kNoNumber,
       {"<pattern id=\"pat1\"", "<path d=\"M0 0 L2 0", "<path d=\"M3 3 ", "</pattern>", "<path d=\"M7 7 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageResult r = ConvertPage(c.spec, [](ConverterState& s) { s.m_source_name = "doc.pdf"; });
    ASSERT_FALSE(r.path.empty()) << (r.messages.empty() ? "" : r.messages.front());
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(IsWellFormedXml(r.svg)) << r.svg;
    std::size_t at = 0;
    for (const std::string& piece : c.pieces) {
      at = r.svg.find(piece, at);
      ASSERT_NE(at, std::string::npos) << piece << "\n" << r.svg;
    }
    // Nothing of the failed paint server is left: the only pattern is the
    // outer one of the last case.
    EXPECT_EQ(r.svg.find("<pattern id=\"pat2\""), std::string::npos) << r.svg;
  }
}
