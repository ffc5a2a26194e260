#include "Common/CubicFit.h"

#include <cmath>
#include <cstddef>

namespace zel {
namespace Common {

namespace {

constexpr int kMaxReparameterisations = 4;

Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point Mul(Point a, double s) { return {a.x * s, a.y * s}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }
double Distance(Point a, Point b) { return Length(Sub(a, b)); }

// The vector scaled to length s; a zero vector stays zero.
Point ScaleTo(Point v, double s) {
  double len = Length(v);
  return len != 0.0 ? Mul(v, s / len) : v;
}

Point Normalize(Point v) { return ScaleTo(v, 1.0); }

// The curve with both control points a third of the chord along the tangents.
CubicCurve ThirdsCurve(Point p0, Point p3, Point t1, Point t2) {
  double dist = Distance(p0, p3) / 3.0;
  return {p0, Add(p0, ScaleTo(t1, dist)), Add(p3, ScaleTo(t2, dist)), p3};
}

// Largest squared distance of an interior point from the curve, and the
// interior point where it occurs (the later one on ties).
double MaxError(std::span<const Point> points, UInt32 first, UInt32 last, const CubicCurve& curve,
                const std::vector<double>& params, UInt32& split) {
  // Middle point in case no distance compares (NaN parameters).
  split = first + (last - first) / 2;
  double max_error = 0.0;
  for (UInt32 i = first + 1; i < last; ++i) {
    Point d = Sub(EvaluateBezier(3, curve.data(), params[i - first]), points[i]);
    double err = Dot(d, d);
    if (err >= max_error) {
      max_error = err;
      split = i;
    }
  }
  return max_error;
}

// One Newton step towards the parameter of the curve point nearest to p.
double NewtonStep(const CubicCurve& q, Point p, double u) {
  Point q1[3], q2[2];
  for (int i = 0; i < 3; ++i) q1[i] = Mul(Sub(q[i + 1], q[i]), 3.0);
  for (int i = 0; i < 2; ++i) q2[i] = Mul(Sub(q1[i + 1], q1[i]), 2.0);
  Point qu = EvaluateBezier(3, q.data(), u);
  Point q1u = EvaluateBezier(2, q1, u);
  Point q2u = EvaluateBezier(1, q2, u);
  Point diff = Sub(qu, p);
  double numerator = Dot(diff, q1u);
  double denominator = Dot(q1u, q1u) + Dot(diff, q2u);
  if (denominator == 0.0) return u;
  return u - numerator / denominator;
}

struct Segment {
  UInt32 first;
  UInt32 last;
  Point t1;
  Point t2;
};

// Fits one segment. Returns true after appending its curve, or false with
// the split index where it must be divided.
bool FitOne(std::span<const Point> points, const Segment& seg, double error,
            std::vector<double>& params, std::vector<CubicCurve>& out, UInt32& split) {
  const UInt32 first = seg.first, last = seg.last;
  if (last - first == 1) {
    out.push_back(ThirdsCurve(points[first], points[last], seg.t1, seg.t2));
    return true;
  }
  const UInt32 count = last - first + 1;
  params.assign(count, 0.0);
  for (UInt32 i = 1; i < count; ++i)
    params[i] = params[i - 1] + Distance(points[first + i - 1], points[first + i]);
  const double total = params[count - 1];
  for (UInt32 i = 1; i < count; ++i) params[i] /= total;

  CubicCurve curve = SolveCubicControlPoints(points, first, last, params, seg.t1, seg.t2);
  double max_error = MaxError(points, first, last, curve, params, split);
  if (max_error < error) {
    out.push_back(curve);
    return true;
  }
  if (max_error < error * error) {
    for (int pass = 0; pass < kMaxReparameterisations; ++pass) {
      for (UInt32 i = 0; i < count; ++i) params[i] = NewtonStep(curve, points[first + i], params[i]);
      curve = SolveCubicControlPoints(points, first, last, params, seg.t1, seg.t2);
      max_error = MaxError(points, first, last, curve, params, split);
      if (max_error < error) {
        out.push_back(curve);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

Point EvaluateBezier(UInt32 degree, const Point* control, double t) {
  if (degree > 3) degree = 3;
  Point tmp[4];
  for (UInt32 i = 0; i <= degree; ++i) tmp[i] = control[i];
  for (UInt32 level = 1; level <= degree; ++level)
    for (UInt32 i = 0; i <= degree - level; ++i)
      tmp[i] = Add(Mul(tmp[i], 1.0 - t), Mul(tmp[i + 1], t));
  return tmp[0];
}

CubicCurve SolveCubicControlPoints(std::span<const Point> points, UInt32 first, UInt32 last,
                                   std::span<const double> params, Point t1, Point t2) {
  const Point p0 = points[first];
  const Point p3 = points[last];
  double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
  for (UInt32 i = first; i <= last; ++i) {
    const double u = params[i - first];
    const double v = 1.0 - u;
    const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
    const Point a0 = ScaleTo(t1, b1);
    const Point a1 = ScaleTo(t2, b2);
    const Point r = Sub(points[i], Add(Mul(p0, b0 + b1), Mul(p3, b2 + b3)));
    c00 += Dot(a0, a0);
    c01 += Dot(a0, a1);
    c11 += Dot(a1, a1);
    x0 += Dot(a0, r);
    x1 += Dot(a1, r);
  }
  const double det = c00 * c11 - c01 * c01;
  double alpha1 = 0.0, alpha2 = 0.0;
  if (!(det < 0.00001)) {
    alpha1 = (c11 * x0 - c01 * x1) / det;
    alpha2 = (c00 * x1 - c01 * x0) / det;
  }
  const double chord = Distance(p0, p3);
  if (alpha1 < 0.000001 * chord || alpha2 < 0.000001 * chord) return ThirdsCurve(p0, p3, t1, t2);
  return {p0, Add(p0, ScaleTo(t1, alpha1)), Add(p3, ScaleTo(t2, alpha2)), p3};
}

void FitCubicSegment(std::span<const Point> points, UInt32 first, UInt32 last, Point t1,
                     Point t2, double error, std::vector<CubicCurve>& out) {
  if (last <= first || last >= points.size()) return;
  // Pending segments, the next one to fit on top: fitting the front half
  // before the back half keeps the curves in point order.
  std::vector<Segment> work;
  work.push_back({first, last, t1, t2});
  std::vector<double> params;
  while (!work.empty()) {
    const Segment seg = work.back();
    work.pop_back();
    UInt32 split = 0;
    if (FitOne(points, seg, error, params, out, split)) continue;
    Point centre = Normalize(Mul(Add(Sub(points[split - 1], points[split]),
                                     Sub(points[split], points[split + 1])),
                                 0.5));
    work.push_back({split, seg.last, Mul(centre, -1.0), seg.t2});
    work.push_back({seg.first, split, seg.t1, centre});
  }
}

void FitCubicCurves(std::span<const Point> points, double error, std::vector<CubicCurve>& out) {
  if (points.size() < 2) return;
  // Indices are 32-bit; only a 64-bit size_t can pass them.
  if constexpr (sizeof(std::size_t) > 4) {
    if (points.size() > 0xFFFFFFFFu) return;
  }
  const UInt32 last = static_cast<UInt32>(points.size() - 1);
  Point t1 = Normalize(Sub(points[1], points[0]));
  Point t2 = Normalize(Sub(points[last - 1], points[last]));
  FitCubicSegment(points, 0, last, t1, t2, error, out);
}

}  // namespace Common
}  // namespace zel
