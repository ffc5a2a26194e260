/*
 * Shared colour arithmetic and document helpers: a plain RGB to CMYK conversion, the evaluation of
 * tint functions of varying size, and conformance access that tolerates a missing document.
 */
#include "PDF/Color/ColorUtil.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "PDF/Function/Function.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Color {

void NaiveRGBToCMYK(double r, double g, double b, ColorPt& out) {
  const double c = Clamp01(1.0 - r), m = Clamp01(1.0 - g), y = Clamp01(1.0 - b);
  // The shared part of the three inks moves to black: RGB (0.2, 0.5, 0.6) gives CMY (0.8, 0.5,
  // 0.4), hence CMYK (0.4, 0.1, 0, 0.4).
  const double k = std::min(c, std::min(m, y));
  out.Set(0, c - k);
  out.Set(1, m - k);
  out.Set(2, y - k);
  out.Set(3, k);
}

void EvalTint(const Function& fn, const ColorPt& in, Int32 n, ColorPt& out, Int32 min_out) {
  const Int32 in_card = fn.GetInputCardinality();
  const Int32 out_card = fn.GetOutputCardinality();
  constexpr Int32 kInline = 32;
  double in_small[kInline];
  double out_small[kInline];
  std::vector<double> in_big, out_big;
  double* x = in_small;
  double* y = out_small;
  if (in_card > kInline) {
    in_big.resize(static_cast<std::size_t>(in_card));
    x = in_big.data();
  }
  if (out_card > kInline) {
    out_big.resize(static_cast<std::size_t>(out_card));
    y = out_big.data();
  }
  // The inputs are all read before `out` is touched, so `in` and `out` may be the same point.
  for (Int32 i = 0; i < in_card; ++i) x[i] = i < n ? in.Get(i) : 0.0;
  fn.Eval(x, y);
  // At least four components are written, so old values don't linger: one output with min_out 3
  // sets component 0 and zeros 1 to 3.
  const Int32 size = std::max(std::max(out_card, min_out), 4);
  if (size > 4) out.SetColorantNum(size);
  for (Int32 i = 0; i < size; ++i) out.Set(i, i < out_card ? y[i] : 0.0);
}

Int32 ConformanceLevel(SDF::SDFDoc* doc) { return doc ? doc->GetConformanceLevel() : 0; }

void RecordConformance(SDF::SDFDoc* doc, SDF::Finding finding, SDF::LevelWindow levels) {
  if (!doc) return;
  std::lock_guard<std::recursive_mutex> lock(doc->GetResourceMutex());
  doc->RecordFinding(finding, levels);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
