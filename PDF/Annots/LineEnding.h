// Line endings of lines, polylines and callouts: squares, circles,
// diamonds, open and closed arrows (also reversed), butts and slashes,
// drawn at the end of a segment; each call grows the drawing's box.
#pragma once

#include "Common/Rect.h"
#include "PDF/Annots/AppearanceFrame.h"

namespace zel {
namespace PDF {

class Annot;
class GState;

namespace Annots {

// Ending styles by their names in LE; an unknown name is 10.
enum LineEndingStyle : Int32 {
  e_square = 0, e_circle, e_diamond, e_open_arrow, e_closed_arrow, e_butt, e_r_open_arrow, e_r_closed_arrow,
  e_slash, e_none, e_unknown
};
LineEndingStyle LineEndingFromName(const char* name) noexcept;
// Entry `index` of the annotation's LE array (None when there is none).
LineEndingStyle LineEndingAt(const Annot& annot, Int32 index);
// A free-text callout's ending: LE as one name; None when LE is missing or
// no name (an array or a string included) and for an invalid handle.
LineEndingStyle GetCalloutLineEnding(const Annot& annot);

// Draws the segment p0-p1 when `draw_line`, then the ending at p1 pointing
// away from p0, with `style`'s colours (filled only where the shape is
// closed and `fill`). Returns the box of what was drawn, stroke included.
Common::Rect DrawLineEnding(AppearanceFrame& frame, const ShapeStyle& style, bool draw_line, Int32 ending,
                            bool fill, const Common::Point& p0, const Common::Point& p1, double width);

// Writes the rectangle as one path over a copy of `state` (the builder's
// default state when null): filled when `fill`, else stroked, never both.
// Returns false, with `box` untouched, when the element has no finite box
// (stroke included); the path is written either way.
bool DrawRectanglePath(const Common::Rect& r, bool fill, ElementBuilder& builder, ElementWriter& writer,
                       GState* state, Common::Rect& box);

// How a callout's end point is pulled back before its ending is drawn.
enum CalloutPullBack : Int32 {
  // Only the coordinate facing the box moves, by quadrant of the segment.
  e_pull_by_quadrant = 0,
  e_pull_none = 1,
  // The end moves back by the width along the segment.
  e_pull_along = 2
};
// The end point p1 of a callout segment p0-p1 after the pull-back: with
// modes 0 and 2, endings Square to ClosedArrow and a segment at least twice
// the width long, the end moves back by the width so that the ending's
// stroke does not run past the point; otherwise p1 itself.
Common::Point CalloutEndPoint(Int32 mode, Int32 ending, const Common::Point& p0, const Common::Point& p1,
                              double width) noexcept;
// Draws the segment p0-p1 and its ending at the pulled-back end point.
Common::Rect DrawCalloutEnding(AppearanceFrame& frame, const ShapeStyle& style, Int32 mode, Int32 ending,
                               bool fill, const Common::Point& p0, const Common::Point& p1, double width);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
