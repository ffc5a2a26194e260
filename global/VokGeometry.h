// Geometry helpers beside the engine's geometry types: baseline angles,
// rectangle growth and unions, quad unions that keep a common rotation,
// and the mapping between a page's rotated and unrotated spaces.
#pragma once

#include "global/QZGeometry.h"

namespace zel {

struct VOKOrientation;
using VokQuadTransformFn = void (*)(const VOKOrientation* o, QZQuad* q);

struct VOKOrientation {
  float width;
  float height;
  VokQuadTransformFn transform;  // vokMirrorQuad for a mirrored page
  VokQuadTransformFn chained;    // called first by vokMirrorQuad
  Byte rotation;                 // 1, 2, 3 quarter turns; other values none
};

double vokRadToDeg(double radians);
double vokDegToRad(double degrees);
double vokPointAngle(const QZPoint* p, const QZPoint* q);
// Degrees of the baseline (corner 0 to corner 3); 0 for null.
double vokQuadAngle(const QZQuad* q);
void vokRectZero(QZRect* r);
void vokRectInflate(QZRect* r, float dx, float dy);
void vokRectExtendByPoint(const QZPoint* p, QZRect* r);
void vokRectUnion(QZRect* out, const QZRect* a, const QZRect* b);
// As vokRectUnion, a rectangle of no extent in both directions not counting.
void vokRectUnionNonEmpty(QZRect* out, const QZRect* a, const QZRect* b);
void vokQuadFromRect(QZQuad* out, const QZRect* r);
void vokQuadBounds(QZRect* out, const QZQuad* q);
// 1 when a common rotation was kept, 0 when the bounds were united.
int vokQuadUnion(QZQuad* out, const QZQuad* a, const QZQuad* b);
void vokQuadUnionInPlace(QZQuad* out, const QZQuad* a, const QZQuad* b);
void vokOrientationMapRect(const VOKOrientation* o, QZRect* r);
void vokOrientationUnmapQuad(const VOKOrientation* o, QZQuad* q);
void vokMirrorQuad(const VOKOrientation* o, QZQuad* q);

}  // namespace zel
