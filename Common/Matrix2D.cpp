#include "Common/Matrix2D.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "Common/Exception.h"

namespace zel {
namespace Common {

Quad& Quad::Transform(const Matrix2D& m) noexcept {
  m.Mult(x1, y1);
  m.Mult(x2, y2);
  m.Mult(x3, y3);
  m.Mult(x4, y4);
  return *this;
}

void Matrix2D::Set(double a, double b, double c, double d, double h, double v) noexcept {
  m_a = a;
  m_b = b;
  m_c = c;
  m_d = d;
  m_h = h;
  m_v = v;
}

void Matrix2D::SetZero() noexcept { Set(0, 0, 0, 0, 0, 0); }

void Matrix2D::Mult(double& x, double& y) const noexcept {
  const double nx = m_a * x + m_c * y + m_h;
  const double ny = m_b * x + m_d * y + m_v;
  x = nx;
  y = ny;
}

Point Matrix2D::Mult(const Point& p) const noexcept {
  Point out = p;
  Mult(out.x, out.y);
  return out;
}

Matrix2D operator*(const Matrix2D& m1, const Matrix2D& m2) noexcept {
  return Matrix2D(m1.m_a * m2.m_a + m1.m_c * m2.m_b, m1.m_b * m2.m_a + m1.m_d * m2.m_b,
                  m1.m_a * m2.m_c + m1.m_c * m2.m_d, m1.m_b * m2.m_c + m1.m_d * m2.m_d,
                  m1.m_a * m2.m_h + m1.m_c * m2.m_v + m1.m_h,
                  m1.m_b * m2.m_h + m1.m_d * m2.m_v + m1.m_v);
}

Matrix2D& Matrix2D::Concat(const Matrix2D& m) noexcept {
  *this = *this * m;
  return *this;
}

Matrix2D& Matrix2D::Concat(double a, double b, double c, double d, double h, double v) noexcept {
  return Concat(Matrix2D(a, b, c, d, h, v));
}

Matrix2D& Matrix2D::Translate(double dx, double dy) noexcept {
  m_h += dx;
  m_v += dy;
  return *this;
}

Matrix2D& Matrix2D::PostTranslate(double dx, double dy) noexcept { return Translate(dx, dy); }

Matrix2D& Matrix2D::PreTranslate(double dx, double dy) noexcept {
  return Concat(1, 0, 0, 1, dx, dy);
}

Matrix2D& Matrix2D::Scale(double sx, double sy) noexcept { return Concat(sx, 0, 0, sy, 0, 0); }

Matrix2D Matrix2D::Inverse() const noexcept {
  Matrix2D out;
  const double det = m_a * m_d - m_b * m_c;
  if (det == 0) {
    OnSoftAssertion("false", __LINE__, __FILE__, "Inverse", "non-inv mtx");
    return out;
  }
  out.m_a = m_d / det;
  out.m_b = -m_b / det;
  out.m_c = -m_c / det;
  out.m_d = m_a / det;
  out.m_h = (m_c * m_v - m_d * m_h) / det;
  out.m_v = -(m_a * m_v - m_h * m_b) / det;
  return out;
}

double Matrix2D::Determinant() const noexcept { return m_a * m_d - m_b * m_c; }

bool Matrix2D::IsIdentity() const noexcept {
  return AlmostEqual(m_a, 1) && AlmostEqual(m_b, 0) && AlmostEqual(m_c, 0) &&
         AlmostEqual(m_d, 1) && AlmostEqual(m_h, 0) && AlmostEqual(m_v, 0);
}

bool Matrix2D::IsZero() const noexcept {
  return AlmostEqual(m_a, 0) && AlmostEqual(m_b, 0) && AlmostEqual(m_c, 0) &&
         AlmostEqual(m_d, 0) && AlmostEqual(m_h, 0) && AlmostEqual(m_v, 0);
}

bool Matrix2D::operator==(const Matrix2D& m) const noexcept {
  return m_a == m.m_a && m_b == m.m_b && m_c == m.m_c && m_d == m.m_d && m_h == m.m_h &&
         m_v == m.m_v;
}

bool Matrix2D::operator!=(const Matrix2D& m) const noexcept { return !(*this == m); }

Matrix2D Matrix2D::RotationRadians(double radians) noexcept {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return Matrix2D(c, -s, s, c, 0, 0);
}

Matrix2D Matrix2D::RotationDegrees(double degrees) noexcept {
  constexpr double kTurnsPerDegree = 0.002777777777777778;
  constexpr double kTwoPi = 6.283185307179586;
  const double turns = std::fmod(degrees * kTurnsPerDegree + 0.5, 1.0) - 0.5;
  return RotationRadians(turns * kTwoPi);
}

double Matrix2D::GetRotation() const noexcept {
  // Full point formulas, zero terms included, so that infinite or NaN
  // coefficients show in the result.
  double x1 = 1, y1 = 0, x0 = 0, y0 = 0;
  Mult(x1, y1);
  Mult(x0, y0);
  return std::atan2(y1 - y0, x1 - x0);
}

double Matrix2D::GetScale() const noexcept {
  constexpr double kHalfRoot = 0.707106781;
  const double x = kHalfRoot * m_a + kHalfRoot * m_b;
  const double y = kHalfRoot * m_c + kHalfRoot * m_d;
  return std::sqrt(x * x + y * y);
}

std::string Matrix2D::ToString() const {
  std::ostringstream os;
  os.imbue(std::locale::classic());  // no digit grouping whatever the global locale
  os << '<' << m_a << ", " << m_b << ", " << m_c << ", " << m_d << ", " << m_h << ", " << m_v
     << '>';
  return os.str();
}

}  // namespace Common
}  // namespace zel
