/*
 * Turns a box's four distances and its background record into one sequence of handler calls. Both
 * public overloads run the same template, so direct drawing and recording get the same order:
 * colours, outline, clip, image, clip removal. For a rounded box one routine makes both the
 * painted outline and the clip path, so the two agree.
 */
#include "Layout/FlowOutput/BoxBackground.h"

#include <cmath>
#include <cstdlib>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

namespace {

// Both handler kinds have the drawing and the two clip operations.
template <class Handler>
void DrawInto(const PaddingX4& box, const BoxBackground& bg, Handler& handler) {
  // Summed in 64 bits because two Int32 distances can overflow; a negative sum counts by its size.
  const Int64 w64 = std::llabs(Int64{box.left} + box.right);
  const Int64 h64 = std::llabs(Int64{box.up} + box.down);
  const Int32 w = static_cast<Int32>(std::min<Int64>(w64, INT32_MAX));
  const Int32 h = static_cast<Int32>(std::min<Int64>(h64, INT32_MAX));
  handler.SetStrokeColor(0);
  handler.SetFillColor(bg.color);
  if (bg.gradient != nullptr) handler.SetFillGradient(*bg.gradient);
  EmitBoxOutline(box, bg.corner_ratio, handler);
  if (bg.image == nullptr) return;
  // The record is not owned and is const, so tile counts and size change only in a copy.
  ImageRecord copy = *bg.image;
  const bool tiled = copy.TilesX() >= 2 && copy.width > 0 && copy.height > 0;
  // A rounded box keeps its picture inside the rounded outline, drawn once
  // or tiled; a square one clips only its tiles, whose last row and column
  // run past the box.
  const bool rounded = bg.corner_ratio > 0;
  static constexpr char kClip[] = "bg_pattern_clip";
  const bool clipped = tiled || rounded;
  if (clipped) {
    ContentBufferSink path;
    if (rounded) EmitBoxOutline(box, bg.corner_ratio, path);
    else path.Rect(-box.left, -box.up, w, h);
    // Pushed before the move below, because the path's offsets count from the original current
    // point.
    handler.PushNamedClip(TextView(kClip, 15), path.View());
  }
  if (tiled) {
    copy.content_flags |= ImageFlags::kTiles;
    // One tile more than fits whole: a width of 1000 with tiles of 300 gives 3 + 1 = 4, covering
    // 1200, and the clip cuts the excess.
    copy.tiles_x = static_cast<Int32>(std::min<Int64>(w64 / copy.width + 1, INT32_MAX));
    copy.tiles_y = static_cast<Int32>(std::min<Int64>(h64 / copy.height + 1, INT32_MAX));
  } else {
    copy.width = w;
    copy.height = h;
    copy.tiles_x = copy.tiles_y = 1;
  }
  handler.MoveRelative(-box.left, -box.up);
  handler.OnImage(copy);
  handler.MoveRelative(box.left, box.up);
  if (clipped) handler.PopClip(TextView(kClip, 15));
}

}  // namespace

void EmitBoxOutline(const PaddingX4& box, double ratio, iPathContentHandler& out) {
  const Int32 w = static_cast<Int32>(std::min<Int64>(std::llabs(Int64{box.left} + box.right), INT32_MAX));
  const Int32 h = static_cast<Int32>(std::min<Int64>(std::llabs(Int64{box.up} + box.down), INT32_MAX));
  // Negated comparison: a NaN ratio draws the plain rectangle.
  if (!(ratio > 0)) {
    out.Rect(-box.left, -box.up, w, h);
    return;
  }
  // The cap at one half keeps the straight edges from going negative: w 400, h 200 and ratio 0.75
  // give r = 100 and edges of 200 and 0.
  const Int32 r = static_cast<Int32>(std::min(ratio, 0.5) * std::min(w, h));
  auto arc = [&](Int32 dx, Int32 dy) { out.ArcRelative(ArcRecord{r, r, dx, dy, 0.0, 4}); };
  out.MoveRelative(-box.left, -box.up);
  out.MoveRelative(r, 0);
  out.LineRelative(w - 2 * r, 0);
  arc(r, r);
  out.LineRelative(0, h - 2 * r);
  arc(-r, r);
  out.LineRelative(2 * r - w, 0);
  arc(-r, -r);
  out.LineRelative(0, 2 * r - h);
  arc(r, -r);
  out.ClosePath();
  // The last arc ends where the first edge began, r right of the corner; these moves undo that and
  // the initial offset.
  out.MoveRelative(-r, 0);
  out.MoveRelative(box.left, box.up);
}

void DrawBoxBackground(const PaddingX4& box, const BoxBackground& bg, iContentHandler& handler) {
  DrawInto(box, bg, handler);
}

void DrawBoxBackground(const PaddingX4& box, const BoxBackground& bg, iBasicContentBuffer& recording) {
  DrawInto(box, bg, recording);
}

}  // namespace Layout
}  // namespace zel
