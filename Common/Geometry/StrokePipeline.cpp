/*
 * Holds the parts of the stroke chain that do not depend on the sink: the matrix scale, the dash
 * decision and the generator settings. Stroke calls SetUpDashes before it picks a chain, and
 * DashFitsPath walks the raw path with a source of its own, so the chain's source is not consumed.
 */
#include "Common/Geometry/StrokePipeline.h"

#include <cmath>

namespace zel {
namespace AGG {

double DeviceScale(const TransAffine& m) noexcept {
  constexpr double kHalfRoot2 = 0.707106781;
  // A uniform scale of 2 gives 2, and a rotation leaves the result unchanged.
  const double x = m.sx * kHalfRoot2 + m.shx * kHalfRoot2;
  const double y = m.shy * kHalfRoot2 + m.sy * kHalfRoot2;
  return std::sqrt(x * x + y * y);
}

bool DashFitsPath(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                  double dash_sum) noexcept {
  double limit = std::fabs(dash_sum);
  if (limit == 0) limit = 1;
  limit *= 100000.0;
  PathDataVertexSource src(ops, op_count, coords, coord_count);
  double px = 0, py = 0, x = 0, y = 0;
  bool have = false;
  for (;;) {
    const UInt32 cmd = src.Vertex(x, y);
    if (IsStop(cmd)) return true;
    if (!IsVertex(cmd)) continue;
    // Written as a negated <= so that coordinates that are not a number are refused too.
    if (have && !(std::fabs(x - px) <= limit && std::fabs(y - py) <= limit)) return false;
    px = x;
    py = y;
    have = true;
  }
}

bool StrokePipeline::SetUpDashes(const Byte* ops, UInt32 op_count, const double* coords,
                                 UInt32 coord_count, const StrokeStyle& style) {
  // Reset first, so that the early returns below mean a solid stroke. False alone is ambiguous:
  // Stroke must also check for kNothing.
  m_dash_setup = DashSetup::kSolid;
  if (style.dashes == nullptr || style.dash_count == 0) return false;
  double sum = 0;
  for (UInt32 i = 0; i < style.dash_count; ++i) sum += style.dashes[i];
  if (!DashFitsPath(ops, op_count, coords, coord_count, sum)) return false;
  DashGenerator& gen = m_dash.GetGenerator();
  gen.RemoveAllDashes();
  m_dash_setup = ConfigureDash(gen, style.dashes, style.dash_count, style.dash_phase, style.width,
                               style.cap == kRoundCap);
  return m_dash_setup == DashSetup::kDashed;
}

void StrokePipeline::SetUpStroke(StrokeGenerator& gen, const StrokeStyle& style, double scale) noexcept {
  gen.SetWidth(style.width);
  gen.SetLineCap(style.cap);
  gen.SetLineJoin(style.join);
  gen.SetMiterLimit(style.miter_limit);
  gen.SetApproximationScale(scale);
}

}  // namespace AGG
}  // namespace zel
