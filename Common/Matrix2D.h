// 2-D affine transforms.
//
// Six coefficients a, b, c, d, h, v in the order of a PDF matrix
// [a b c d e f]: a point (x, y) maps to (a*x + c*y + h, b*x + d*y + v).
// The product m1 * m2 applies m2 first, then m1.
#pragma once

#include <string>

#include "Common/Rect.h"

namespace zel {
namespace Common {

class Matrix2D;

// A quadrilateral of four points, for example the corners of a text quad.
struct Quad {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;

  // Replaces each of the four points by its image under m; returns *this.
  Quad& Transform(const Matrix2D& m) noexcept;
};

class Matrix2D {
 public:
  Matrix2D() noexcept = default;
  Matrix2D(double a, double b, double c, double d, double h, double v) noexcept
      : m_a(a), m_b(b), m_c(c), m_d(d), m_h(h), m_v(v) {}
  Matrix2D(const Matrix2D&) noexcept = default;
  Matrix2D& operator=(const Matrix2D&) noexcept = default;

  void Set(double a, double b, double c, double d, double h, double v) noexcept;
  void SetZero() noexcept;

  // Maps a point in place, or returns its image.
  void Mult(double& x, double& y) const noexcept;
  Point Mult(const Point& p) const noexcept;

  // The matrix becomes *this * m: m is applied before this transform.
  Matrix2D& Concat(const Matrix2D& m) noexcept;
  Matrix2D& Concat(double a, double b, double c, double d, double h, double v) noexcept;

  // Adds a translation applied after this transform.
  Matrix2D& Translate(double dx, double dy) noexcept;
  Matrix2D& PostTranslate(double dx, double dy) noexcept;
  // Adds a translation applied before this transform.
  Matrix2D& PreTranslate(double dx, double dy) noexcept;
  // Adds a scaling applied before this transform.
  Matrix2D& Scale(double sx, double sy) noexcept;

  // The inverse transform. A singular matrix (determinant exactly zero)
  // has none: that is reported as a soft check and the identity returned.
  Matrix2D Inverse() const noexcept;
  double Determinant() const noexcept;

  // Tolerant tests (AlmostEqual on each coefficient).
  bool IsIdentity() const noexcept;
  bool IsZero() const noexcept;

  // Exact coefficient-wise comparisons.
  bool operator==(const Matrix2D& m) const noexcept;
  bool operator!=(const Matrix2D& m) const noexcept;

  // (cos t, -sin t, sin t, cos t, 0, 0).
  static Matrix2D RotationRadians(double radians) noexcept;
  // As RotationRadians after reducing the angle to one turn around zero.
  static Matrix2D RotationDegrees(double degrees) noexcept;

  // Angle in radians of the image of the unit x vector.
  double GetRotation() const noexcept;
  // Length of the image of the diagonal (k, k) with k ~ sqrt(1/2).
  double GetScale() const noexcept;

  // "<a, b, c, d, h, v>" with each number in default stream notation.
  std::string ToString() const;

  double m_a = 1;
  double m_b = 0;
  double m_c = 0;
  double m_d = 1;
  double m_h = 0;
  double m_v = 0;
};

// m1 * m2: the transform that applies m2 first and then m1.
Matrix2D operator*(const Matrix2D& m1, const Matrix2D& m2) noexcept;

}  // namespace Common
}  // namespace zel
