// An affine matrix of six doubles sx, shy, shx, sy, tx, ty (the order of
// Matrix2D's coefficients), mapping (x, y) to
// (sx x + shx y + tx, shy x + sy y + ty).
#pragma once

#include <cmath>

namespace zel {
namespace AGG {

struct TransAffine {
  double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;

  TransAffine() noexcept = default;
  TransAffine(double a, double b, double c, double d, double e, double f) noexcept
      : sx(a), shy(b), shx(c), sy(d), tx(e), ty(f) {}
  // From six doubles in the order above.
  explicit TransAffine(const double* m) noexcept
      : sx(m[0]), shy(m[1]), shx(m[2]), sy(m[3]), tx(m[4]), ty(m[5]) {}

  void Transform(double& x, double& y) const noexcept {
    const double t = x;
    x = sx * t + shx * y + tx;
    y = shy * t + sy * y + ty;
  }
  double Determinant() const noexcept { return sx * sy - shy * shx; }
  // True when Invert gives finite entries: the determinant and its
  // reciprocal are finite and non-zero. Test this before inverting a
  // matrix that came from a file.
  bool IsInvertible() const noexcept;
  // Inverts in place without testing the determinant: a singular matrix
  // gives infinite or not-a-number entries.
  TransAffine& Invert() noexcept;
  // This matrix followed by b.
  TransAffine& Multiply(const TransAffine& b) noexcept;
};

}  // namespace AGG
}  // namespace zel
