// The state of a run of text taken from a text element: font, writing mode,
// the matrix from text space to the page, the run's baseline direction and
// its unrotated matrix, sizes, the line's ascent and descent, and the fill
// colour. The page flattener reads it for the text it keeps as text.
#pragma once

#include <functional>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Font.h"

namespace zel {
namespace PDF {

class Element;

// A new record: no font, horizontal, every metric 0, identity matrices,
// black.
struct TRunState {
  Font font;
  Int32 font_type = 0;
  bool horizontal = true;
  // Text matrix, then the current transformation.
  Common::Matrix2D run_matrix;
  // With the orientation: cos and sin of the baseline angle, the run's
  // translation (terms within 1e-4 of 0 stored as 0), the direction class
  // (angle + 4 degrees, over 9: 0 to 39) and the run matrix turned back to
  // a horizontal baseline.
  double rot_cos = 0, rot_sin = 0;
  double tx = 0, ty = 0;
  Byte direction = 0;
  Common::Matrix2D unrotated;
  double horizontal_scale = 0;
  double font_size = 0;
  double page_size = 0;  // the font size in page units
  double derived = 0;    // what the caller's hook makes of page_size
  double ascent = 0, descent = 0;
  double type3_height = 0, type3_scale = 0;
  Byte rgb[3] = {0, 0, 0};
};

// Fills `state` from the text element. With `orientation` also the
// direction and the colour; then 0 (only font, mode and run matrix set)
// when the run matrix has a zero first column, else 1. `derive` (may be
// empty) gives the caller's value from the size in page units.
Int32 ComposeTRunState(Element& element, TRunState& state, bool orientation,
                       const std::function<double(double)>& derive = {});

// The direction class of a baseline angle in degrees (0 to 360).
Byte DirectionClass(double degrees);

}  // namespace PDF
}  // namespace zel
