// Axis-aligned rectangles of doubles and the tolerant comparisons of doubles
// that rectangles and matrices share.
//
// A Rect keeps two opposite corners (x1, y1) and (x2, y2) in whatever order
// they were given; operations keep that orientation unless they say they
// normalise (x1 <= x2, y1 <= y2).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class Matrix2D;

struct Point {
  double x = 0;
  double y = 0;
};

// Integer rectangle: origin and extent.
struct IntRect {
  Int32 x = 0;
  Int32 y = 0;
  Int32 width = 0;
  Int32 height = 0;
};

// True when a and b are equal, or both nonzero and closer than two units in
// the last place of the larger magnitude. A NaN is never almost equal.
bool AlmostEqual(double a, double b) noexcept;

// True when a lies below b by more than rounding noise at their magnitude.
bool DefinitelyLess(double a, double b) noexcept;

class Rect {
 public:
  Rect() noexcept = default;
  Rect(double ax1, double ay1, double ax2, double ay2) noexcept
      : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
  Rect(const Rect&) noexcept = default;
  Rect& operator=(const Rect&) noexcept = default;

  void Set(double ax1, double ay1, double ax2, double ay2) noexcept;
  void Get(double& ax1, double& ay1, double& ax2, double& ay2) const noexcept;

  double Width() const noexcept;
  double Height() const noexcept;
  Point Center() const noexcept;

  // Moves (x1, y1) onto the point, keeping size and orientation.
  void MoveTo(double x, double y) noexcept;
  void MoveTo(const Point& p) noexcept { MoveTo(p.x, p.y); }

  // Bounds included, whatever the corner order.
  bool Contains(double x, double y) const noexcept;
  bool Contains(const Point& p) const noexcept { return Contains(p.x, p.y); }
  bool Contains(const Rect& r) const noexcept;

  // Sets this rectangle to the overlap of a and b (either may be *this).
  // Returns false and sets all four coordinates to 0 when the overlap has
  // no area (disjoint, or touching only along an edge or at a point).
  bool Intersect(const Rect& a, const Rect& b) noexcept;

  // Grows the rectangle to take in the point, keeping its orientation.
  void IncludePoint(double x, double y) noexcept;
  void IncludePoint(const Point& p) noexcept { IncludePoint(p.x, p.y); }

  // Corner-wise min/max; both rectangles should be normalised first.
  void Union(const Rect& r) noexcept;

  void Normalize() noexcept;
  void Inflate(double amount) noexcept;
  void Inflate(double dx, double dy) noexcept;

  // Normalises, then rounds x1, y1 toward zero and x2, y2 away from zero.
  void SnapToIntegers() noexcept;

  // Integer pixel box that covers the rectangle; never fails, out-of-range
  // values wrap as 32-bit integers.
  IntRect ToIntRect() const noexcept;

  // Normalises both rectangles (both change), then compares each coordinate
  // with an absolute tolerance of 0.006.
  bool ApproxEqual(Rect& r) noexcept;

  // Bounding box of r's four corners under m; r itself when m is the identity.
  static Rect Transform(const Rect& r, const Matrix2D& m) noexcept;

  // Maps (x1, y1) and (x2, y2) by m, each corner on its own.
  void TransformCorners(const Matrix2D& m) noexcept;

  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

// Tolerant comparison of the normalised views of a and b; neither changes.
bool AlmostEqual(const Rect& a, const Rect& b) noexcept;

}  // namespace Common
}  // namespace zel
