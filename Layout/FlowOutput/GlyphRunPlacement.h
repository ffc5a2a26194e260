// Glyph-identifier runs written as strings with position adjustments: the
// text matrix is set once where a run (or a change of baseline) starts, and
// every later glyph on the same baseline is reached through the font's own
// width of the glyph before it plus a TJ adjustment. The adjustment is the
// font's width minus the laid-out distance, in thousandths of text space.
// It is written only once the error carried along the run would put a glyph
// more than 0.008 pt off its laid-out place, rounded to a step small enough
// to stay within that, and the rounding remainder is carried on, so errors
// never add up along a line.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace PDF {

// The text point, in 1/40 pt from a run's origin along and across its
// direction.
struct GlyphRunTextPoint {
  double along = 0;
  double across = 0;
};

struct GlyphRunPlacement {
  struct Glyph {
    UInt32 entry = 0;       // index into the run
    bool moves = false;     // gets a text matrix at its own position
    double adjustment = 0;  // the TJ number written before it (0: none)
  };
  std::vector<Glyph> glyphs;  // entries without a glyph are left out
  // Where the text point is after the run (when adjustments can be made).
  bool end_valid = false;
  GlyphRunTextPoint end;
};

// The rounding step of adjustments, in thousandths of text space, for a
// text-space unit of `unit_pt` points (the font size times the horizontal
// stretch): 1 for ordinary sizes, a tenth or less for large ones.
double AdjustmentStep(double unit_pt) noexcept;

// Plans the glyphs of a run in direction `direction` (0 left, 1 up, 2 right,
// 3 down; offsets in 1/40 pt, y down). `unit_pt` is the font size times the
// horizontal stretch; when it is 0 or not finite every glyph moves on its
// own. `width(glyph)` answers the font's advance of a glyph in thousandths.
// With `lead`, the text point a previous run left in the same text object
// and text matrix, the first glyph on its baseline is reached from there
// instead of getting a matrix of its own.
GlyphRunPlacement PlanGlyphRun(const Layout::GlyphEntry* entries, UInt32 count, Int32 direction, double unit_pt,
                               const std::function<double(UInt32)>& width,
                               const GlyphRunTextPoint* lead = nullptr);

}  // namespace PDF
}  // namespace zel
