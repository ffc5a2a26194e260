#include "Common/Matrix3D.h"

#include <cmath>

#include "Common/Exception.h"

namespace zel {
namespace Common {

Matrix::Matrix(UInt32 rows, UInt32 cols)
    : m_rows(rows), m_cols(cols), m_elements(static_cast<std::size_t>(rows) * cols, 0.0) {
  const UInt32 n = rows < cols ? rows : cols;
  for (UInt32 i = 0; i < n; ++i) m_elements[static_cast<std::size_t>(i) * cols + i] = 1.0;
}

void Matrix::SetElementAt(UInt32 row, UInt32 col, double value) {
  if (!(row < m_rows && col < m_cols))
    throw Exception("row < m_rows && col < m_cols", __LINE__, __FILE__, "SetElementAt",
                    "Cannot set element outside of matrix bounds!");
  m_elements[static_cast<std::size_t>(row) * m_cols + col] = value;
}

double Matrix::GetElementAt(UInt32 row, UInt32 col) const {
  if (!(row < m_rows && col < m_cols))
    throw Exception("row < m_rows && col < m_cols", __LINE__, __FILE__, "GetElementAt",
                    "Cannot get element outside of matrix bounds!");
  return m_elements[static_cast<std::size_t>(row) * m_cols + col];
}

void Matrix::CopyElements(const Matrix& other) {
  if (!(m_rows == other.m_rows && m_cols == other.m_cols))
    throw Exception("m_rows == other.m_rows && m_cols == other.m_cols", __LINE__, __FILE__, "CopyElements",
                    "Cannot copy a matrix of another order!");
  m_elements = other.m_elements;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  if (a.m_cols != b.m_rows)
    throw Exception("A.cols == B.rows", __LINE__, __FILE__, "Matrix::operator*",
                    "Cannot multiply the given matrices!");
  Matrix result(a.m_rows, b.m_cols);
  for (UInt32 i = 0; i < a.m_rows; ++i) {
    for (UInt32 j = 0; j < b.m_cols; ++j) {
      double sum = 0.0;
      for (UInt32 k = 0; k < a.m_cols; ++k)
        sum += a.m_elements[static_cast<std::size_t>(i) * a.m_cols + k] *
               b.m_elements[static_cast<std::size_t>(k) * b.m_cols + j];
      result.SetElementAt(i, j, sum);
    }
  }
  return result;
}

namespace {

// The negated angle in radians, brought into (-3 pi, pi) through the
// fraction of a turn, with its cosine and sine.
void TurnOf(double degrees, double& c, double& s) {
  const double phi = (std::fmod(0.5 - degrees / 360.0, 1.0) - 0.5) * 2.0 * M_PI;
  c = std::cos(phi);
  s = std::sin(phi);
}

}  // namespace

Matrix3D::Matrix3D(double angle1, double angle2, double angle3) : Matrix(4, 4) {
  Matrix r1(4, 4), r2(4, 4), r3(4, 4);
  double c = 0, s = 0;
  if (angle1 != 0) {  // NaN counts as a turn
    TurnOf(angle1, c, s);
    r1.SetElementAt(0, 0, c);
    r1.SetElementAt(0, 2, -s);
    r1.SetElementAt(2, 0, s);
    r1.SetElementAt(2, 2, c);
  }
  if (angle2 != 0) {
    TurnOf(angle2, c, s);
    r2.SetElementAt(1, 1, c);
    r2.SetElementAt(1, 2, -s);
    r2.SetElementAt(2, 1, s);
    r2.SetElementAt(2, 2, c);
  }
  if (angle3 != 0) {
    TurnOf(angle3, c, s);
    r3.SetElementAt(0, 0, c);
    r3.SetElementAt(0, 1, s);
    r3.SetElementAt(1, 0, -s);
    r3.SetElementAt(1, 1, c);
  }
  *this = Matrix3D(r3 * (r2 * r1));
}

Matrix3D::Matrix3D(const Matrix& m) : Matrix(4, 4) {
  if (!(m.GetRows() == 4 && m.GetCols() == 4))
    throw Exception("m_rows == 4 && m_cols == 4", __LINE__, __FILE__, "Matrix3D",
                    "Invalid matrix order for a 3D matrix");
  CopyElements(m);
}

Matrix3D operator*(const Matrix3D& a, const Matrix3D& b) {
  return Matrix3D(static_cast<const Matrix&>(a) * static_cast<const Matrix&>(b));
}

Matrix2D ToMatrix2D(const Matrix3D& m) {
  return Matrix2D(m.GetElementAt(0, 0), m.GetElementAt(1, 0), m.GetElementAt(0, 1), m.GetElementAt(1, 1),
                  m.GetElementAt(0, 3), m.GetElementAt(1, 3));
}

}  // namespace Common
}  // namespace zel
