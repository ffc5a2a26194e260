// Small geometric and numeric helpers of the annotation, image and text
// code: point comparison, quadrilaterals, rectangle area, rounding and the
// spacing-character test.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace Common {

struct Point2D {
  double x = 0, y = 0;
};

// Equal values, or values whose difference is below 2^-52 scaled by the
// larger magnitude's power of two; a zero is near only to values below 2^-52.
bool NearlyEqual(double a, double b) noexcept;
bool PointsNearlyEqual(const Point2D& a, const Point2D& b) noexcept;

// Four points as annotation quad points hold them.
struct Quadrilateral {
  Point2D p1, p2, p3, p4;

  Quadrilateral() = default;
  Quadrilateral(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) noexcept
      : p1{x1, y1}, p2{x2, y2}, p3{x3, y3}, p4{x4, y4} {}

  void Transform(const Matrix2D& m) noexcept;
  Rect GetBBox() const noexcept;
  // When P1, P4 lie on both sides of the line P2-P3 and P2, P3 on both sides
  // of the line P1-P4, reorders to (P3, P4, P2, P1) and answers true.
  bool FixCrossing() noexcept;
};

// |x2 - x1| × |y2 - y1|.
double RectArea(double x1, double y1, double x2, double y2) noexcept;

// Halves away from zero (2.5 gives 3, -2.5 gives -3). The float form can
// also give the result as an integer (clamped to the 32-bit range, 0 for NaN).
float RoundHalfAway(float x, Int32* as_int = nullptr) noexcept;
double RoundHalfAway(double x) noexcept;

// Control characters and blanks: 1..0x20, 0xA0, 0x2000..0x200F,
// 0x2028..0x202F and 0x206A..0x206F.
bool IsSpacingChar(UInt32 code) noexcept;

}  // namespace Common
}  // namespace zel
