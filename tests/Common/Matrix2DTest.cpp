/*
 * Checks a 2D affine matrix of six doubles: point mapping, products, inverse, comparison and
 * rotation. A point maps to x' = a*x + c*y + h and y' = b*x + d*y + v, and the other operations
 * follow from that layout. Most results are compared exactly, which also fixes the order of the
 * arithmetic; tolerances appear where rounding is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Matrix2D.h"

namespace zel::Common {
namespace {

constexpr double kPi = 3.141592653589793;

// EXPECT_EQ treats 0 and -0 as equal and fails on NaN, so tests that expect NaN use isnan on a
// single member.
void ExpectMatrix(const Matrix2D& m, double a, double b, double c, double d, double h, double v) {
  EXPECT_EQ(a, m.m_a);
  EXPECT_EQ(b, m.m_b);
  EXPECT_EQ(c, m.m_c);
  EXPECT_EQ(d, m.m_d);
  EXPECT_EQ(h, m.m_h);
  EXPECT_EQ(v, m.m_v);
}

TEST(Matrix2D, ConstructAndSet) {
  ExpectMatrix(Matrix2D(), 1, 0, 0, 1, 0, 0);
  Matrix2D m(1, 2, 3, 4, 5, 6);
  Matrix2D copy(m);
  m.SetZero();
  ExpectMatrix(m, 0, 0, 0, 0, 0, 0);
  ExpectMatrix(copy, 1, 2, 3, 4, 5, 6);
  m = copy;
  m.Set(6, 5, 4, 3, 2, 1);
  ExpectMatrix(m, 6, 5, 4, 3, 2, 1);
  EXPECT_EQ(6 * 3 - 5 * 4, m.Determinant());
}

TEST(Matrix2D, MultMapsPoints) {
  const Matrix2D m(1, 2, 3, 4, 5, 6);
  double x = 1, y = 1;
  m.Mult(x, y);
  EXPECT_EQ(1 + 3 + 5, x);
  EXPECT_EQ(2 + 4 + 6, y);
  const Point p = m.Mult(Point{2, 0});
  EXPECT_EQ(7, p.x);
  EXPECT_EQ(10, p.y);

  Quad q{0, 0, 1, 0, 1, 1, 0, 1};
  // Transform changes the quad in place and returns it. The corner (1, 1) becomes (1*2 + 10, 1*3 +
  // 20), which is (12, 23).
  Quad& back = q.Transform(Matrix2D(2, 0, 0, 3, 10, 20));
  EXPECT_EQ(&q, &back);
  const double expected[8] = {10, 20, 12, 20, 12, 23, 10, 23};
  const double got[8] = {q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, q.x4, q.y4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], got[i]) << i;
}

TEST(Matrix2D, ProductOrder) {
  // Scaling first takes x = 1 to 2 and then to 7, while translating first takes it to 6 and then
  // to 12.
  const Matrix2D translate(1, 0, 0, 1, 5, 0);
  const Matrix2D scale(2, 0, 0, 2, 0, 0);
  // m1 * m2 applies m2 first.
  EXPECT_EQ(7, (translate * scale).Mult(Point{1, 0}).x);
  EXPECT_EQ(12, (scale * translate).Mult(Point{1, 0}).x);

  const Matrix2D m1(1, 2, 3, 4, 5, 6), m2(7, 8, 9, 10, 11, 12);
  ExpectMatrix(m1 * m2, 1 * 7 + 3 * 8, 2 * 7 + 4 * 8, 1 * 9 + 3 * 10, 2 * 9 + 4 * 10,
               1 * 11 + 3 * 12 + 5, 2 * 11 + 4 * 12 + 6);

  // Storing the product into an operand.
  Matrix2D a = m1;
  // The product has to be complete before the target changes, since the target is also an operand.
  a = a * m2;
  EXPECT_EQ(m1 * m2, a);
  Matrix2D b = m2;
  b = m1 * b;
  EXPECT_EQ(m1 * m2, b);

  // Concat applies its argument first.
  Matrix2D c = translate;
  c.Concat(scale);
  EXPECT_EQ(translate * scale, c);
  Matrix2D c6 = translate;
  c6.Concat(2, 0, 0, 2, 0, 0);
  EXPECT_EQ(c, c6);
}

TEST(Matrix2D, TranslateAndScale) {
  Matrix2D m(2, 0, 0, 3, 1, 1);
  // Translate acts after the matrix and adds to h and v directly, so (1, 1) becomes (5, 6).
  // PreTranslate sends the offset through the matrix first: 2*4 + 1 = 9 and 3*5 + 1 = 16.
  Matrix2D& r = m.Translate(4, 5);
  EXPECT_EQ(&m, &r);
  ExpectMatrix(m, 2, 0, 0, 3, 5, 6);
  m.PostTranslate(-5, -6);
  ExpectMatrix(m, 2, 0, 0, 3, 0, 0);

  Matrix2D pre(2, 0, 0, 3, 1, 1);
  pre.PreTranslate(4, 5);  // translation happens before the scale
  ExpectMatrix(pre, 2, 0, 0, 3, 9, 16);

  Matrix2D s(1, 2, 3, 4, 5, 6);
  // Scale acts before the matrix: the first factor multiplies a and b, the second c and d, and the
  // translation stays 5, 6.
  s.Scale(2, 10);
  ExpectMatrix(s, 2, 4, 30, 40, 5, 6);

  // The zero terms of the general product take part: inf * 0 is NaN.
  Matrix2D inf(1, 0, std::numeric_limits<double>::infinity(), 1, 0, 0);
  inf.Scale(2, 1);
  EXPECT_TRUE(std::isnan(inf.m_a));
}

TEST(Matrix2D, Inverse) {
  struct Case {
    Matrix2D m;
    Matrix2D inverse;
  } cases[] = {
      {{2, 0, 0, 4, 6, 8}, {0.5, 0, 0, 0.25, -3, -2}},
      {{1, 2, 2, 4, 0, 0}, {}},        // singular: identity
      {{0, 0, 0, 0, 5, 5}, {}},        // zero: identity
      {{-0.0, 1, 0, 1, 5, 5}, {}},     // determinant -0
      {{0, 1, -1, 0, 3, 4}, {0, -1, 1, 0, -4, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m.ToString());
    const Matrix2D before = c.m;
    const Matrix2D inv = c.m.Inverse();
    ExpectMatrix(inv, c.inverse.m_a, c.inverse.m_b, c.inverse.m_c, c.inverse.m_d, c.inverse.m_h,
                 c.inverse.m_v);
    EXPECT_EQ(before, c.m);
  }

  // A general matrix times its inverse is the identity within rounding.
  const Matrix2D m(1.5, -0.25, 0.75, 2.0, 10, -3);
  const Matrix2D p = m * m.Inverse();
  EXPECT_NEAR(1, p.m_a, 1e-12);
  EXPECT_NEAR(0, p.m_b, 1e-12);
  EXPECT_NEAR(0, p.m_c, 1e-12);
  EXPECT_NEAR(1, p.m_d, 1e-12);
  EXPECT_NEAR(0, p.m_h, 1e-12);
  EXPECT_NEAR(0, p.m_v, 1e-12);

  // A NaN determinant is not singular: the formulas run.
  EXPECT_TRUE(std::isnan(Matrix2D(std::nan(""), 0, 0, 1, 0, 0).Inverse().m_a));
}

TEST(Matrix2D, IdentityAndZeroAreTolerant) {
  struct Case {
    Matrix2D m;
    bool identity, zero;
  } cases[] = {
      {{}, true, false},
      {{1 + std::ldexp(1.0, -52), 0, 0, 1, 0, 0}, true, false},
      {{1, 1e-300, 0, 1, 0, 0}, false, false},  // compared with 0 means exactly 0
      {{1, 0, 0, 1, 0, -0.0}, true, false},
      {{1, 0, 0, 1.0001, 0, 0}, false, false},
      {{0, 0, 0, 0, 0, 0}, false, true},
      {{0, 0, 0, 0, 0, 1e-300}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m.ToString());
    EXPECT_EQ(c.identity, c.m.IsIdentity());
    EXPECT_EQ(c.zero, c.m.IsZero());
  }
}

TEST(Matrix2D, ExactComparison) {
  const Matrix2D m(1, 2, 3, 4, 5, 6);
  EXPECT_FALSE(m != Matrix2D(1, 2, 3, 4, 5, 6));
  for (int i = 0; i < 6; ++i) {
    // The array is rebuilt on each pass, so exactly one member differs and each of the six has to
    // take part in the comparison.
    double k[6] = {1, 2, 3, 4, 5, 6};
    k[i] += 1e-9;
    EXPECT_TRUE(m != Matrix2D(k[0], k[1], k[2], k[3], k[4], k[5])) << i;
  }
  EXPECT_TRUE(Matrix2D() != Matrix2D(1 + std::ldexp(1.0, -52), 0, 0, 1, 0, 0));
}

TEST(Matrix2D, Rotations) {
  // Quarter turn: cosine not snapped to zero.
  const Matrix2D r90 = Matrix2D::RotationDegrees(90);
  EXPECT_EQ(6.123233995736766e-17, r90.m_a);
  EXPECT_EQ(6.123233995736766e-17, r90.m_d);
  EXPECT_EQ(-1, r90.m_b);
  EXPECT_EQ(1, r90.m_c);
  const Point p = r90.Mult(Point{1, 0});
  EXPECT_EQ(6.123233995736766e-17, p.x);
  EXPECT_EQ(-1, p.y);

  // Angle reduction: each angle should give the rotation of the reduced one.
  struct Case {
    double degrees;
    double reduced_radians;
  } cases[] = {
      {0, 0},
      {90, kPi / 2},
      {270, -kPi / 2},
      {180, -kPi},
      {-180, -kPi},
      {-90, -kPi / 2},
      {-270, -1.5 * kPi},  // below -180 the reduction keeps the angle
      {-540, -kPi},
      {450, kPi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    const Matrix2D m = Matrix2D::RotationDegrees(c.degrees);
    const Matrix2D e = Matrix2D::RotationRadians(c.reduced_radians);
    EXPECT_NEAR(e.m_a, m.m_a, 1e-15);
    EXPECT_NEAR(e.m_b, m.m_b, 1e-15);
    EXPECT_NEAR(e.m_c, m.m_c, 1e-15);
    EXPECT_NEAR(e.m_d, m.m_d, 1e-15);
    EXPECT_EQ(0, m.m_h);
    EXPECT_EQ(0, m.m_v);
  }
  // 180 and -180 both land exactly on -pi.
  EXPECT_EQ(Matrix2D::RotationRadians(-kPi), Matrix2D::RotationDegrees(180));

  const Matrix2D r = Matrix2D::RotationRadians(0.5);
  EXPECT_EQ(std::cos(0.5), r.m_a);
  EXPECT_EQ(-std::sin(0.5), r.m_b);
  EXPECT_EQ(std::sin(0.5), r.m_c);
  EXPECT_EQ(std::cos(0.5), r.m_d);
}

TEST(Matrix2D, GetRotationAndScale) {
  // GetRotation returns the negated angle, because RotationRadians stores the sine in b with a
  // minus sign. The angles cover all four quadrants.
  for (double theta : {0.3, -1.2, 2.9, -3.0}) {
    SCOPED_TRACE(theta);
    EXPECT_NEAR(-theta, Matrix2D::RotationRadians(theta).GetRotation(), 1e-15);
  }
  EXPECT_NEAR(kPi / 2, Matrix2D(0, 1, -1, 0, 7, 8).GetRotation(), 1e-15);
  // Translation does not change the rotation; an infinite c poisons it.
  EXPECT_TRUE(std::isnan(
      Matrix2D(1, 0, std::numeric_limits<double>::infinity(), 1, 0, 0).GetRotation()));

  // The scale of the identity comes out slightly below 1, so callers should not compare it with 1
  // exactly. Doubling the matrix doubles the result, and the translation has no part in it.
  EXPECT_EQ(0.9999999997361819, Matrix2D().GetScale());
  EXPECT_NEAR(2 * 0.9999999997361819, Matrix2D(2, 0, 0, 2, 5, 5).GetScale(), 1e-15);
}

TEST(Matrix2D, ToString) {
  EXPECT_EQ("<1, 0, 0, 1, 0, 0>", Matrix2D().ToString());
  // Numbers are printed with six significant digits, so 1234567 is shortened and different
  // matrices can print alike. Negative zero keeps its sign.
  EXPECT_EQ("<0.5, -1.25, 1e+10, 1.23457e+06, 0.333333, -0>",
            Matrix2D(0.5, -1.25, 1e10, 1234567, 1.0 / 3, -0.0).ToString());
}

}  // namespace
}  // namespace zel::Common
