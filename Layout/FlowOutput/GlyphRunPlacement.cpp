#include "Layout/FlowOutput/GlyphRunPlacement.h"

#include <cmath>

#include "Common/GeometryHelpers.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace PDF {

namespace {

// The largest distance, in points, a glyph may land from its laid-out place
// through the rounding of its adjustment.
constexpr double kLargestError = 0.008;
// Adjustments beyond this many thousandths are not worth their digits: the
// glyph gets its own text matrix instead.
constexpr double kLargestAdjustment = 1e6;

}  // namespace

double AdjustmentStep(double unit_pt) noexcept {
  const double unit = std::fabs(unit_pt);
  double step = 1;
  if (!std::isfinite(unit)) return step;
  while (step * unit / 2000 > kLargestError && step > 1e-6) step /= 10;
  return step;
}

GlyphRunPlacement PlanGlyphRun(const Layout::GlyphEntry* entries, UInt32 count, Int32 direction, double unit_pt,
                               const std::function<double(UInt32)>& width, const GlyphRunTextPoint* lead) {
  GlyphRunPlacement plan;
  const Layout::DirectionAxisPair axes = Layout::DirectionAxes(static_cast<UInt8>(direction & 3));
  // A glyph's offset seen in the run's frame: along the run and across it.
  const Int8 frame[4] = {axes.first_dx, axes.second_dx, axes.first_dy, axes.second_dy};
  const bool adjustable = std::isfinite(unit_pt) && std::fabs(unit_pt) > 1e-9;
  const double step = AdjustmentStep(unit_pt);
  // The carried error, in thousandths, that may stay unwritten.
  const double band = adjustable ? kLargestError * 1000 / std::fabs(unit_pt) : 0;
  // Thousandths of text space per 1/40 pt along the run.
  const double per_unit = adjustable ? 0.025 * 1000 / unit_pt : 0;
  // Where the text point is, along and across the run from its origin:
  // after the previous run, then after each glyph written.
  bool have_point = lead != nullptr && adjustable && std::isfinite(lead->along) && std::isfinite(lead->across);
  double point_along = have_point ? lead->along : 0, point_across = have_point ? lead->across : 0;
  const Layout::GlyphEntry* last = nullptr;
  double carried = 0;
  for (UInt32 i = 0; i < count; ++i) {
    const Layout::GlyphEntry& g = entries[i];
    if (g.glyph < 0) continue;
    GlyphRunPlacement::Glyph out;
    out.entry = i;
    out.moves = true;
    const std::pair<Int64, Int64> in_frame = Layout::TransformPoint(frame, g.x, g.y);
    const double along = static_cast<double>(in_frame.first), across = static_cast<double>(in_frame.second);
    if (have_point) {
      // How far the text point (which holds the rounding remainder carried
      // so far) is past the glyph, in thousandths.
      const double exact = (point_along - along) * per_unit;
      if (std::fabs(across - point_across) < 1e-4 && std::isfinite(exact) && std::fabs(exact) < kLargestAdjustment) {
        out.moves = false;
        carried = exact;
        // Within the tolerance the glyph stays where the font's width puts
        // it; past it the adjustment brings it back to within half a step.
        const double q = std::fabs(carried) > band ? step * Common::RoundHalfAway(carried / step) : 0;
        if (q != 0) {
          out.adjustment = q;
          carried -= q;
        }
      }
    }
    if (out.moves) carried = 0;
    plan.glyphs.push_back(out);
    last = &g;
    if (adjustable) {
      // The glyph sits `carried` thousandths past its laid-out place (the
      // remainder not yet written); its width moves the point on.
      have_point = true;
      point_along = along + (carried + width(static_cast<UInt32>(g.glyph))) / per_unit;
      point_across = across;
    }
  }
  if (last != nullptr && have_point) {
    plan.end_valid = true;
    plan.end = GlyphRunTextPoint{point_along, point_across};
  }
  return plan;
}

}  // namespace PDF
}  // namespace zel
