// The geometry of strokes: the points of line caps and of line joins for a
// given half width, miter limits and arc resolution.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Geometry/PathCommands.h"
#include "Common/Geometry/VertexBlockStorage.h"
#include "Common/Geometry/VertexSequence.h"

namespace zel {
namespace AGG {

enum LineCap : UInt32 { kButtCap = 0, kSquareCap = 1, kRoundCap = 2, kTriangleCap = 3 };
enum LineJoin : UInt32 {
  kMiterJoin = 0,        // beyond the limit the miter is cut at the limit
  kMiterJoinRevert = 1,  // beyond the limit a plain bevel
  kRoundJoin = 2,
  kBevelJoin = 3,
  kMiterJoinRound = 4,   // beyond the limit an arc
};
enum InnerJoin : UInt32 { kInnerBevel = 0, kInnerMiter = 1, kInnerJag = 2, kInnerRound = 3 };

// Arc points of one cap or join are bounded by this, also when the step
// angle comes out as 0 or not finite (huge widths).
inline constexpr UInt32 kMaxArcPoints = 1024;

using PointStorage = VertexBlockStorage<PointD>;

class StrokeMath {
 public:
  // Stores half the width, its sign, absolute value and 1/1024 of it.
  void SetWidth(double w) noexcept;
  double Width() const noexcept { return m_width * 2.0; }
  void SetLineCap(UInt32 cap) noexcept { m_line_cap = cap; }
  void SetLineJoin(UInt32 join) noexcept { m_line_join = join; }
  void SetInnerJoin(UInt32 join) noexcept { m_inner_join = join; }
  void SetMiterLimit(double ml) noexcept { m_miter_limit = ml; }
  void SetInnerMiterLimit(double ml) noexcept { m_inner_miter_limit = ml; }
  void SetApproximationScale(double s) noexcept { m_approx_scale = s; }
  UInt32 LineCapCode() const noexcept { return m_line_cap; }
  UInt32 LineJoinCode() const noexcept { return m_line_join; }
  UInt32 InnerJoinCode() const noexcept { return m_inner_join; }
  double MiterLimit() const noexcept { return m_miter_limit; }
  double InnerMiterLimit() const noexcept { return m_inner_miter_limit; }
  double ApproximationScale() const noexcept { return m_approx_scale; }
  double HalfWidth() const noexcept { return m_width; }
  double HalfWidthAbs() const noexcept { return m_width_abs; }
  double WidthEpsilon() const noexcept { return m_width_eps; }
  Int32 WidthSign() const noexcept { return m_width_sign; }

  // The cap at v0, whose neighbour v1 lies `len` away.
  void CalcCap(PointStorage& out, const VertexDist& v0, const VertexDist& v1, double len) const;
  // The join at v1 between the segments v0-v1 (length len1) and v1-v2.
  void CalcJoin(PointStorage& out, const VertexDist& v0, const VertexDist& v1, const VertexDist& v2,
                double len1, double len2) const;

 private:
  void CalcArc(PointStorage& out, double x, double y, double dx1, double dy1, double dx2,
               double dy2) const;
  void CalcMiter(PointStorage& out, const VertexDist& v0, const VertexDist& v1, const VertexDist& v2,
                 double dx1, double dy1, double dx2, double dy2, UInt32 join, double mlimit,
                 double dbevel) const;
  // The step angle of arcs at this width and scale.
  double ArcStepAngle() const noexcept;

  double m_width = 0.5;
  double m_width_abs = 0.5;
  double m_width_eps = 0.5 / 1024.0;
  Int32 m_width_sign = 1;
  double m_miter_limit = 4.0;
  double m_inner_miter_limit = 1.01;
  double m_approx_scale = 1.0;
  UInt32 m_line_cap = kButtCap;
  UInt32 m_line_join = kMiterJoin;
  UInt32 m_inner_join = kInnerMiter;
};

// How many intermediate arc points span `sweep` radians at step `step`:
// truncated, at most kMaxArcPoints, kMaxArcPoints when the step is 0 or not
// finite, 0 when the quotient is not a number.
UInt32 ArcPointCount(double sweep, double step) noexcept;

}  // namespace AGG
}  // namespace zel
