#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/MatrixDecomposition.h"

namespace zel::Common {
namespace {

void ExpectNear(const Matrix2D& m, double a, double b, double c, double d, double h, double v,
                double tol = 1e-12) {
  EXPECT_NEAR(a, m.m_a, tol);
  EXPECT_NEAR(b, m.m_b, tol);
  EXPECT_NEAR(c, m.m_c, tol);
  EXPECT_NEAR(d, m.m_d, tol);
  EXPECT_NEAR(h, m.m_h, tol);
  EXPECT_NEAR(v, m.m_v, tol);
}

void ExpectNear(const Matrix2D& m, const Matrix2D& e, double tol) {
  ExpectNear(m, e.m_a, e.m_b, e.m_c, e.m_d, e.m_h, e.m_v, tol);
}

TEST(DecomposeSimple, ZeroFirstColumnGivesIdentities) {
  Matrix2D s(9, 9, 9, 9, 9, 9), k = s, r = s, t = s;
  EXPECT_FALSE(DecomposeSimple(Matrix2D(0, 0, 3, 4, 7, 8), s, k, r, t));
  ExpectNear(s, 1, 0, 0, 1, 0, 0);
  ExpectNear(k, 1, 0, 0, 1, 0, 0);
  ExpectNear(r, 1, 0, 0, 1, 0, 0);
  ExpectNear(t, 1, 0, 0, 1, 7, 8);
}

TEST(DecomposeSimple, SplitsScaleShearRotation) {
  Matrix2D s, k, r, t;
  ASSERT_TRUE(DecomposeSimple(Matrix2D(2, 0, 2, 3, 5, 6), s, k, r, t));
  ExpectNear(s, 2, 0, 0, 3, 0, 0);
  ExpectNear(r, 1, 0, 0, 1, 0, 0);
  ExpectNear(k, 1, 0, 1.5, 1, 0, 0);  // column shear 1 times 3/2
  ExpectNear(t, 1, 0, 0, 1, 5, 6);

  // A rotated, scaled first column: the rotation is the column's direction.
  const double kAngle = 0.6;
  Matrix2D m = Matrix2D::RotationRadians(kAngle) * Matrix2D(4, 0, 0, 4, 0, 0);
  ASSERT_TRUE(DecomposeSimple(m, s, k, r, t));
  ExpectNear(s, 4, 0, 0, 4, 0, 0);
  ExpectNear(r, Matrix2D::RotationRadians(kAngle), 1e-12);
  ExpectNear(k, 1, 0, 0, 1, 0, 0);
}

TEST(PolarDecompose, DiagonalAndRotation) {
  Matrix2D w, s, r, t;
  EXPECT_TRUE(PolarDecompose(Matrix2D(2, 0, 0, 3, 0, 0), w, s, r, t));
  ExpectNear(s, 2, 0, 0, 3, 0, 0);
  ExpectNear(r, 1, 0, 0, 1, 0, 0);
  ExpectNear(w, 1, 0, 0, 1, 0, 0);
  ExpectNear(t, 1, 0, 0, 1, 0, 0);

  for (double angle : {0.3, 1.2, 2.5, -2.0, 3.1}) {
    SCOPED_TRACE(angle);
    Matrix2D rot = Matrix2D::RotationRadians(angle);
    EXPECT_TRUE(PolarDecompose(rot, w, s, r, t));
    ExpectNear(r, rot, 1e-12);
    ExpectNear(s, 1, 0, 0, 1, 0, 0);
    ExpectNear(w, 1, 0, 0, 1, 0, 0);
  }
}

struct GeneralCase {
  const char* name;
  Matrix2D m;
};

// Rotations, anisotropic scales, shears and mirrorings combined.
const GeneralCase kGeneral[] = {
    {"shear", Matrix2D(1, 0, 0.5, 1, 3, -4)},
    {"rotated scale", Matrix2D::RotationRadians(0.7) * Matrix2D(3, 0, 0, 0.5, 10, 20)},
    {"scale then rotate then shear",
     Matrix2D(1, 0.2, 0, 1, 0, 0) * Matrix2D::RotationRadians(-1.1) * Matrix2D(2, 0, 0, 5, 1, 1)},
    {"mirrored", Matrix2D(-2, 0.3, 0.1, 1.5, 0, 0)},
    {"mirrored rotated", Matrix2D::RotationRadians(2.0) * Matrix2D(1, 0, 0, -3, 7, 7)},
    {"general", Matrix2D(0.9, -1.7, 2.3, 0.4, -5, 6)},
};

TEST(PolarDecompose, ProductReproducesGeneralMatrices) {
  for (const GeneralCase& c : kGeneral) {
    SCOPED_TRACE(c.name);
    Matrix2D w, s, r, t;
    EXPECT_TRUE(PolarDecompose(c.m, w, s, r, t));
    ExpectNear(t * r * s * w, c.m, 1e-8);
    // The rotation and the stretch rotation are orthogonal; S is diagonal.
    EXPECT_NEAR(1.0, std::fabs(r.Determinant()), 1e-9);
    EXPECT_NEAR(1.0, std::fabs(w.Determinant()), 1e-9);
    EXPECT_EQ(0.0, s.m_b);
    EXPECT_EQ(0.0, s.m_c);
  }
}

TEST(PolarDecompose, SingularMatricesAreNotReproduced) {
  // Rank one and rank zero: a scale factor is 0, so the result is false.
  for (const Matrix2D& m : {Matrix2D(1, 2, 2, 4, 0, 0), Matrix2D(0, 0, 0, 0, 3, 4)}) {
    Matrix2D w, s, r, t;
    EXPECT_FALSE(PolarDecompose(m, w, s, r, t));
    ExpectNear(t, 1, 0, 0, 1, m.m_h, m.m_v);
  }
}

TEST(PolarDecompose, NonFiniteInputEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Matrix2D& m : {Matrix2D(nan, 0, 0, 1, 0, 0), Matrix2D(inf, 1, 2, inf, 0, 0)}) {
    Matrix2D w, s, r, t;
    EXPECT_FALSE(PolarDecompose(m, w, s, r, t));
  }
}

TEST(Decompose, MirrorMovesIntoScale) {
  Matrix2D s, w, r, t;
  EXPECT_TRUE(Decompose(Matrix2D(-1, 0, 0, 1, 0, 0), s, w, r, t));
  ExpectNear(r, 1, 0, 0, 1, 0, 0);
  EXPECT_EQ(-1.0, s.m_a);
  EXPECT_EQ(1.0, s.m_d);
}

TEST(Decompose, ZeroScaleStopsEarly) {
  Matrix2D s, w, r, t;
  EXPECT_FALSE(Decompose(Matrix2D(0, 0, 0, 0, 5, 6), s, w, r, t));
  EXPECT_EQ(0.0, s.m_a);
  EXPECT_EQ(0.0, s.m_d);
  ExpectNear(t, 1, 0, 0, 1, 5, 6);
}

TEST(Decompose, SnapsTinyRotationTerms) {
  const Matrix2D quarter = Matrix2D::RotationRadians(3.141592653589793 / 2);
  ASSERT_NE(0.0, quarter.m_a);  // about 6.1e-17 before snapping
  Matrix2D s, w, r, t;
  EXPECT_TRUE(Decompose(quarter * Matrix2D(2, 0, 0, 2, 0, 0), s, w, r, t));
  EXPECT_EQ(0.0, r.m_a);
  EXPECT_EQ(0.0, r.m_d);
  EXPECT_NEAR(-1.0, r.m_b, 1e-15);
  EXPECT_NEAR(1.0, r.m_c, 1e-15);
  ExpectNear(s, 2, 0, 0, 2, 0, 0);
}

TEST(Decompose, ScaleActsFirst) {
  for (const GeneralCase& c : kGeneral) {
    SCOPED_TRACE(c.name);
    Matrix2D s, w, r, t;
    EXPECT_TRUE(Decompose(c.m, s, w, r, t));
    ExpectNear(t * r * w * s, c.m, 1e-8);
  }
}

}  // namespace
}  // namespace zel::Common
