/*
 * Does the arithmetic of rectangles stored as two opposite corners, which may come in either
 * order. Contains, Intersect and the rectangle form of AlmostEqual sort the coordinates as they
 * read them, while Inflate, SnapToIntegers and ApproxEqual reorder the stored corners through
 * Normalize. Union takes the corners as they stand.
 */
#include "Common/Rect.h"

#include <algorithm>
#include <cmath>

#include "Common/Matrix2D.h"

namespace zel {
namespace Common {

namespace {

// Nearest integer (ties to even, the default rounding mode) as the low 32 bits
// of its 64-bit value. Values outside the 64-bit range, and NaN, give 0, which
// is what the processor's out-of-range marker 0x8000000000000000 leaves there.
Int32 RoundLow32(double v) noexcept {
  const double r = std::nearbyint(v);
  // Written so that NaN fails the test as well, because converting NaN or an out-of-range double
  // to Int64 is undefined.
  if (!(r > -9.2233720368547758e18 && r < 9.2233720368547758e18)) return 0;
  return static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(r))));
}

// Two's-complement difference without signed overflow.
Int32 WrapSub(Int32 a, Int32 b) noexcept {
  return static_cast<Int32>(static_cast<UInt32>(a) - static_cast<UInt32>(b));
}

}  // namespace

// The bound follows the binary exponent of the larger magnitude. Near 1.5 it is 2^-51, twice the
// spacing of doubles there, so only direct neighbours count as equal. Zero equals nothing but
// zero, however small the other value.
bool AlmostEqual(double a, double b) noexcept {
  if (a == b) return true;
  const double fa = std::fabs(a);
  const double fb = std::fabs(b);
  const double m = std::max(fa, fb);
  if (a == 0 || b == 0) return false;
  const double diff = std::fabs(b - a);
  // A difference above the larger magnitude means that the signs differ.
  if (diff > m) return false;
  int e = 0;
  std::frexp(m, &e);
  return diff < std::ldexp(1.0, e - 52);
}

// Uses the same bound as AlmostEqual, so two values which that function calls equal are not less
// than each other.
bool DefinitelyLess(double a, double b) noexcept {
  const double m = std::max(std::fabs(a), std::fabs(b));
  int e = 0;
  std::frexp(m, &e);
  return (b - a) > std::ldexp(1.0, e - 52);
}

void Rect::Set(double ax1, double ay1, double ax2, double ay2) noexcept {
  x1 = ax1;
  y1 = ay1;
  x2 = ax2;
  y2 = ay2;
}

void Rect::Get(double& ax1, double& ay1, double& ax2, double& ay2) const noexcept {
  ax1 = x1;
  ay1 = y1;
  ax2 = x2;
  ay2 = y2;
}

double Rect::Width() const noexcept { return std::fabs(x2 - x1); }

double Rect::Height() const noexcept { return std::fabs(y2 - y1); }

Point Rect::Center() const noexcept { return Point{(x1 + x2) * 0.5, (y1 + y2) * 0.5}; }

void Rect::MoveTo(double x, double y) noexcept {
  // The far corner moves first because it needs the old x1 and y1: 10 to 30 moved to 5 becomes 5
  // to 25.
  x2 = x2 - x1 + x;
  y2 = y2 - y1 + y;
  x1 = x;
  y1 = y;
}

bool Rect::Contains(double x, double y) const noexcept {
  return std::min(x1, x2) <= x && x <= std::max(x1, x2) && std::min(y1, y2) <= y &&
         y <= std::max(y1, y2);
}

bool Rect::Contains(const Rect& r) const noexcept {
  return std::min(x1, x2) <= std::min(r.x1, r.x2) && std::max(x1, x2) >= std::max(r.x1, r.x2) &&
         std::min(y1, y2) <= std::min(r.y1, r.y2) && std::max(y1, y2) >= std::max(r.y1, r.y2);
}

bool Rect::Intersect(const Rect& a, const Rect& b) noexcept {
  // Read everything first: the result may alias a or b.
  const double ax_lo = std::min(a.x1, a.x2), ax_hi = std::max(a.x1, a.x2);
  const double ay_lo = std::min(a.y1, a.y2), ay_hi = std::max(a.y1, a.y2);
  const double bx_lo = std::min(b.x1, b.x2), bx_hi = std::max(b.x1, b.x2);
  const double by_lo = std::min(b.y1, b.y2), by_hi = std::max(b.y1, b.y2);

  const bool apart = bx_lo > ax_hi || ax_lo > bx_hi || by_lo > ay_hi || ay_lo > by_hi;
  if (!apart) {
    const double nx1 = std::max(ax_lo, bx_lo), nx2 = std::min(ax_hi, bx_hi);
    const double ny1 = std::max(ay_lo, by_lo), ny2 = std::min(ay_hi, by_hi);
    // Rectangles that only touch get this far, since 0 to 10 and 10 to 20 are not apart, but their
    // overlap runs from 10 to 10 and is refused.
    if (nx1 != nx2 && ny1 != ny2) {
      Set(nx1, ny1, nx2, ny2);
      return true;
    }
  }
  Set(0, 0, 0, 0);
  return false;
}

void Rect::IncludePoint(double x, double y) noexcept {
  // Grows the rectangle without changing the order of its corners: with x1 = 10 and x2 = 0, a
  // point at 12 moves x1 and a point at -3 moves x2.
  if (x1 <= x2) {
    if (x > x2)
      x2 = x;
    else if (x < x1)
      x1 = x;
  } else {
    if (x < x2)
      x2 = x;
    else if (x > x1)
      x1 = x;
  }
  if (y1 <= y2) {
    if (y > y2)
      y2 = y;
    else if (y < y1)
      y1 = y;
  } else {
    if (y < y2)
      y2 = y;
    else if (y > y1)
      y1 = y;
  }
}

// Both rectangles must be normalized already; a reversed 10 to 0 joined with 2 to 5 would give
// just 2 to 5.
void Rect::Union(const Rect& r) noexcept {
  x1 = std::min(x1, r.x1);
  y1 = std::min(y1, r.y1);
  x2 = std::max(x2, r.x2);
  y2 = std::max(y2, r.y2);
}

void Rect::Normalize() noexcept {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
}

void Rect::Inflate(double amount) noexcept { Inflate(amount, amount); }

// A negative amount shrinks the rectangle, and one beyond half a side leaves the corners reversed,
// as they are not sorted again.
void Rect::Inflate(double dx, double dy) noexcept {
  Normalize();
  x1 -= dx;
  x2 += dx;
  y1 -= dy;
  y2 += dy;
}

void Rect::SnapToIntegers() noexcept {
  Normalize();
  x1 = x1 >= 0 ? std::floor(x1) : std::ceil(x1);
  y1 = y1 >= 0 ? std::floor(y1) : std::ceil(y1);
  x2 = x2 >= 0 ? std::ceil(x2) : std::floor(x2);
  y2 = y2 >= 0 ? std::ceil(y2) : std::floor(y2);
}

IntRect Rect::ToIntRect() const noexcept {
  const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  IntRect out;
  out.x = RoundLow32(2 * xmin - 1) / 2;
  out.y = RoundLow32(2 * ymin - 1) / 2;
  // Measured from the rounded out.x, so that x plus width lands on the rounded right edge.
  out.width = WrapSub(RoundLow32(xmax + 0.5), out.x);
  out.height = WrapSub(RoundLow32(ymax + 0.5), out.y);
  return out;
}

// Reorders the corners of both rectangles in place, the argument included. The tolerance is
// absolute, unlike that of AlmostEqual: 10 matches 10.005 but not 10.01.
bool Rect::ApproxEqual(Rect& r) noexcept {
  constexpr double kTolerance = 0.006;
  Normalize();
  r.Normalize();
  return std::fabs(x1 - r.x1) < kTolerance && std::fabs(y1 - r.y1) < kTolerance &&
         std::fabs(x2 - r.x2) < kTolerance && std::fabs(y2 - r.y2) < kTolerance;
}

Rect Rect::Transform(const Rect& r, const Matrix2D& m) noexcept {
  if (m.IsIdentity()) return r;
  // Under rotation or skew any corner can become the extreme one, so all four are mapped and their
  // bounding box is returned: a quarter turn can take (0, 0, 2, 1) to (-1, 0, 0, 2).
  const Point corners[4] = {m.Mult(Point{r.x1, r.y1}), m.Mult(Point{r.x1, r.y2}),
                            m.Mult(Point{r.x2, r.y1}), m.Mult(Point{r.x2, r.y2})};
  Rect out(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (int i = 1; i < 4; ++i) {
    out.x1 = std::min(out.x1, corners[i].x);
    out.y1 = std::min(out.y1, corners[i].y);
    out.x2 = std::max(out.x2, corners[i].x);
    out.y2 = std::max(out.y2, corners[i].y);
  }
  return out;
}

// Maps just the two stored corners, so after a rotation or skew the result need not enclose the
// mapped shape, and the corners may change order.
void Rect::TransformCorners(const Matrix2D& m) noexcept {
  m.Mult(x1, y1);
  m.Mult(x2, y2);
}

bool AlmostEqual(const Rect& a, const Rect& b) noexcept {
  return AlmostEqual(std::min(a.x1, a.x2), std::min(b.x1, b.x2)) &&
         AlmostEqual(std::min(a.y1, a.y2), std::min(b.y1, b.y2)) &&
         AlmostEqual(std::max(a.x1, a.x2), std::max(b.x1, b.x2)) &&
         AlmostEqual(std::max(a.y1, a.y2), std::max(b.y1, b.y2));
}

}  // namespace Common
}  // namespace zel
