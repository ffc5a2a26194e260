// The arithmetic of line geometry: grid line heights, the slant of rotated
// lines, free line ranges beside floats, line-number selection, the right
// indent that fits a character grid, widow and orphan break hints, and the
// drawing of decoration lines. Units are 1/40 pt.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class iPathContentHandler;

// Grid multiples: the line takes max(ceil(R / X), n) pitches X =
// round(40 x value). Of the extra, half goes above (the hard extent opposite
// the stacking direction), the rest below as margin. A pitch of 0 or less
// leaves the line as it is.
struct GridLineHeight {
  Int32 height = 0;
  Int32 add_above = 0;
  Int32 add_below = 0;
};
GridLineHeight SnapLineToGrid(Int32 natural_height, double line_height_points, Int32 multiple) noexcept;

// The end indent that makes the usable width a whole number of pitches of
// round(40 x (grid spacing + font size)); unchanged when the pitch is 0 or
// less.
Int32 GridAdjustedEndIndent(Int32 extent, Int32 start_indent, Int32 end_indent, double grid_spacing_points,
                            double font_size_points) noexcept;

// A rotated line: the angle is brought into (-180, 180] and kept below
// 89.9 degrees in size, so the growth of the line stays finite.
struct RotatedLine {
  double radians = 0;
  Int32 growth = 0;   // round(w / cos a - w), saturated
  Int32 offset1 = 0;  // from the ascent
  Int32 offset2 = 0;  // from the descent
};
inline constexpr double kMaxLineAngleDegrees = 89.9;
RotatedLine LineRotation(double angle_degrees, Int32 width, Int32 ascent, Int32 descent) noexcept;

// A free interval of a line.
struct LineRange {
  Int32 start = 0;
  Int32 extent = 0;
  bool operator==(const LineRange& o) const noexcept { return start == o.start && extent == o.extent; }
};
// Intervals narrower than this are dropped.
inline constexpr Int32 kMinLineRange = 720;
// The free intervals of [line_start, line_start + line_extent) outside the
// blocked intervals (start, end) in any order; clipped to the line, the
// first-line offset `first_offset` taken from the first intervals when it
// is positive, narrow ones dropped. Empty `blocked` gives no ranges (the
// line is one full range).
std::vector<LineRange> FreeLineRanges(Int32 line_start, Int32 line_extent, Int32 first_offset,
                                      std::vector<std::pair<Int32, Int32>> blocked);

// Whether the ranges a line was laid out in (`in_use`, empty for a full
// line) still hold at its final height, where floats cut the line into
// `again` (`touched` when any float reaches the taller band): nothing
// reaches it, the same ranges come out, or one range over the whole line
// `full` where the line had none.
bool RangesStillMatch(const std::vector<LineRange>& in_use, const std::vector<LineRange>& again, bool touched,
                      const LineRange& full) noexcept;

// Whether line `n` (1-based count of numbered lines) shows its number for
// start index `start` and step `count_by` (a step of 0 or less counts as 1).
bool ShowsLineNumber(Int32 n, Int32 start, Int32 count_by) noexcept;
// The line-number text: the first "{{#}}" of the format replaced by n.
std::string LineNumberText(const std::string& format, Int64 n);

// The page-break hints after a committed line: K keep lines together, N
// keep with next, O orphan limit, W widow limit, n the lines committed in
// the pass (this one included), last: the paragraph ends with this line.
std::vector<std::string> ParagraphBreakHints(bool keep_together, bool keep_with_next, Int32 orphan_limit,
                                             Int32 widow_limit, Int32 n, bool last);

// The justification extras of a line: `extra` spread over `gaps` gaps, the
// first gaps taking the remainder, one value per gap (empty without gaps or
// with no extra).
std::vector<Int32> JustificationExtras(Int32 extra, Int32 gaps);

// A stretch of a line that carries a decoration (underline, strikethrough),
// and the style key that decides whether neighbours draw as one line.
struct DecorationRange {
  Int32 start = 0;
  Int32 length = 0;
  Int32 style = 0;          // equal values: the same decoration
  Int32 border_width = 0;   // the text border of its style (0: none)
  Int64 End() const noexcept { return static_cast<Int64>(start) + length; }
};
// The stretches to draw: neighbours of one style that touch become one;
// a stretch no longer than twice its border width is not drawn.
// LayoutAssertException "range.m_start_offset <= temp.End()" for ranges out
// of order.
std::vector<DecorationRange> MergeDecorationRanges(const std::vector<DecorationRange>& ranges);

// What justification knows of the spaces of a range: its pieces, the gaps
// between them (a space span counts each of its spaces; a word with its
// space and a CJK punctuation mark leave one gap pending), and the widths
// of trailing spaces. Gaps after the last piece stay pending and count for
// nothing. Span kinds are those of line breaking.
struct SpaceStatistics {
  Int32 pieces = 0;
  Int32 gaps = 0;
  Int32 gaps_after_first = 0;
  Int32 pending_gaps = 0;
  bool piece_seen = false;
  Int32 pending_trailing = 0;
  Int64 total_trailing = 0;
  // A placed span of `kind` holding `spaces` space characters, of which the
  // trailing ones are `trailing_width` wide. Answers the gaps it completed
  // (those pending before a piece that is not a space).
  Int32 AddPieceStatistics(UInt32 kind, Int32 spaces, Int32 trailing_width) noexcept;
};

// One decoration line of a range along `fd` (unit vector fx, fy) at
// position p along `sd` (sx, sy): single, double (two strokes a + b apart)
// or split.
struct DecorationStroke {
  Int32 fx = 1, fy = 0, sx = 0, sy = 1;
  Int32 start = 0, length = 0;
  Int32 width = 0, gap = 0, position = 0;
  Int32 kind = 0;
  bool double_line = false;
  bool split = false;
  Int32 split_unit = 0;
};
void DrawDecorationLine(iPathContentHandler& handler, const DecorationStroke& stroke,
                        void (*set_stroke)(iPathContentHandler&, Int32 width, Int32 kind) = nullptr);

}  // namespace Layout
}  // namespace zel
