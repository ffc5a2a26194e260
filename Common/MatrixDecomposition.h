// Splitting an affine matrix into translation, rotation, scale and shear or
// stretch parts.
//
// DecomposeSimple orthogonalises the two columns (first column first);
// PolarDecompose factors the matrix as T * R * S * W with an orthogonal R, a
// diagonal S and a stretch rotation W; Decompose reorders that into
// T * R * W * S, folds mirrorings into S and snaps tiny rotation terms to 0.
#pragma once

#include "Common/Matrix2D.h"

namespace zel {
namespace Common {

// Translation from (h, v); scale (sx, sy) with sx the length of the first
// column and sy the signed height over it; rotation of the first column onto
// the x axis; shear whose c term is the column shear k = (a*c + b*d) / sx^2
// times sy / sx. Returns false (every output the identity except the
// translation) when the first column is zero.
bool DecomposeSimple(const Matrix2D& m, Matrix2D& scale, Matrix2D& shear,
                     Matrix2D& rotation, Matrix2D& translation);

// m ~ translation * rotation * scale * stretch. Returns true when the product
// reproduces every coefficient of m within 1e-8 and the scale is regular.
bool PolarDecompose(const Matrix2D& m, Matrix2D& stretch, Matrix2D& scale,
                    Matrix2D& rotation, Matrix2D& translation);

// m ~ translation * rotation * stretch * scale, with mirrorings moved into the
// scale and rotation terms of magnitude at most 1e-10 set to 0. Returns the
// result of PolarDecompose, or false at once when both scale factors are 0.
bool Decompose(const Matrix2D& m, Matrix2D& scale, Matrix2D& stretch,
               Matrix2D& rotation, Matrix2D& translation);

}  // namespace Common
}  // namespace zel
