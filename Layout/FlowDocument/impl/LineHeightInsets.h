// How much room a piece of inline content needs across its line: the
// inset on the side the lines advance to ("after": below the baseline for
// text stacked downwards) and on the opposite side ("before": above it),
// from the face's ascent and descent, the paragraph's line spacing and the
// piece's baseline offset. Line building takes the largest of these over a
// line's pieces; a flexible space computes its own from them.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// A paragraph's line spacing: its mode (1 a multiple of the line, 2 at
// least, 3 exactly, 4 the grid), its value in points (modes 2 and 3) and
// its line-height factor (mode 1; 0 or less counts as 1).
struct LineSpacing {
  Int32 mode = 1;
  double value_points = 0;
  double factor = 1.0;
};

// The insets per side (indexed by direction: 0 left, 1 up, 2 right,
// 3 down) and the extra room a line-height factor above 1 adds beside them.
struct LineInsets {
  Int32 inset[4] = {0, 0, 0, 0};
  Int32 extra[4] = {0, 0, 0, 0};
  // Before and after along `block_direction`, each with its extra room.
  Int32 Before(UInt8 block_direction) const noexcept;
  Int32 After(UInt8 block_direction) const noexcept;
};

struct LineInsetInputs {
  double baseline_offset = 0;         // the piece's style's, in points (up)
  LineSpacing spacing;                // the paragraph's
  Int32 ascent = 0;                   // of the current face, 1/40 pt
  Int32 descent = 0;
  Int32 document_mode = 0;
  UInt8 block_direction = 3;          // where the lines advance to
  bool no_descent = false;            // the after inset starts at 0, not the descent
};

// The insets of a piece. Exact spacing (mode 3) with a value puts a fifth
// of the line after the baseline and four fifths before it whatever the
// face; an exact mode without a value keeps the face's extents. Products
// are rounded to the nearest integer, halves to even.
LineInsets LineHeightInsets(const LineInsetInputs& in) noexcept;

}  // namespace Layout
}  // namespace zel
