/*
 * Checks the matrix, rectangle and quad helpers with small figures whose results can be worked out
 * by hand. Rectangles are given as top, left, bottom, right with y growing upwards, and quads as
 * four corners starting at the lower left and going through the upper left, so p[0] to p[3] is the
 * bottom edge. The tests turn rectangles into quads, rotate, join or map them, and read the
 * outcome back through bounds and angles. Results that involve sines or division are compared
 * within a tolerance, while results on whole numbers are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "global/QZGeometry.h"
#include "global/VokError.h"
#include "global/VokGeometry.h"

namespace zel {
namespace {

// Looser than the 1e-5 used for matrices, because the compared coordinates have been through a 45
// degree rotation, whose sine has no exact binary value.
constexpr float kTol = 5e-4f;

// The argument order is that of QZRect, so the larger y comes first: QuadOf(10, 0, 0, 100) is 100
// wide and 10 high.
QZQuad QuadOf(float top, float left, float bottom, float right) {
  QZRect r{top, left, bottom, right};
  QZQuad q;
  vokQuadFromRect(&q, &r);
  return q;
}

// Walks the matrix as an array starting at its member a, so the six floats must stay adjacent and
// in declaration order. The index has already moved on when the message is built, hence the i - 1.
void ExpectMatrix(const QZMatrix& m, std::initializer_list<float> v) {
  const float* got = &m.a;
  int i = 0;
  for (float x : v) EXPECT_NEAR(got[i++], x, 1e-5) << "entry " << i - 1;
}

TEST(QZMatrix, InverseAndSingular) {
  QZMatrix m{2, 0, 0, 2, 10, 20}, inv;
  EXPECT_EQ(calcInverseMatrix(&inv, &m), 0u);
  // The inverse halves the scale and also carries the translation through it: -10 * 0.5 = -5 and
  // -20 * 0.5 = -10.
  ExpectMatrix(inv, {0.5f, 0, 0, 0.5f, -5, -10});
  QZMatrix product;
  // The determinant is 1 * 4 - 2 * 3 = -2, so this matrix can be inverted, and joining it with its
  // inverse must give the identity.
  QZMatrix skew{1, 2, 3, 4, 5, 6};
  ASSERT_EQ(calcInverseMatrix(&inv, &skew), 0u);
  qzMatrixConcat(&product, &skew, &inv);
  ExpectMatrix(product, {1, 0, 0, 1, 0, 0});

  QZMatrix tiny{1e-4f, 0, 0, 1e-4f, 0, 0};  // determinant 1e-8
  // Filled with nines so that a partly written result shows: a failed inversion must leave the
  // destination alone.
  QZMatrix untouched{9, 9, 9, 9, 9, 9};
  EXPECT_EQ(calcInverseMatrix(&untouched, &tiny), 19u);
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_STREQ(vokGetErrorText(), "non-invertible matrix");
  ExpectMatrix(untouched, {9, 9, 9, 9, 9, 9});
}

TEST(QZMatrix, RotationCodesAngleAndScale) {
  QZMatrix m;
  qzMatrixFromRotationCode(&m, 2);
  ExpectMatrix(m, {-1, 0, 0, -1, 0, 0});
  qzMatrixFromRotationCode(&m, 1);
  ExpectMatrix(m, {0, 1, -1, 0, 0, 0});
  qzMatrixFromRotationCode(&m, 3);
  ExpectMatrix(m, {0, -1, 1, 0, 0, 0});
  // A code outside 0 to 3 gives the identity instead of being reduced modulo 4, which would make 7
  // act like 3.
  qzMatrixFromRotationCode(&m, 7);
  ExpectMatrix(m, {1, 0, 0, 1, 0, 0});

  // With a and b both zero the x axis has no direction, and the angle is defined as 0.
  QZMatrix zero_ab{0, 0, 1, 1, 0, 0};
  EXPECT_EQ(qzMatrixGetAngle(&zero_ab), 0.0);
  QZMatrix quarter{0, 1, -1, 0, 0, 0};
  EXPECT_NEAR(qzMatrixGetAngle(&quarter), M_PI / 2, 1e-6);
  QZMatrix flipped{-3, 0, 0, 4, 0, 0};
  float sx, sy;
  qzMatrixGetScale(&flipped, &sx, &sy);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(sy, 4);
  qzMatrixGetSignedScale(&flipped, &sx, &sy);
  EXPECT_EQ(sx, -3);
  EXPECT_EQ(sy, 4);

  // Apply first, then second.
  QZMatrix scale{2, 0, 0, 2, 0, 0}, move{1, 0, 0, 1, 5, 0}, both;
  // The point (1, 1) is doubled to (2, 2) and then moved to (7, 2). The other order would give
  // (12, 2).
  qzMatrixConcat(&both, &scale, &move);
  float x, y;
  qzPointTransform(&both, 1, 1, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 2);
  qzMatrixConcat(&scale, &scale, &move);  // destination may be the first
  ExpectMatrix(scale, {2, 0, 0, 2, 5, 0});
}

TEST(QZMatrix, Skew) {
  // The axes of near_axis are (1, 0) and (1, 0.2), which are far from perpendicular. A pure
  // rotation keeps them at right angles, so none of the angles below may count as skewed.
  QZMatrix identity{1, 0, 0, 1, 0, 0}, near_axis{1, 0, 1, 0.2f, 0, 0};
  EXPECT_FALSE(qzMatrixIsSkewed(&identity));
  EXPECT_TRUE(qzMatrixIsSkewed(&near_axis));
  for (double deg : {10.0, 45.0, 90.0, 170.0, -60.0}) {
    const double r = deg * M_PI / 180;
    QZMatrix rot{static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r)), static_cast<float>(-std::sin(r)),
                 static_cast<float>(std::cos(r)), 3, 4};
    EXPECT_FALSE(qzMatrixIsSkewed(&rot)) << deg;
  }
}

TEST(QZQuad, BoundsRotationAndClear) {
  QZQuad unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  QZRect r;
  qzQuadGetBounds(&r, &unit);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 0);
  EXPECT_EQ(r.right, 1);
  EXPECT_EQ(qzRectHeight(&r), 1);

  QZQuad q = unit;
  // The angle is in degrees, and one as small as 0.0004 must leave the quad unchanged bit for bit,
  // even about a centre away from the origin.
  qzQuadRotate(&q, 0.0004, 5, 5);
  EXPECT_EQ(std::memcmp(&q, &unit, sizeof q), 0);
  // Takes degrees but returns radians. Corner p[3] goes from (1, 0) to (0, 1).
  EXPECT_NEAR(qzQuadRotate(&q, 90, 0, 0), M_PI / 2, 1e-12);
  EXPECT_NEAR(q.p[3].x, 0, 1e-6);
  EXPECT_NEAR(q.p[3].y, 1, 1e-6);
  QZPoint p{2, 0};
  // Relative to the centre (1, 0) the point is (1, 0), which turns into (0, 1) and lands on (1,
  // 1).
  qzPointRotate(&p, 90, 1, 0);
  EXPECT_NEAR(p.x, 1, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
  qzQuadClear(&q);
  qzQuadClear(nullptr);
  qzRectClear(nullptr);
  for (const QZPoint& c : q.p) EXPECT_EQ(c.x + c.y, 0);
}

TEST(VokQuadAngle, Examples) {
  QZQuad flat = QuadOf(10, 0, 0, 100);
  EXPECT_EQ(vokQuadAngle(&flat), 0);
  QZQuad up = flat;
  qzQuadRotate(&up, 90, up.p[0].x, up.p[0].y);
  EXPECT_NEAR(vokQuadAngle(&up), 90, 1e-3);
  QZQuad rising = flat;
  // A rise of 0.005 over a length of 100 is about 0.003 degrees, which must be reported as exactly
  // 0.
  rising.p[3].y += 0.005f;
  EXPECT_EQ(vokQuadAngle(&rising), 0);
  // The bottom edge runs from x = 100 back to x = 0, so the text direction is reversed and the
  // angle is 180.
  QZQuad left{{{100, 0}, {100, 10}, {0, 10}, {0, 0}}};
  EXPECT_EQ(vokQuadAngle(&left), 180);
  QZQuad down = flat;
  qzQuadRotate(&down, -90, 0, 0);
  EXPECT_NEAR(vokQuadAngle(&down), -90, 1e-3);
  EXPECT_EQ(vokQuadAngle(nullptr), 0);
  EXPECT_NEAR(vokRadToDeg(vokDegToRad(33)), 33, 1e-12);
  QZPoint a{0, 0}, b{0, 2};
  // Unlike vokQuadAngle, this one answers in radians.
  EXPECT_NEAR(vokPointAngle(&a, &b), M_PI / 2, 1e-6);
}

TEST(VokRect, UnionInflateExtend) {
  QZRect empty{4, 4, 4, 4}, r{5, 1, 2, 3}, out{0, 0, 0, 0};
  // The empty rectangle must be ignored and not treated as a point: joining (4, 4) would push the
  // right edge from 3 to 4.
  vokRectUnionNonEmpty(&out, &empty, &r);
  EXPECT_EQ(out.top, 5);
  EXPECT_EQ(out.left, 1);
  EXPECT_EQ(out.bottom, 2);
  EXPECT_EQ(out.right, 3);
  QZRect keep{9, 9, 9, 9};
  // With two empty inputs the destination is not written.
  vokRectUnionNonEmpty(&keep, &empty, &empty);
  EXPECT_EQ(keep.top, 9);
  QZRect other{8, -1, 3, 2};
  vokRectUnion(&out, &r, &other);
  EXPECT_EQ(out.top, 8);
  EXPECT_EQ(out.left, -1);
  EXPECT_EQ(out.bottom, 2);
  EXPECT_EQ(out.right, 3);
  // The first amount widens in x and the second in y: left goes from -1 to -2, top from 8 to 10.
  vokRectInflate(&out, 1, 2);
  EXPECT_EQ(out.left, -2);
  EXPECT_EQ(out.top, 10);
  QZPoint p{50, -50};
  vokRectExtendByPoint(&p, &out);
  EXPECT_EQ(out.right, 50);
  EXPECT_EQ(out.bottom, -50);
  vokRectZero(&out);
  EXPECT_EQ(out.top, 0);
}

TEST(VokQuadUnion, CommonRotationOrBounds) {
  QZQuad a = QuadOf(10, 0, 0, 10), b = QuadOf(30, 20, 20, 40), u;
  EXPECT_EQ(vokQuadUnion(&u, &a, &b), 1);
  QZRect r;
  vokQuadBounds(&r, &u);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 0);
  EXPECT_EQ(r.right, 40);

  QZQuad a30 = QuadOf(10, 0, 0, 100), b30 = QuadOf(10, 0, 0, 50);
  qzQuadRotate(&a30, 30, 0, 0);
  // Half a degree apart still counts as a common rotation, and the result takes the angle of the
  // first quad.
  qzQuadRotate(&b30, 30.5, 0, 0);
  EXPECT_EQ(vokQuadUnion(&u, &a30, &b30), 1);
  EXPECT_NEAR(vokQuadAngle(&u), 30, 1e-3);

  QZQuad b45 = QuadOf(10, 0, 0, 50);
  qzQuadRotate(&b45, 45, 0, 0);
  // At 0 and 45 degrees there is no common rotation. The return value 0 says that the result is
  // only the upright box around both quads.
  EXPECT_EQ(vokQuadUnion(&u, &a, &b45), 0);
  QZRect ra, rb;
  vokQuadBounds(&ra, &a);
  vokQuadBounds(&rb, &b45);
  vokRectUnion(&ra, &ra, &rb);
  vokQuadBounds(&r, &u);
  EXPECT_NEAR(r.top, ra.top, kTol);
  EXPECT_NEAR(r.left, ra.left, kTol);
  EXPECT_NEAR(r.right, ra.right, kTol);
  EXPECT_NEAR(vokQuadAngle(&u), 0, kTol);

  QZQuad zero{};
  // An all-zero quad adds nothing, so the other one comes back byte for byte with its rotation
  // kept.
  EXPECT_EQ(vokQuadUnion(&u, &zero, &b45), 1);
  EXPECT_EQ(std::memcmp(&u, &b45, sizeof u), 0);
  vokQuadUnionInPlace(&u, &b45, &zero);
  EXPECT_EQ(std::memcmp(&u, &b45, sizeof u), 0);
}

TEST(VokOrientation, MapsAndUnmaps) {
  // On the 100 by 200 page, code 2 maps x to 100 - x and y to 200 - y, so left 10 becomes right
  // 90. Code 1 maps (x, y) to (y, 200 - x), and code 3 maps it to (100 - y, x), which may turn
  // negative, as 100 - 150 = -50 does.
  struct Case {
    Byte code;
    QZRect in, out;
  } cases[] = {
      {2, {150, 10, 120, 30}, {80, 70, 50, 90}},
      {1, {150, 10, 120, 30}, {190, 120, 170, 150}},
      {3, {150, 10, 120, 30}, {30, -50, 10, -20}},
      {0, {150, 10, 120, 30}, {150, 10, 120, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    VOKOrientation o{100, 200, nullptr, nullptr, c.code};
    QZRect r = c.in;
    vokOrientationMapRect(&o, &r);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.bottom, c.out.bottom);
    EXPECT_EQ(r.right, c.out.right);
    // Unmapping the mapped corners gives the original rectangle back.
    QZQuad q;
    vokQuadFromRect(&q, &r);
    vokOrientationUnmapQuad(&o, &q);
    QZRect back;
    // Bounds are compared because a turned rectangle may come back with its corners in another
    // order.
    vokQuadBounds(&back, &q);
    EXPECT_EQ(back.top, c.in.top);
    EXPECT_EQ(back.left, c.in.left);
    EXPECT_EQ(back.bottom, c.in.bottom);
    EXPECT_EQ(back.right, c.in.right);
  }
}

// Counts from program start and is not reset, so another test using Chained has to allow for
// earlier calls.
int g_chained_calls = 0;
void Chained(const VOKOrientation*, QZQuad*) { ++g_chained_calls; }

TEST(VokOrientation, Mirror) {
  VOKOrientation o{100, 200, &vokMirrorQuad, &Chained, 0};
  QZRect r{150, 10, 120, 30};
  vokOrientationMapRect(&o, &r);
  // Mirroring swaps the sides, 10 to 90 and 30 to 70, so the edges have to be put in order again.
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.right, 90);
  QZQuad q = QuadOf(150, 10, 120, 30);
  vokMirrorQuad(&o, &q);
  // Read after both the rectangle and the quad call, which together may reach the chained function
  // just once.
  EXPECT_EQ(g_chained_calls, 1);
  // The corners keep their index when mirrored, so p[0], once the left side, now lies on the
  // right.
  EXPECT_EQ(q.p[0].x, 90);
  EXPECT_EQ(q.p[2].x, 70);
}

}  // namespace
}  // namespace zel
