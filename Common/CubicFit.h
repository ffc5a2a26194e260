// Least-squares fitting of cubic Bezier curves to an ordered run of points,
// so that a flattened outline can be written back as a few curves.
//
// A segment is fitted with chord-length parameters; when the worst point is
// too far off, the parameters are refined by Newton steps and, failing that,
// the segment is split at its worst point and both halves are fitted.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace Common {

// Start, first control point, second control point, end.
using CubicCurve = std::array<Point, 4>;

// Fits all of `points` within the squared-distance bound `error` and appends
// the curves, first point to last, to `out`. Fewer than two points give no
// curve.
void FitCubicCurves(std::span<const Point> points, double error, std::vector<CubicCurve>& out);

// Fits points[first .. last] with the unit tangents t1 (leaving the first
// point) and t2 (leaving the last point towards the one before it). The
// splits are worked off an explicit stack, so long runs need no deep
// recursion. Indexes outside the points, or last <= first, append nothing.
void FitCubicSegment(std::span<const Point> points, UInt32 first, UInt32 last, Point t1,
                     Point t2, double error, std::vector<CubicCurve>& out);

// The least-squares curve through points[first .. last] with the given
// parameters (one per point, params[0] for points[first]) and tangents.
CubicCurve SolveCubicControlPoints(std::span<const Point> points, UInt32 first, UInt32 last,
                                   std::span<const double> params, Point t1, Point t2);

// The point at parameter t of the Bezier curve of the given degree over
// degree + 1 control points (at most 3 for degree 3), by de Casteljau.
Point EvaluateBezier(UInt32 degree, const Point* control, double t);

}  // namespace Common
}  // namespace zel
