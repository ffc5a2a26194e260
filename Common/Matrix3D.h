// A small general matrix of doubles, and the 4 x 4 matrix of three rotations
// about the x, y and z axes with which flow elements are turned in 3-D before
// they are drawn in the plane.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace Common {

// Elements are kept row by row. A new matrix has ones on its diagonal and
// zeros elsewhere, square or not.
class Matrix {
 public:
  Matrix(UInt32 rows, UInt32 cols);
  Matrix(const Matrix&) = default;
  Matrix& operator=(const Matrix&) = default;

  UInt32 GetRows() const noexcept { return m_rows; }
  UInt32 GetCols() const noexcept { return m_cols; }

  // Throws Common::Exception outside the matrix.
  void SetElementAt(UInt32 row, UInt32 col, double value);
  double GetElementAt(UInt32 row, UInt32 col) const;
  // Copies the elements of a matrix of the same order; throws otherwise.
  void CopyElements(const Matrix& other);

  // The usual product; throws when the column count of `a` differs from the
  // row count of `b`.
  friend Matrix operator*(const Matrix& a, const Matrix& b);

 private:
  UInt32 m_rows;
  UInt32 m_cols;
  std::vector<double> m_elements;
};

class Matrix3D : public Matrix {
 public:
  // Rotations by angles given in degrees: R3 * R2 * R1, where R1 turns in
  // the x-z plane, R2 in the y-z plane and R3 in the x-y plane. A zero angle
  // leaves its rotation the identity.
  Matrix3D(double angle1, double angle2, double angle3);

  // Turns applied one after another: `b` first, then `a`.
  friend Matrix3D operator*(const Matrix3D& a, const Matrix3D& b);

 private:
  // Takes the elements of a 4 x 4 matrix; throws for any other order.
  explicit Matrix3D(const Matrix& m);
};

// The part of a 4 x 4 matrix that maps x and y, with its translation column:
// (x, y) -> (M00 x + M01 y + M03, M10 x + M11 y + M13).
Matrix2D ToMatrix2D(const Matrix3D& m);

}  // namespace Common
}  // namespace zel
