// The template of CharacterRunFit.h.
#pragma once

#include <cmath>

namespace zel {
namespace PDF {

template <typename WidthOf>
CharacterRunPlan PlanCharacterRun(const Layout::GlyphEntry* entries, UInt32 count, double font_size,
                                  double glyph_scale_x, Int32 letter_spacing, WidthOf&& width) {
  CharacterRunPlan plan;
  const double em = glyph_scale_x * font_size;
  const bool fit = std::isfinite(em) && em != 0;
  const double k = fit ? 1 / em : 0;
  const double spacing = letter_spacing * 0.025 * k * 1000;
  std::vector<double> adjustments;
  double laid_out = 0, natural = 0;
  for (UInt32 i = 0; i < count; ++i) {
    const Layout::GlyphEntry& e = entries[i];
    const double a = e.advance * 0.025 * k * 1000;
    laid_out += a;
    if (e.code == 0) continue;
    const double wd = width(e.code);
    double adj = 0;
    if (fit) adj = IsStretchableCode(e.code) ? a - wd + spacing : spacing;
    plan.chars.push_back({e.code, 0});
    adjustments.push_back(adj);
    natural += wd + adj;
  }
  const size_t n = plan.chars.size();
  if (fit && natural != 0 && n != 0) {
    const double r = laid_out / natural;
    if (n >= 4) {
      plan.scale = r;
    } else {
      // One glyph is never rescaled; two and three blend towards the fit.
      const double t = (double(n) - 1) / 3;
      plan.scale = t * r + (1 - t);
    }
    if (!std::isfinite(plan.scale) || plan.scale <= 0) plan.scale = 1;
  }
  double carried = 0;
  for (size_t i = 0; i < n; ++i) {
    carried += adjustments[i];
    const double q = std::copysign(std::floor(std::fabs(carried) + 0.5), carried);
    if (q != 0 && std::fabs(q) < 2e9) {
      plan.chars[i].position_adjustment = static_cast<Int32>(-q);
      carried -= q;
    }
  }
  return plan;
}

}  // namespace PDF
}  // namespace zel
