/*
 * Small numeric and geometric helpers: tolerant comparison, quadrilaterals, rounding and character
 * classification. The functions keep no state; the Quadrilateral methods Transform and FixCrossing
 * change the object in place.
 */
#include "Common/GeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace zel {
namespace Common {

namespace {
const double kEpsilon = std::ldexp(1.0, -52);

// The side of `p` against the line a-b: a zero cross product counts as positive.
bool PositiveSide(const Point2D& a, const Point2D& b, const Point2D& p) noexcept {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0;
}

void TransformPoint(const Matrix2D& m, Point2D& p) noexcept {
  const double x = p.x, y = p.y;
  p.x = m.m_a * x + m.m_c * y + m.m_h;
  p.y = m.m_b * x + m.m_d * y + m.m_v;
}
}  // namespace

bool NearlyEqual(double a, double b) noexcept {
  if (a == b) return true;
  const double fa = std::fabs(a), fb = std::fabs(b);
  if ((a == 0 && fb >= kEpsilon) || (b == 0 && fa >= kEpsilon)) return false;
  const double m = std::max(fa, fb);
  const double diff = std::fabs(a - b);
  // Values of opposite sign differ by more than the larger magnitude and end here.
  if (diff > m) return false;
  int e = 0;
  std::frexp(m, &e);
  // The tolerance grows with the larger value's binary exponent: near 1 it is 2^-51, so 1 and 1 +
  // 2^-52 are equal.
  return diff < std::ldexp(kEpsilon, e);
}

bool PointsNearlyEqual(const Point2D& a, const Point2D& b) noexcept {
  return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y);
}

void Quadrilateral::Transform(const Matrix2D& m) noexcept {
  for (Point2D* p : {&p1, &p2, &p3, &p4}) TransformPoint(m, *p);
}

Rect Quadrilateral::GetBBox() const noexcept {
  const double xs[] = {p1.x, p2.x, p3.x, p4.x}, ys[] = {p1.y, p2.y, p3.y, p4.y};
  return Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
              *std::max_element(ys, ys + 4));
}

bool Quadrilateral::FixCrossing() noexcept {
  // Edges p2-p3 and p1-p4 cross only if each one's end points lie on different sides of the other;
  // one test alone would also accept lines that meet outside a segment.
  const bool across_23 = PositiveSide(p2, p3, p1) != PositiveSide(p2, p3, p4);
  const bool across_14 = PositiveSide(p1, p4, p2) != PositiveSide(p1, p4, p3);
  if (!(across_23 && across_14)) return false;
  const Quadrilateral old = *this;
  // For (0,0), (1,0), (0,1), (1,1) the new order is (0,1), (1,1), (1,0), (0,0), whose sides no
  // longer cross.
  p1 = old.p3;
  p2 = old.p4;
  p3 = old.p2;
  p4 = old.p1;
  return true;
}

double RectArea(double x1, double y1, double x2, double y2) noexcept {
  return std::fabs(x2 - x1) * std::fabs(y2 - y1);
}

float RoundHalfAway(float x, Int32* as_int) noexcept {
  // |x| + 0.5 is exact in double, so the largest float below 0.5 still gives 0.
  const float sign = x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
  const float r = sign * static_cast<float>(std::floor(std::fabs(static_cast<double>(x)) + 0.5));
  if (as_int) {
    // Clamped before the cast, which is undefined outside the Int32 range.
    const double clamped = std::clamp(static_cast<double>(r), -2147483648.0, 2147483647.0);
    *as_int = std::isnan(r) ? 0 : static_cast<Int32>(clamped);
  }
  return r;
}

double RoundHalfAway(double x) noexcept { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

bool IsSpacingChar(UInt32 c) noexcept {
  // Besides spaces this takes in control characters, zero-width characters and direction marks; 0
  // is excluded.
  return (c >= 0x0001 && c <= 0x0020) || c == 0x00A0 || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x206A && c <= 0x206F);
}

}  // namespace Common
}  // namespace zel
