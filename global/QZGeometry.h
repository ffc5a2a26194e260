// The text engine's geometry in single precision: matrices (a b c d e f as
// in PDF, a point maps to (a·x + c·y + e, b·x + d·y + f)), points, quads of
// four corners and rectangles stored top, left, bottom, right (y grows
// upwards). The helpers of VokGeometry.h add angles, unions and page
// orientation on top.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

struct QZMatrix {
  float a, b, c, d, e, f;
};

struct QZPoint {
  float x, y;
};

// Corners as produced from a rectangle: 0 left-bottom, 1 left-top,
// 2 right-top, 3 right-bottom; corner 0 to corner 3 is the baseline.
struct QZQuad {
  QZPoint p[4];
};

struct QZRect {
  float top, left, bottom, right;
};

// Geometry and colour comparisons of the engine use this tolerance.
inline constexpr double kQZTolerance = 5e-4;

void qzMatrixSetIdentity(QZMatrix* m);
// 1, 2, 3: a quarter, half, three-quarter turn; other codes the identity.
void qzMatrixFromRotationCode(QZMatrix* m, int code);
// dest = first then second; dest may be first.
void qzMatrixConcat(QZMatrix* dest, const QZMatrix* first, const QZMatrix* second);
void qzPointTransform(const QZMatrix* m, float x, float y, float* out_x, float* out_y);
void qzQuadTransform(QZQuad* dest, const QZMatrix* m, const QZQuad* src);
void qzQuadGetBounds(QZRect* dest, const QZQuad* q);
void qzQuadClear(QZQuad* q);
void qzRectClear(QZRect* r);
float qzRectHeight(const QZRect* r);
double qzMatrixGetAngle(const QZMatrix* m);
void qzMatrixGetScale(const QZMatrix* m, float* sx, float* sy);
void qzMatrixGetSignedScale(const QZMatrix* m, float* sx, float* sy);
void qzMatrixRotateAbout(QZMatrix* out, const QZPoint* centre, double radians);
void qzPointRotate(QZPoint* p, double degrees, float cx, float cy);
// Rotates about the centre; below 5e-4 degrees nothing changes. Returns
// the angle in radians.
double qzQuadRotate(QZQuad* q, double degrees, float cx, float cy);
bool qzMatrixIsSkewed(const QZMatrix* m);
// 0, or error 19 "non-invertible matrix" for a determinant below 3e-8
// (dest untouched).
UInt32 calcInverseMatrix(QZMatrix* dest, const QZMatrix* src);

}  // namespace zel
