/*
 * Derives line heights, script sizes and baseline shifts from a font face's values, as integers in
 * 1/40 point. The document mode chooses between fixed ratios and values from the face, and a face
 * that is null or has no positive units per em falls back to ratios. BaselineShift takes the line
 * that ComputeLineMetrics produced; its superscript results are negative for ordinary sizes.
 */
#include "Layout/FlowDocument/impl/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

namespace {
Int32 Nearest(double v) { return RoundToInt32(v); }
// A face whose tables can scale: one with a positive units per em.
bool Scales(const FaceMetrics* face) { return face != nullptr && face->units_per_em > 0; }
}  // namespace

std::pair<Int32, Int32> WindowsAscentDescent(const FaceMetrics& face) {
  // Sums are kept in 64 bits and clamped at the end.
  Int64 ascent = face.win_ascent, descent = face.win_descent;
  if (face.kind == 7) return {face.win_ascent, face.win_descent};
  const bool typo = (face.fs_selection & 0x80) != 0;
  if (typo) {
    ascent = std::max<Int64>(Int64{face.typo_ascender} + face.typo_line_gap, 0);
    descent = std::max<Int64>(-Int64{face.typo_descender}, 0);
  }
  // Bits 17 to 21 are the East Asian code pages of the OS/2 table. Both sides grow by 15% of the
  // total: 800 and 200 become 950 and 350.
  if ((face.code_page_range1 & (0x1Fu << 17)) != 0) {
    const Int64 grow = Nearest(0.15 * static_cast<double>(ascent + descent));
    ascent += grow;
    descent += grow;
  } else if (face.has_hhea && !typo) {
    // Only the excess of the hhea line height is added, and only above: 900 + 100 + 200 against
    // 800 + 200 raises the ascent by 200.
    ascent += std::max<Int64>(Int64{face.hhea_ascender} + face.hhea_line_gap - face.hhea_descender - ascent - descent, 0);
  }
  auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -0x3FFFFFFF, 0x3FFFFFFF)); };
  return {clamp(ascent), clamp(descent)};
}

LineMetrics ComputeLineMetrics(const FaceMetrics* face, double size_points, Int32 document_mode) {
  LineMetrics m;
  if (!std::isfinite(size_points)) size_points = 0;
  if (!Scales(face)) {
    // At 12 points this gives 480, 120 and 48.
    m.ascent = Nearest(40 * size_points);
    m.descent = Nearest(10 * size_points);
    m.gap = Nearest(4 * size_points);
    m.above = std::max(m.gap + m.ascent, 0);
    m.below = std::max(m.descent, 0);
    return m;
  }
  // a is the em size in units; the face's size is in 64ths, so 768 gives 480.
  const double a = document_mode == 1 ? Nearest(size_points * 40) : face->vertical_size_26_6 / 64.0 * 40.0;
  const double scale = a / face->units_per_em;
  m.ascent = Nearest(face->ascender * scale);
  m.descent = Nearest(-static_cast<double>(face->descender) * scale);
  m.gap = Nearest(face->line_gap * scale);
  if (document_mode == 3) {
    m.ascent = Nearest(0.934735 * a);
    // Taken as a difference so that both parts add up to the rounded total: for 480, 449 + 127 =
    // 576.
    m.descent = Nearest(1.2 * a) - m.ascent;
    m.gap = 0;
    m.above = std::max(m.ascent, 0);
    m.below = std::max(m.descent, 0);
  } else if (face->has_os2) {
    const auto [t, u] = WindowsAscentDescent(*face);
    const Int32 top = Nearest(t * a / face->units_per_em);
    m.above = std::max(top, 0);
    // Rounds the total, then subtracts top, so separate rounding errors cannot add up.
    m.below = std::max(Nearest((static_cast<double>(t) + u) * a / face->units_per_em) - top, 0);
  } else {
    m.above = std::max(m.ascent + m.gap, 0);
    m.below = std::max(m.descent, 0);
  }
  return m;
}

double ScriptScale(const FaceMetrics* face, bool superscript, bool subscript, Int32 document_mode) {
  // When both flags are set, superscript wins here and in BaselineShift.
  if (!superscript && !subscript) return 1.0;
  if (document_mode == 3) return 0.66;
  if (document_mode == 2) return 0.6666;
  if (document_mode == 1 && Scales(face) && face->has_os2)
    return static_cast<double>(superscript ? face->superscript_size : face->subscript_size) / face->units_per_em;
  return 0.6;
}

Int32 BaselineShift(const FaceMetrics* face, const LineMetrics& line, double size_points, bool superscript,
                    bool subscript, Int32 document_mode) {
  if (!superscript && !subscript) return 0;
  if (!std::isfinite(size_points)) size_points = 0;
  if (document_mode == 2) return Nearest(size_points * 40 * (superscript ? -0.5 : 0.2));
  if (document_mode == 3) return Nearest(size_points * 40 * (superscript ? -0.3 : 0.25));
  // Back to points, to compare with size_points.
  const double above = line.above * 0.025, below = line.below * 0.025;
  double shift;
  if (Scales(face) && face->has_os2) {
    const double u = face->units_per_em;
    // The face's offset is limited by the room above the line: a superscript size of 0.6 em allows
    // 0.4 of it, and the share never drops below 0.33.
    shift = superscript
                ? -std::min(face->superscript_offset / u * size_points,
                            std::max(0.33, 1 - face->superscript_size / u) * above)
                : std::min(face->subscript_offset / u * size_points, (1 - face->subscript_size / u) * below);
  } else {
    shift = superscript ? -std::min(0.4 * above, 0.4 * size_points) : std::min(0.4 * below, 0.2 * size_points);
  }
  return Nearest(shift * 40);
}

}  // namespace Layout
}  // namespace zel
