// What a built line draws besides its glyphs: the underline and
// strike-through lines of its text, merged over neighbouring pieces of equal
// decoration; the section's line number beside it; and the break mark (a
// small label between two dashed rules) shown for page and section breaks
// when formatting marks are on. Lengths are 1/40 pt; the drawing starts and
// ends at the handler's current point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"

namespace zel {
namespace Layout {

class iDrawingContentHandler;
class LineNumbering;

// The decoration settings of a text style that decide whether two pieces
// draw as one stretch: its lines and its inline box (text background and
// text border).
struct DecorationLook {
  Int32 underline = 0;  // underline kind (a bit value; 0 none)
  bool strike = false;
  bool double_strike = false;
  UInt32 underline_color = 0;  // 0: the text colour
  UInt32 text_color = 0xFF000000u;
  Int32 size40 = 0;  // font size x 40, rounded
  double font_size = 0;  // points
  UInt32 background = 0;  // text background, ARGB (0 none)
  // The text border with its line style and gradient (thickness 0: none).
  SimpleBorder text_border;
  bool Draws() const noexcept {
    return underline != 0 || strike || double_strike || background != 0 || text_border.GetThickness() > 0;
  }
  bool operator==(const DecorationLook& other) const;
};
// A style's look: its underline in the style's effective underline colour,
// and an inline box only when the style has a visible one (a background or
// border colour with alpha).
DecorationLook DecorationLookOf(const iTextStyle* style);

// A stretch of the line to decorate, in the coordinates of the line's
// pieces (from the paragraph extent's start, alignment included).
struct LineDecorationSpan {
  Int32 start = 0;
  Int32 length = 0;
  DecorationLook look;
};

// The stretches of a line's text pieces that carry decorations, equal
// neighbours joined; the last text piece gives back its trailing spaces.
// With `keep_trailing_space` (the document option that asks for it) the
// decoration runs on under the trailing spaces too.
std::vector<LineDecorationSpan> CollectLineDecorations(const BuiltLine& line, const std::vector<InlineItem>& items,
                                                       bool keep_trailing_space = false);

// Draws the stretches with the pen on the line's baseline at its start,
// text advancing right and lines following downwards: lines and text
// borders into `closing` (over the glyphs), text backgrounds into `opening`
// (under them), each over the line box from `ascent` above the baseline to
// `descent` below it.
void DrawLineDecorations(iContentHandler& closing, iContentHandler& opening, const std::vector<LineDecorationSpan>& spans,
                         Int32 ascent, Int32 descent);

// Line numbers of a section: which lines show a number. Every numbered
// line of the run is counted; modes 0, 2 and 3 show the count plus the
// record's start index (its stored start less one), any other mode shows
// none.
class LineNumberCounter {
 public:
  // Counts a numbered line and answers the text to show beside it, if any
  // (no numbering or a paragraph that skips numbering: nothing is counted
  // or shown; another mode: counted, not shown).
  std::optional<std::string> NextLine(const LineNumbering* numbering, bool paragraph_skips);
  Int32 Counted() const noexcept { return m_counted; }

 private:
  Int32 m_counted = 0;
};
// The x of a line number of `width` that ends `indent` units before the
// line's start.
Int32 LineNumberX(Int32 line_start, Int32 width, Int32 indent) noexcept;

// The geometry of a break mark for a label of `label_width` units and a
// requested width in points: the side gap E before and after the label and
// the mark's whole width.
struct BreakMarkGeometry {
  Int32 side = 0;
  Int32 width = 0;
};
BreakMarkGeometry BreakMarkSize(Int32 label_width, double requested_points) noexcept;
// The two dashed rules of a break mark, the pen on the label's baseline at
// the mark's start (the label itself goes from E to E + label width).
void DrawBreakMarkRules(iDrawingContentHandler& handler, const BreakMarkGeometry& mark, Int32 label_width);

// How much a mark's line loses to a tight line spacing: the height of the
// style's line box (ascent, descent) scaled by `multiple` below 1 minus its
// single-spaced height, both shifted by the baseline offset (points,
// positive raises). Negative below 1; 0 for multiples of 1 or more (and
// for 0, which counts as single spacing).
Int32 ParagraphMarkHeightCorrection(Int32 ascent, Int32 descent, double multiple,
                                    double baseline_offset_points) noexcept;

}  // namespace Layout
}  // namespace zel
