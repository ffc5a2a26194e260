/*
 * Builds, combines, measures and inverts matrices and applies them to points and quads, treating a
 * point as a row vector so that the left factor of a product acts first. Both rotation helpers for
 * points and quads take their matrix from qzMatrixRotateAbout. No state is kept between calls, and
 * only calcInverseMatrix reports errors. Apart from the two clear functions, pointers must not be
 * null.
 */
#include "global/QZGeometry.h"

#include <cmath>
#include <cstdlib>

#include "global/VokError.h"
#include "global/VokGeometry.h"

namespace zel {

void qzMatrixSetIdentity(QZMatrix* m) { *m = QZMatrix{1, 0, 0, 1, 0, 0}; }

void qzMatrixFromRotationCode(QZMatrix* m, int code) {
  qzMatrixSetIdentity(m);
  switch (code) {
    case 1:
      // Sends (x, y) to (-y, x), so (1, 0) lands on (0, 1): counter-clockwise with y upwards.
      m->a = 0, m->b = 1, m->c = -1, m->d = 0;
      break;
    case 2:
      m->a = -1, m->d = -1;
      break;
    case 3:
      m->a = 0, m->b = -1, m->c = 1, m->d = 0;
      break;
    default:
      break;
  }
}

void qzMatrixConcat(QZMatrix* dest, const QZMatrix* m1, const QZMatrix* m2) {
  // The copies let dest be either input. Order matters: scaling by 2 and then moving by 10 takes x
  // = 1 to 12, the reverse takes it to 22.
  const QZMatrix x = *m1, y = *m2;
  dest->a = x.a * y.a + x.b * y.c;
  dest->b = x.a * y.b + x.b * y.d;
  dest->c = x.c * y.a + x.d * y.c;
  dest->d = x.c * y.b + x.d * y.d;
  dest->e = x.e * y.a + x.f * y.c + y.e;
  dest->f = x.e * y.b + x.f * y.d + y.f;
}

void qzPointTransform(const QZMatrix* m, float x, float y, float* out_x, float* out_y) {
  const float nx = m->a * x + m->c * y + m->e;
  const float ny = m->b * x + m->d * y + m->f;
  *out_x = nx;
  *out_y = ny;
}

void qzQuadTransform(QZQuad* dest, const QZMatrix* m, const QZQuad* src) {
  const QZQuad s = *src;
  for (int i = 0; i < 4; ++i) qzPointTransform(m, s.p[i].x, s.p[i].y, &dest->p[i].x, &dest->p[i].y);
}

void qzQuadGetBounds(QZRect* dest, const QZQuad* q) {
  // The fields run top, left, bottom, right, hence y before x.
  QZRect r{q->p[0].y, q->p[0].x, q->p[0].y, q->p[0].x};
  for (int i = 1; i < 4; ++i) {
    r.top = std::fmax(r.top, q->p[i].y);
    r.bottom = std::fmin(r.bottom, q->p[i].y);
    r.left = std::fmin(r.left, q->p[i].x);
    r.right = std::fmax(r.right, q->p[i].x);
  }
  *dest = r;
}

void qzQuadClear(QZQuad* q) {
  if (q) *q = QZQuad{};
}

void qzRectClear(QZRect* r) {
  if (r) *r = QZRect{};
}

float qzRectHeight(const QZRect* r) { return r->top - r->bottom; }

double qzMatrixGetAngle(const QZMatrix* m) {
  // Settles the case of a negative zero in a, for which atan2 would return pi.
  if (m->a == 0 && m->b == 0) return 0;
  return std::atan2(m->b, m->a);
}

void qzMatrixGetScale(const QZMatrix* m, float* sx, float* sy) {
  *sx = std::sqrt(m->a * m->a + m->b * m->b);
  *sy = std::sqrt(m->c * m->c + m->d * m->d);
}

void qzMatrixGetSignedScale(const QZMatrix* m, float* sx, float* sy) {
  qzMatrixGetScale(m, sx, sy);
  // One negative entry in a row is enough to flip its sign, so the quarter turn 0 1 -1 0 gives 1
  // and -1.
  if (m->a < 0 || m->b < 0) *sx = -*sx;
  if (m->c < 0 || m->d < 0) *sy = -*sy;
}

void qzMatrixRotateAbout(QZMatrix* out, const QZPoint* p, double radians) {
  const double cs = std::cos(radians), sn = std::sin(radians);
  out->a = static_cast<float>(cs);
  out->b = static_cast<float>(sn);
  out->c = static_cast<float>(-sn);
  out->d = static_cast<float>(cs);
  // The offsets map the centre onto itself. For centre (10, 0) and a quarter turn they are 10 and
  // -10, so the origin moves to (10, -10).
  out->e = static_cast<float>(p->x - p->x * cs + p->y * sn);
  out->f = static_cast<float>(p->y - p->x * sn - p->y * cs);
}

void qzPointRotate(QZPoint* p, double degrees, float cx, float cy) {
  QZMatrix m;
  const QZPoint centre{cx, cy};
  qzMatrixRotateAbout(&m, &centre, vokDegToRad(degrees));
  qzPointTransform(&m, p->x, p->y, &p->x, &p->y);
}

double qzQuadRotate(QZQuad* q, double degrees, float cx, float cy) {
  const double radians = vokDegToRad(degrees);
  // The tolerance applies to degrees, and the angle is returned although it was not applied.
  if (std::fabs(degrees) < kQZTolerance) return radians;
  QZMatrix m;
  const QZPoint centre{cx, cy};
  qzMatrixRotateAbout(&m, &centre, radians);
  for (QZPoint& p : q->p) {
    // The new y needs the old x, so both are saved before p changes.
    const float x = p.x, y = p.y;
    p.x = x * m.a + y * m.c + m.e;
    p.y = x * m.b + y * m.d + m.f;
  }
  return radians;
}

bool qzMatrixIsSkewed(const QZMatrix* m) {
  if (std::fabs(m->b) <= kQZTolerance && std::fabs(m->c) <= kQZTolerance) return false;
  double cx = m->c, cy = m->d;
  if (m->a != 0 || m->b != 0) {
    const double theta = std::atan2(m->b, m->a);
    if (std::fabs(theta) >= kQZTolerance) {
      const double cs = std::cos(theta), sn = std::sin(theta);
      const double x = cx, y = cy;
      // Turns the second row back by the angle of the first, so that only its lean against the y
      // axis remains.
      cx = x * cs + y * sn;
      cy = -x * sn + y * cs;
    }
  }
  // The limit is one radian: 1 0 2 1 leans by about 1.107 and counts, 1 0 1 1 by about 0.785 and
  // does not.
  return std::atan2(cx, cy) > 1.0;
}

UInt32 calcInverseMatrix(QZMatrix* dest, const QZMatrix* src) {
  double* scratch = static_cast<double*>(vokMalloc(9 * sizeof(double), "calcInverseMatrix"));
  if (!scratch) return vokGetError();
  const double a = src->a, b = src->b, c = src->c, d = src->d, e = src->e, f = src->f;
  // The adjugate of [[a b 0] [c d 0] [e f 1]].
  scratch[0] = d, scratch[1] = -b, scratch[2] = 0;
  scratch[3] = -c, scratch[4] = a, scratch[5] = 0;
  scratch[6] = c * f - d * e, scratch[7] = b * e - a * f, scratch[8] = a * d - b * c;
  const double det = scratch[8];
  // The determinant shrinks with the square of the scale: a uniform scale of 1e-4 gives 1e-8 and
  // is refused.
  if (std::fabs(det) < 3e-8) {
    std::free(scratch);
    VOK_SET_ERROR(kVokErrRange, "non-invertible matrix");
    return kVokErrRange;
  }
  // src was read in full before this point, so dest may be the same matrix. Scale 2 with e = 10
  // has determinant 4 and -20 in slot 6, so e becomes -5.
  dest->a = static_cast<float>(scratch[0] / det);
  dest->b = static_cast<float>(scratch[1] / det);
  dest->c = static_cast<float>(scratch[3] / det);
  dest->d = static_cast<float>(scratch[4] / det);
  dest->e = static_cast<float>(scratch[6] / det);
  dest->f = static_cast<float>(scratch[7] / det);
  std::free(scratch);
  return 0;
}

}  // namespace zel
