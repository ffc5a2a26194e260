/*
 * Turns the text style of one span into strokes and a filled or bordered box on two content
 * handlers. DrawRunDecorations derives the underline from the font size and draws it, then the
 * strike, then builds one box that serves both background and border. The dash pattern stays on
 * the closing handler between steps, so the underline has to come before the strike that shares
 * it. Lengths are points times 40, rounded to integers.
 */
#include "Layout/FlowOutput/RunDecorations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/StartupTables.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/TextStyleBase.h"
#include "Layout/FlowDocument/impl/LineGeometry.h"

namespace zel {
namespace Layout {
namespace {

// Nearest integer, halves to even, kept inside 32 bits.
Int32 Rnd(double v) noexcept {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(v);
  // Both limits are tested before the cast, because converting a double outside the Int32 range is
  // undefined behaviour.
  if (r >= 2147483647.0) return std::numeric_limits<Int32>::max();
  if (r <= -2147483648.0) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(r);
}

void DrawLine(iContentHandler& h, Int32 fd, Int32 sd, Int32 start, Int32 length, Int32 offset, Int32 width,
              UInt32 colour, Int32 unit, bool double_line, bool wavy, Int32 gap) {
  DecorationStroke d;
  const DirectionStep along = DirectionVector(static_cast<UInt8>(fd)), across = DirectionVector(static_cast<UInt8>(sd));
  d.fx = along.dx, d.fy = along.dy;
  d.sx = across.dx, d.sy = across.dy;
  d.start = start;
  d.length = length;
  d.position = offset;
  d.width = width;
  // The names cross here: the stroke's gap takes the sixteenth of the font size, while its
  // split_unit takes the gap of the underline metrics.
  d.gap = unit;
  d.double_line = double_line;
  d.split = wavy;
  d.split_unit = gap;
  h.SetStrokeColor(colour);
  h.SetLineWidth(width);
  DrawDecorationLine(h, d);
}

}  // namespace

UnderlineGeometry UnderlineFor(Int32 kind, double font_size, double position) noexcept {
  UnderlineGeometry g;
  const Int32 s40 = Rnd(40 * font_size);
  const UnderlineLine line = UnderlineMetricsAtUnits(kind, s40);
  g.spacing_unit = s40 / 16;
  g.width = line.thickness;
  g.gap = line.gap;
  g.dash_style = line.line_style;
  g.wavy = line.wavy;
  g.double_line = UnderlineHasSecondLine(kind);
  const bool third = kind == 4 || kind == 16;
  // Kinds 4 and 16 lie a third of the font size from the line's origin, the others a fifth, and a
  // positive position pulls the line back. At 12 points with position 1 this gives 160 - 40 = 120,
  // or 96 - 40 = 56.
  g.offset = Rnd(40 * font_size / (third ? 3 : 5)) - Rnd(40 * position);
  return g;
}

std::vector<Int32> DecorationDashes(Int32 q, Int32 g) {
  // The border line styles' dash table, over the gap unit.
  Int32 dashes[6];
  // The count returned bounds the copy below, so it must not exceed the six entries of the array.
  const UInt32 n = BorderDashArray(q, g, 0, dashes);
  return std::vector<Int32>(dashes, dashes + n);
}

void DrawRunDecorations(Int32 fd, Int32 sd, const Int32 (&extent)[4], Int32 x, Int32 y, Int32 start, Int32 length,
                        const RunDecorationStyle& style, iContentHandler& closing, iContentHandler& opening) {
  fd &= 3, sd &= 3;
  if (style.underline_kind != 0) {
    const UnderlineGeometry g = UnderlineFor(style.underline_kind, style.font_size, style.underline_position);
    const UInt32 colour = style.underline_color != 0 ? style.underline_color : style.text_color;
    // DashPattern holds a bare pointer into this vector, which therefore stays alive until the
    // stroke is drawn.
    const std::vector<Int32> dashes = DecorationDashes(g.dash_style, g.gap);
    closing.SetDashPattern(DashPattern{dashes.empty() ? nullptr : dashes.data(), static_cast<UInt32>(dashes.size())});
    DrawLine(closing, fd, sd, start, length, g.offset, g.width, colour, g.spacing_unit, g.double_line, g.wavy, g.gap);
  }
  if (style.strike || style.double_strike) {
    // With an underline in this span the strike takes its pattern; alone it
    // is solid, not whatever an earlier span or border left on the handler.
    if (style.underline_kind == 0) closing.SetDashPattern(DashPattern{});
    const Int32 u = Rnd(40 * style.font_size) / 16;
    // The negative offset puts the strike on the other side of the origin from an unshifted
    // underline: at 12 points it lies at -96 with width 30.
    DrawLine(closing, fd, sd, start, length, -Rnd(40 * style.font_size / 5), u, style.text_color, u,
             style.double_strike, false, 0);
  }
  // The inline box: across the line its extent, along it the span.
  PaddingX4 box;
  // Adding 2 modulo 4 gives the opposite direction: 0 and 2 swap, as do 1 and 3.
  const Int32 back = (fd + 2) & 3, across_back = (sd + 2) & 3;
  box.Side(sd) = extent[sd];
  box.Side(across_back) = extent[across_back];
  box.Side(fd) = length;
  box.Side(back) = 0;
  const DirectionStep along = DirectionVector(static_cast<UInt8>(fd));
  // Box sides are distances outward from the origin, so a shift shrinks one side and grows its
  // opposite. With fd 2 (right), x 100, start 40 and length 200, left goes from 0 to -140 and
  // right from 200 to 340.
  const Int64 mx = Int64{x} + Int64{along.dx} * start, my = Int64{y} + Int64{along.dy} * start;
  auto sat = [](Int64 v) {
    return static_cast<Int32>(std::clamp<Int64>(v, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()));
  };
  box.left = sat(Int64{box.left} - mx);
  box.right = sat(Int64{box.right} + mx);
  box.up = sat(Int64{box.up} - my);
  box.down = sat(Int64{box.down} + my);
  // The text background as a text style draws it, all of it under the text.
  if (style.background != 0) DrawTextBackground(style.background, box, opening, opening);
  if (style.text_border != nullptr && style.text_border->GetThickness() > 0) {
    SimpleBoxBorder border;
    for (UInt8 side = 0; side < 4; ++side) border.CopySideFrom(side, *style.text_border);
    border.Draw(box, closing);
  }
}

}  // namespace Layout
}  // namespace zel
