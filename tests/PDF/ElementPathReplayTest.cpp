// Path data rebuilt through a builder, and widget background paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/ElementPathReplay.h"

namespace zel {
namespace PDF {
namespace {

// The arrays are copied into vectors so that whole paths compare with ==. GetPathPointCount, used
// in the second helper, counts single numbers and not x, y pairs, so the range end needs no
// doubling.
std::vector<Byte> Codes(Element* e) { return {e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount()}; }
std::vector<double> Points(Element* e) {
  return {e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount()};
}

// Codes 1 and 2 take two numbers, 3 takes six, 5 takes four and 6 none. The rectangle 1 2 3 4
// gives the corners (1, 2), (4, 2), (4, 6) and (1, 6). The curve cut short finds three numbers
// left of its six, so only the move before it stays.
TEST(ReplayPath, SegmentsAndRectangles) {
  struct Case {
    const char* name;
    std::vector<Byte> codes;
    std::vector<double> points;
    std::vector<Byte> want_codes;
    std::vector<double> want_points;
  } cases[] = {
      {"move, line, curve, close", {1, 2, 3, 6}, {0, 0, 1, 0, 1, 1, 2, 2, 3, 3},
       {1, 2, 3, 6}, {0, 0, 1, 0, 1, 1, 2, 2, 3, 3}},
      {"a rectangle is four corners and a close", {5}, {1, 2, 3, 4},
       {1, 2, 2, 2, 6}, {1, 2, 4, 2, 4, 6, 1, 6}},
      {"unknown codes take no numbers", {1, 9, 0, 2}, {0, 0, 5, 5}, {1, 2}, {0, 0, 5, 5}},
      {"a segment short of numbers ends the path", {1, 3}, {0, 0, 1, 1, 2}, {1}, {0, 0}},
      {"no points, nothing", {6, 6}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementBuilder b;
    b.ResetState();
    ReplayPath(b, c.codes.data(), static_cast<UInt32>(c.codes.size()), c.points.data(),
               static_cast<UInt32>(c.points.size()));
    // The builder's implementation converts to an Element, so the path gathered so far is read
    // straight from it.
    Element* e = b.GetImpl();
    EXPECT_EQ(Codes(e), c.want_codes);
    EXPECT_EQ(Points(e), c.want_points);
  }
}

// The limit is inclusive and holds for each radius by itself: 0.1 with 0.1 is rounded, 0.05 with 2
// is not, in either order.
TEST(BuildBackgroundPath, RoundedOnlyWithBothRadiiFromOneTenth) {
  struct Case {
    bool rounded;
    double rx, ry;
    bool curves;
  } cases[] = {{true, 2, 2, true}, {true, 0.1, 0.1, true}, {true, 0.05, 2, false}, {true, 2, 0.05, false},
               {false, 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rounded << " " << c.rx << " " << c.ry);
    ElementBuilder b;
    Element* e = BuildBackgroundPath(b, c.rounded, c.rx, c.ry, 10, 20, 30, 40);
    const std::vector<Byte> codes = Codes(e);
    if (c.curves) {
      // One curve for each corner; the control points are left unchecked.
      EXPECT_EQ(std::count(codes.begin(), codes.end(), Byte{3}), 4);
      EXPECT_EQ(codes.back(), 6);
    } else {
      EXPECT_EQ(codes, (std::vector<Byte>{5}));
      EXPECT_EQ(Points(e), (std::vector<double>{10, 20, 30, 40}));
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
