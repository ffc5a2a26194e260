// The decorations of one stretch of a laid-out line, drawn after its text:
// underlines in their styles (single, double, dotted, dashed, wavy ...),
// strike-through lines, and the run's inline box (text background before
// the text, border after it).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// The text-style values the decorations read.
struct RunDecorationStyle {
  double font_size = 0;           // points
  Int32 underline_kind = 0;       // bit values; 0 none
  double underline_position = 0;  // points
  UInt32 underline_color = 0;     // 0: the text colour
  UInt32 text_color = 0xFF000000u;
  bool strike = false;
  bool double_strike = false;
  UInt32 background = 0;  // text background, ARGB (0 none)
  // The text border, drawn on all four sides of the box with its own line
  // style, colour, gradient and offset (null or thickness 0: none).
  const iBorder* text_border = nullptr;
};

// How an underline kind is drawn at a font size: line width, gap unit and
// dash style, and whether it is double or wavy (1/40 pt).
struct UnderlineGeometry {
  Int32 width = 0, gap = 0, dash_style = 0;
  Int32 spacing_unit = 0;  // U: a sixteenth of the size
  bool double_line = false, wavy = false;
  // Offset across the line, positive along the line-following direction.
  Int32 offset = 0;
};
UnderlineGeometry UnderlineFor(Int32 kind, double font_size, double position) noexcept;

// The dash lengths of a dash style over a gap unit g (empty: solid).
std::vector<Int32> DecorationDashes(Int32 dash_style, Int32 g);

// One merged span: start and length along the writing direction `fd`
// from the line's origin; lines follow each other in direction `sd`
// (direction indexes 0 to 3: left, up, right, down). `extent` is the line
// box's extent from the line's origin in each direction. Lines go to
// `closing` (after the glyphs), the background to `opening` (before them);
// both keep their current point.
void DrawRunDecorations(Int32 fd, Int32 sd, const Int32 (&extent)[4], Int32 x, Int32 y, Int32 start, Int32 length,
                        const RunDecorationStyle& style, iContentHandler& closing, iContentHandler& opening);

}  // namespace Layout
}  // namespace zel
