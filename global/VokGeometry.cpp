/*
 * Measures, unites and maps rectangles and four-corner quads in a space where y grows upward, so
 * top is the larger value. Corner 0 is the bottom left, 1 the top left, 2 the top right and 3 the
 * bottom right of an unrotated quad, and the union code depends on that order. The quad union
 * compares baseline angles first and then either unites along a shared rotation or unites plain
 * bounds.
 */
#include "global/VokGeometry.h"

#include <cmath>

namespace zel {

double vokRadToDeg(double radians) { return radians * 57.29577951308232; }
double vokDegToRad(double degrees) { return degrees * 0.017453292519943295; }

double vokPointAngle(const QZPoint* p, const QZPoint* q) { return std::atan2(q->y - p->y, q->x - p->x); }

double vokQuadAngle(const QZQuad* q) {
  if (!q) return 0;
  const double dy = q->p[3].y - q->p[0].y;
  const double dx = q->p[3].x - q->p[0].x;
  double angle;
  if (dy != 0 && std::fabs(dy) >= 0.01) {
    angle = vokRadToDeg(std::atan2(dy, dx));
  } else if (dx == 0) {
    // The baseline has no length, so the left side stands in, read from corner 1 to corner 0: an
    // upright side gives -90, and adding 90 makes 0.
    angle = vokRadToDeg(std::atan2(q->p[0].y - q->p[1].y, q->p[0].x - q->p[1].x)) + 90;
  } else {
    angle = vokRadToDeg(std::atan2(0.0, dx));
  }
  // Moves angles just above -180 next to 180: -179.5 becomes 180.5, so vokQuadUnion finds it
  // within one degree of 179.8.
  if (angle < -179) angle += 360;
  return angle;
}

void vokRectZero(QZRect* r) { *r = QZRect{}; }

void vokRectInflate(QZRect* r, float dx, float dy) {
  r->left -= dx;
  r->right += dx;
  r->top += dy;
  r->bottom -= dy;
}

void vokRectExtendByPoint(const QZPoint* p, QZRect* r) {
  // The else branches rely on left <= right and bottom <= top.
  if (p->x > r->right)
    r->right = p->x;
  else if (p->x < r->left)
    r->left = p->x;
  if (p->y > r->top)
    r->top = p->y;
  else if (p->y < r->bottom)
    r->bottom = p->y;
}

void vokRectUnion(QZRect* out, const QZRect* a, const QZRect* b) {
  // Copied first, so out may be the same rectangle as a or b.
  const QZRect x = *a, y = *b;
  out->top = std::fmax(x.top, y.top);
  out->left = std::fmin(x.left, y.left);
  out->bottom = std::fmin(x.bottom, y.bottom);
  out->right = std::fmax(x.right, y.right);
}

namespace {

// A line still has extent in one direction and does not count as empty.
bool IsEmpty(const QZRect* r) { return r->top == r->bottom && r->left == r->right; }

bool AllZero(const QZQuad* q) {
  for (const QZPoint& p : q->p)
    if (p.x != 0 || p.y != 0) return false;
  return true;
}

// Puts the smaller x values into corners 0 and 1 and the smaller y values
// into corners 0 and 3.
void Normalise(QZQuad* q) {
  float xs[4], ys[4];
  for (int i = 0; i < 4; ++i) xs[i] = q->p[i].x, ys[i] = q->p[i].y;
  const float x_low = std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]));
  const float x_high = std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]));
  const float y_low = std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]));
  const float y_high = std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3]));
  q->p[0] = {x_low, y_low};
  q->p[1] = {x_low, y_high};
  q->p[2] = {x_high, y_high};
  q->p[3] = {x_high, y_low};
}

}  // namespace

void vokRectUnionNonEmpty(QZRect* out, const QZRect* a, const QZRect* b) {
  if (IsEmpty(b)) {
    // With both rectangles empty, out keeps its old value.
    if (!IsEmpty(a)) *out = *a;
    return;
  }
  if (IsEmpty(a)) {
    *out = *b;
    return;
  }
  vokRectUnion(out, a, b);
}

void vokQuadFromRect(QZQuad* out, const QZRect* r) {
  const QZRect s = *r;
  out->p[0] = {s.left, s.bottom};
  out->p[1] = {s.left, s.top};
  out->p[2] = {s.right, s.top};
  out->p[3] = {s.right, s.bottom};
}

void vokQuadBounds(QZRect* out, const QZQuad* q) { qzQuadGetBounds(out, q); }

int vokQuadUnion(QZQuad* out, const QZQuad* a, const QZQuad* b) {
  const double angle_a = vokQuadAngle(a), angle_b = vokQuadAngle(b);
  if (AllZero(a)) {
    *out = *b;
    return 1;
  }
  if (AllZero(b)) {
    *out = *a;
    return 1;
  }
  QZQuad x = *a, y = *b;
  int kept = 1;
  double back = 0;
  if (std::fabs(angle_a) < kQZTolerance && std::fabs(angle_b) < kQZTolerance) {
    Normalise(&x);
    Normalise(&y);
  } else if (std::fabs(angle_a - angle_b) < 1.0) {
    // Each quad is turned level by its own angle, and the union is turned back by the angle of a:
    // for 30 and 30.4 degrees the result lies at 30.
    qzQuadRotate(&x, -angle_a, 0, 0);
    qzQuadRotate(&y, -angle_b, 0, 0);
    Normalise(&x);
    Normalise(&y);
    back = angle_a;
  } else {
    // Without a common rotation the upright bounds replace both quads.
    QZRect r;
    vokQuadBounds(&r, &x);
    vokQuadFromRect(&x, &r);
    vokQuadBounds(&r, &y);
    vokQuadFromRect(&y, &r);
    kept = 0;
  }
  QZQuad u;
  u.p[0] = {std::fmin(x.p[0].x, y.p[0].x), std::fmin(x.p[0].y, y.p[0].y)};
  u.p[1] = {std::fmin(x.p[1].x, y.p[1].x), std::fmax(x.p[1].y, y.p[1].y)};
  u.p[2] = {std::fmax(x.p[2].x, y.p[2].x), std::fmax(x.p[2].y, y.p[2].y)};
  u.p[3] = {std::fmax(x.p[3].x, y.p[3].x), std::fmin(x.p[3].y, y.p[3].y)};
  if (back != 0) qzQuadRotate(&u, back, 0, 0);
  *out = u;
  return kept;
}

void vokQuadUnionInPlace(QZQuad* out, const QZQuad* a, const QZQuad* b) { (void)vokQuadUnion(out, a, b); }

namespace {

void MapPoint(const VOKOrientation* o, float x, float y, float* ox, float* oy) {
  // Width and height are those of the space mapped into. With height 200, one quarter turn takes
  // (10, 50) to (50, 190).
  const float w = o->width, h = o->height;
  switch (o->rotation) {
    case 1:
      *ox = y, *oy = h - x;
      break;
    case 2:
      *ox = w - x, *oy = h - y;
      break;
    case 3:
      *ox = w - y, *oy = x;
      break;
    default:
      *ox = x, *oy = y;
      break;
  }
}

}  // namespace

void vokOrientationMapRect(const VOKOrientation* o, QZRect* r) {
  float x1, y1, x2, y2;
  MapPoint(o, r->left, r->top, &x1, &y1);
  MapPoint(o, r->right, r->bottom, &x2, &y2);
  // Only the mirror is recognised, by its address; another transform has no effect here.
  if (o->transform == &vokMirrorQuad) {
    x1 = o->width - x1;
    x2 = o->width - x2;
  }
  r->top = std::fmax(y1, y2);
  r->left = std::fmin(x1, x2);
  r->bottom = std::fmin(y1, y2);
  r->right = std::fmax(x1, x2);
}

void vokOrientationUnmapQuad(const VOKOrientation* o, QZQuad* q) {
  const float w = o->width, h = o->height;
  for (QZPoint& p : q->p) {
    // Saved first, because p.x is overwritten before p.y is worked out. The cases invert those of
    // MapPoint.
    const float x = p.x, y = p.y;
    switch (o->rotation) {
      case 1:
        p.x = h - y, p.y = x;
        break;
      case 2:
        p.x = w - x, p.y = h - y;
        break;
      case 3:
        p.x = y, p.y = w - x;
        break;
      default:
        break;
    }
  }
}

// Corners keep their numbers, so a level baseline that ran left to right runs right to left
// afterwards. chained must not be vokMirrorQuad itself, or the calls never end.
void vokMirrorQuad(const VOKOrientation* o, QZQuad* q) {
  if (o->chained) o->chained(o, q);
  for (QZPoint& p : q->p) p.x = o->width - p.x;
}

}  // namespace zel
