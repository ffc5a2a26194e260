// A `Matrix` with an entry that is no number, met by every part of the
// converter that places content through a matrix: each reads it by the one
// rule (the bad entry counts as 0) and the page is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageTestUtil.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;
using PDF::test::StreamBody;

namespace {

const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] ";

std::string Tiling(const std::string& entries, const std::string& resources, const std::string& content) {
  return StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 " + entries +
                        " /Resources " + resources,
                    content);
}

}  // namespace

TEST(DamagedMatrix, ReadAsZeroWhereverItIsMet) {
  struct Case {
    const char* where;
    PageSpec spec;
    std::string expected;  // a piece of the page
  } cases[] = {
      {"form on the page",
       {"/F1 Do", "<< /XObject << /F1 10 0 R >> >>",
        {{10, StreamBody(kForm + "/Matrix [2 0 0 2 (x) 5]", "0 0 1 1 re f")}},
        ""},
       "transform=\"matrix(2 0 0 2 0 5)\" clip-path=\"url(#clp2)\">\n<path d=\"M0 0 L1 0"},
      {"form in a pattern cell",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling("", "<< /XObject << /Fm0 11 0 R >> >>", "/Fm0 Do")},
         {11, StreamBody(kForm + "/Matrix [2 0 0 2 (x) 5]", "0 0 1 1 re f")}},
        ""},
       "transform=\"matrix(2 0 0 2 0 5)\""},
      {"pattern matrix",
       {"/Pattern cs /P0 scn 0 0 100 100 re f", "<< /Pattern << /P0 10 0 R >> >>",
        {{10, Tiling("/Matrix [1 0 0 1 (x) 3]", "<<>>", "0 0 5 5 re f")}},
        ""},
       "patternTransform=\"matrix(1 0 0 1 0 3)\""},
      {"annotation appearance",
       {"0 0 1 1 re f", "<<>>",
        {{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 20 10] /AP << /N 11 0 R >> >>"},
         {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 5] /Matrix [0 1 -1 0 (x) 0]", "0 0 10 5 re f")}},
        "/Annots [10 0 R]"},
       // The box turned a quarter, then fitted to the rectangle.
       "<g transform=\"matrix(0 1 -4 0 20 0)\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const PageResult r = ConvertPage(c.spec);
    if (r.path.empty()) {
      ADD_FAILURE() << "page lost: " << (r.messages.empty() ? "" : r.messages.front());
      continue;
    }
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    EXPECT_NE(r.svg.find(c.expected), std::string::npos) << r.svg;
    EXPECT_TRUE(IsWellFormedXml(r.svg));
  }
}
