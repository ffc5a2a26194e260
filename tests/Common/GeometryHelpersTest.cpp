// Point comparison, quadrilaterals, rectangle area, rounding, spacing
// characters, the same-file test and separation plate records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

#include "Common/GeometryHelpers.h"
#include "Common/SameFile.h"
#include "Common/SeparationBitmap.h"
#include "support/TempDir.h"

namespace zel {
namespace Common {
namespace {

TEST(GeometryHelpers, NearEquality) {
  // This is the distance from 1 to the next larger double. The tolerance is relative, so next to 0
  // even half of it counts as different. 1024 + 1e-13 rounds back to 1024, because doubles there
  // are about 2.3e-13 apart.
  const double eps = std::ldexp(1.0, -52);
  struct Case {
    double a, b;
    bool near;
  } cases[] = {
      {1, 1, true},       {1, 1 + eps, true},        {1, 1 + 4 * eps, false}, {0, eps / 2, false},
      {0, eps, false},    {1024, 1024 + 1e-13, true}, {1, -1, false},         {-3, -3 - eps, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(NearlyEqual(c.a, c.b), c.near) << c.b;
  }
  EXPECT_TRUE(PointsNearlyEqual({1, 2}, {1, 2 + eps}));
  EXPECT_FALSE(PointsNearlyEqual({1, 2}, {1.0001, 2}));
}

TEST(GeometryHelpers, Quadrilaterals) {
  // In this order the sides from p2 to p3 and from p4 to p1 cross in the middle. The corners are
  // put into an order that goes round the square, and the result tells whether anything changed.
  Quadrilateral crossed(0, 0, 1, 0, 0, 1, 1, 1);
  EXPECT_TRUE(crossed.FixCrossing());
  const double want[] = {0, 1, 1, 1, 1, 0, 0, 0};
  const double got[] = {crossed.p1.x, crossed.p1.y, crossed.p2.x, crossed.p2.y,
                        crossed.p3.x, crossed.p3.y, crossed.p4.x, crossed.p4.y};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
  Quadrilateral plain(0, 0, 1, 0, 1, 1, 0, 1);
  EXPECT_FALSE(plain.FixCrossing());
  EXPECT_EQ(plain.p3.x, 1);

  // x becomes 2x + 10 and y becomes 3y + 20, so the unit square ends up at 10..12 by 20..23.
  plain.Transform(Matrix2D(2, 0, 0, 3, 10, 20));
  const Rect box = plain.GetBBox();
  EXPECT_EQ(box.x1, 10);
  EXPECT_EQ(box.y1, 20);
  EXPECT_EQ(box.x2, 12);
  EXPECT_EQ(box.y2, 23);
}

TEST(GeometryHelpers, AreaRoundingAndSpacing) {
  EXPECT_EQ(RectArea(5, 1, 2, 3), 6);
  // 0.49999997 is the largest float below 0.5: adding the half must not round it up.
  struct Round {
    // Halves go away from zero for both signs, and a value beyond the range of Int32 stops at its
    // maximum.
    float x;
    Int32 r;
  } rounds[] = {{0.5f, 1},   {-0.5f, -1}, {0.49f, 0},          {2.5f, 3},
                {-2.5f, -3}, {0, 0},      {1e12f, 2147483647}, {0.49999997f, 0}};
  for (const Round& c : rounds) {
    SCOPED_TRACE(c.x);
    // 99 is not an expected result, so an output that was never written would be noticed.
    Int32 i = 99;
    const float f = RoundHalfAway(c.x, &i);
    EXPECT_EQ(i, c.r);
    // The row of 1e12 is checked only for its integer, since a saturated result no longer equals
    // the rounded float.
    if (std::fabs(c.x) < 1e6f) EXPECT_EQ(f, static_cast<float>(c.r));
    if (std::fabs(c.x) < 1e6f) EXPECT_EQ(RoundHalfAway(static_cast<double>(c.x)), c.r);
  }
  // Most values are the ends of the accepted ranges, and the rejected ones below are mostly their
  // direct neighbours, so a range that is off by one fails.
  for (UInt32 c : {0x01u, 0x20u, 0xA0u, 0x2000u, 0x200Fu, 0x2028u, 0x202Fu, 0x206Au, 0x206Fu})
    EXPECT_TRUE(IsSpacingChar(c)) << c;
  for (UInt32 c : {0x00u, 0x21u, 0x9Fu, 0x2010u, 0x2027u, 0x2030u, 0x2069u, 0x2070u, 0x3000u})
    EXPECT_FALSE(IsSpacingChar(c)) << c;
}

TEST(GeometryHelpers, SameFile) {
  testing_support::TempDir dir;
  const std::string a = dir.File("a.pdf"), link = dir.File("link.pdf"), other = dir.File("b.pdf");
  // The temporary stream closes at the end of the statement, so the file exists before it is
  // linked. Both files get the same content, because identity must decide and not equal bytes.
  std::ofstream(a) << "x";
  std::ofstream(other) << "x";
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  EXPECT_TRUE(IsSameFile(a, link));
  EXPECT_TRUE(IsSameFile(a, a));
  EXPECT_FALSE(IsSameFile(a, other));
  EXPECT_FALSE(IsSameFile(a, dir.File("missing.pdf")));
  EXPECT_FALSE(IsSameFile("", a));
  // Two empty names count as the same, although an empty name never matches a real file.
  EXPECT_TRUE(IsSameFile("", ""));
}

TEST(GeometryHelpers, SeparationDepths) {
  struct Case {
    // Depths 0, 1, 8 and 16 are kept, and each other value tried is stored as -16. A move has to
    // carry that stored value along.
    Int32 in, stored;
  } cases[] = {{16, 16}, {0, 0}, {1, 1}, {8, 8}, {3, -16}, {17, -16}, {-1, -16}};
  for (const Case& c : cases) {
    SeparationBitmapDesc d;
    d.bits_per_sample = c.in;
    SeparationBitmap b(d, "Cyan", 0xFF, 0);
    EXPECT_EQ(b.bits_per_sample, c.stored) << c.in;
    SeparationBitmap moved(std::move(b));
    EXPECT_EQ(moved.bits_per_sample, c.stored);
    EXPECT_EQ(moved.colorant, "Cyan");
  }
}

}  // namespace
}  // namespace Common
}  // namespace zel
