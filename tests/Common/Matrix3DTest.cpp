#include "Common/Matrix3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Common/Exception.h"

namespace zel {
namespace {

using Common::Matrix;
using Common::Matrix3D;

void ExpectThrows(const std::function<void()>& f, const char* condition, const char* function,
                  const char* message) {
  try {
    f();
    ADD_FAILURE() << "no exception: " << message;
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetCondition(), condition);
    EXPECT_STREQ(e.GetFunction(), function);
    EXPECT_STREQ(e.GetMessage(), message);
  }
}

TEST(Matrix, ConstructorPutsOnesOnTheDiagonal) {
  const Matrix m(2, 3);
  for (UInt32 i = 0; i < 2; ++i)
    for (UInt32 j = 0; j < 3; ++j) EXPECT_EQ(m.GetElementAt(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
}

TEST(Matrix, ProductAndItsOrder) {
  Matrix a(2, 3), b(3, 4);
  double v = 1;
  for (UInt32 i = 0; i < 2; ++i)
    for (UInt32 j = 0; j < 3; ++j) a.SetElementAt(i, j, v++);
  for (UInt32 i = 0; i < 3; ++i)
    for (UInt32 j = 0; j < 4; ++j) b.SetElementAt(i, j, v++);
  const Matrix p = a * b;
  ASSERT_EQ(p.GetRows(), 2u);
  ASSERT_EQ(p.GetCols(), 4u);
  // Row 0 of a is 1 2 3; column 0 of b is 7 11 15.
  EXPECT_EQ(p.GetElementAt(0, 0), 1 * 7 + 2 * 11 + 3 * 15);
  // Row 1 of a is 4 5 6; column 3 of b is 10 14 18.
  EXPECT_EQ(p.GetElementAt(1, 3), 4 * 10 + 5 * 14 + 6 * 18);

  ExpectThrows([&] { (void)(a * a); }, "A.cols == B.rows", "Matrix::operator*", "Cannot multiply the given matrices!");
}

TEST(Matrix, BoundsOfSetElementAt) {
  Matrix m(4, 4);
  ExpectThrows([&] { m.SetElementAt(4, 0, 1); }, "row < m_rows && col < m_cols", "SetElementAt",
               "Cannot set element outside of matrix bounds!");
  ExpectThrows([&] { m.SetElementAt(0, 4, 1); }, "row < m_rows && col < m_cols", "SetElementAt",
               "Cannot set element outside of matrix bounds!");
  m.SetElementAt(3, 3, 7);
  EXPECT_EQ(m.GetElementAt(3, 3), 7);
}

TEST(Matrix3D, NoTurnIsTheIdentity) {
  const Matrix3D m(0, 0, 0);
  for (UInt32 i = 0; i < 4; ++i)
    for (UInt32 j = 0; j < 4; ++j) EXPECT_EQ(m.GetElementAt(i, j), i == j ? 1.0 : 0.0);
  const Common::Matrix2D t = ToMatrix2D(m);
  double x = 3, y = -2;
  t.Mult(x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, -2);
}

TEST(Matrix3D, QuarterTurnAboutZ) {
  const Matrix3D m(0, 0, 90);
  EXPECT_DOUBLE_EQ(m.GetElementAt(0, 0), 6.123233995736766e-17);
  EXPECT_DOUBLE_EQ(m.GetElementAt(1, 1), 6.123233995736766e-17);
  EXPECT_EQ(m.GetElementAt(0, 1), -1);
  EXPECT_EQ(m.GetElementAt(1, 0), 1);
  const Common::Matrix2D t = ToMatrix2D(m);
  double x = 1, y = 0;
  t.Mult(x, y);
  EXPECT_NEAR(x, 0, 1e-15);
  EXPECT_EQ(y, 1);
  x = 0, y = 1;
  t.Mult(x, y);
  EXPECT_EQ(x, -1);
  EXPECT_NEAR(y, 0, 1e-15);
}

TEST(Matrix3D, TurnAboutYTouchesOnlyItsPlane) {
  const Matrix3D m(30, 0, 0);
  EXPECT_DOUBLE_EQ(m.GetElementAt(0, 0), 0.8660254037844387);
  EXPECT_DOUBLE_EQ(m.GetElementAt(2, 2), 0.8660254037844387);
  EXPECT_DOUBLE_EQ(m.GetElementAt(0, 2), 0.49999999999999983);
  EXPECT_DOUBLE_EQ(m.GetElementAt(2, 0), -0.49999999999999983);
  for (UInt32 i = 0; i < 4; ++i)
    for (UInt32 j = 0; j < 4; ++j) {
      if ((i == 0 || i == 2) && (j == 0 || j == 2)) continue;
      EXPECT_EQ(m.GetElementAt(i, j), i == j ? 1.0 : 0.0) << i << "," << j;
    }
}

TEST(Matrix3D, FullTurnsGiveTheSameMatrix) {
  struct Case {
    double a, b;
  };
  for (const Case c : {Case{600, 240}, Case{-90, 270}}) {
    const Matrix3D x(c.a, c.a, c.a), y(c.b, c.b, c.b);
    for (UInt32 i = 0; i < 4; ++i)
      for (UInt32 j = 0; j < 4; ++j) EXPECT_NEAR(x.GetElementAt(i, j), y.GetElementAt(i, j), 1e-12) << c.a;
  }
}

TEST(Matrix3D, TurnsComposeInOrder) {
  // R3 * R2 * R1: a quarter turn about y, then one about x, then about z.
  const Matrix3D m(90, 90, 90);
  const Matrix3D r1(90, 0, 0), r2(0, 90, 0), r3(0, 0, 90);
  const Matrix3D p = r3 * (r2 * r1);
  for (UInt32 i = 0; i < 4; ++i)
    for (UInt32 j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(m.GetElementAt(i, j), p.GetElementAt(i, j));
  // A product of turns is itself a 3-D matrix, with its plane part.
  const Common::Matrix2D t = ToMatrix2D(r3 * r2 * r1), u = ToMatrix2D(m);
  EXPECT_DOUBLE_EQ(t.m_a, u.m_a);
  EXPECT_DOUBLE_EQ(t.m_b, u.m_b);
  EXPECT_DOUBLE_EQ(t.m_c, u.m_c);
  EXPECT_DOUBLE_EQ(t.m_d, u.m_d);
  // The three turns do not commute: the other order gives another matrix.
  const Matrix q = r1 * (r2 * r3);
  bool differs = false;
  for (UInt32 i = 0; i < 3; ++i)
    for (UInt32 j = 0; j < 3; ++j) differs |= std::fabs(q.GetElementAt(i, j) - p.GetElementAt(i, j)) > 0.5;
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace zel
