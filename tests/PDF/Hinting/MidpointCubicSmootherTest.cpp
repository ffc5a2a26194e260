/*
 * Feeds points to the smoother and checks the control polygon it gives back. For two or more input
 * points the output is the first point followed by groups of three, each a cubic's two control
 * points and its end. The curve runs between the midpoints of neighbouring inputs, with the input
 * point between them used as both control points. A single point comes back alone.
 */
#include <gtest/gtest.h>

#include "PDF/Render/MidpointCubicSmoother.h"

using namespace zel;
using namespace zel::PDF;

namespace {

std::vector<double> Output(const MidpointCubicSmoother& s) {
  std::vector<double> out;
  // The count is 3n + 1 for n inputs from two up, so two points give 7 and four give 13.
  for (UInt32 i = 0; i < s.GetOutputCount(); ++i) {
    out.push_back(s.GetOutputX(i));
    out.push_back(s.GetOutputY(i));
  }
  return out;
}

TEST(MidpointCubicSmoother, ControlPolygonByPointCount) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
  } cases[] = {
      {{}, {}},
      {{3, 4}, {3, 4}},
      {{0, 0, 4, 2}, {0, 0, 2, 1, 2, 1, 2, 1, 4, 2, 4, 2, 4, 2}},
      {{0, 0, 4, 2, 8, 0}, {0, 0, 2, 1, 2, 1, 2, 1, 4, 2, 4, 2, 6, 1, 8, 0, 8, 0, 8, 0}},
      {{0, 0, 4, 2, 8, 0, 8, 4},
       {0, 0, 2, 1, 2, 1, 2, 1, 4, 2, 4, 2, 6, 1, 8, 0, 8, 0, 8, 2, 8, 4, 8, 4, 8, 4}},
      {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  // nothing removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    auto s = MidpointCubicSmoother::Create();
    EXPECT_EQ(s->GetRefCount(), 1);
    // Writing i + 1 < size keeps the empty case right; size - 1 would wrap around for an unsigned
    // 0.
    for (size_t i = 0; i + 1 < c.in.size(); i += 2) s->AddPoint(c.in[i], c.in[i + 1]);
    EXPECT_EQ(s->GetInputCount(), c.in.size() / 2);
    EXPECT_EQ(Output(*s), c.out);
    // An index at or past the end reads as 0.0 rather than failing.
    EXPECT_EQ(s->GetOutputX(s->GetOutputCount()), 0.0);
    EXPECT_EQ(s->GetOutputY(1000), 0.0);
  }
}

TEST(MidpointCubicSmoother, ClassNameAndGrowth) {
  auto s = MidpointCubicSmoother::Create();
  EXPECT_STREQ(s->RefCountedClassName(), "InkAnnotCubicSmoother");
  for (int i = 0; i < 1000; ++i) s->AddPoint(i, i % 3);
  EXPECT_EQ(s->GetOutputCount(), 3001u);
  EXPECT_EQ(s->GetOutputX(3000), 999);
  // Points 2998 to 3000 are the last cubic, so 2997 is the end of the one before it: (998 + 999) /
  // 2.
  EXPECT_EQ(s->GetOutputX(2997), 998.5);  // midpoint of the last two
}

}  // namespace
