#include "Layout/FlowOutput/BoxBackground.h"

#include <cstdlib>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

namespace {

// Both handler kinds have the drawing and the two clip operations.
template <class Handler>
void DrawInto(const PaddingX4& box, const BoxBackground& bg, Handler& handler) {
  const Int64 w64 = std::llabs(Int64{box.left} + box.right);
  const Int64 h64 = std::llabs(Int64{box.up} + box.down);
  const Int32 w = static_cast<Int32>(std::min<Int64>(w64, INT32_MAX));
  const Int32 h = static_cast<Int32>(std::min<Int64>(h64, INT32_MAX));
  handler.SetStrokeColor(0);
  handler.SetFillColor(bg.color);
  if (bg.gradient != nullptr) handler.SetFillGradient(*bg.gradient);
  handler.Rect(-box.left, -box.up, w, h);
  if (bg.image == nullptr) return;
  ImageRecord copy = *bg.image;
  const bool tiled = copy.TilesX() >= 2 && copy.width > 0 && copy.height > 0;
  if (!tiled) {
    handler.MoveRelative(-box.left, -box.up);
    copy.width = w;
    copy.height = h;
    copy.tiles_x = copy.tiles_y = 1;
    handler.OnImage(copy);
    handler.MoveRelative(box.left, box.up);
    return;
  }
  copy.tiles_x = static_cast<Int32>(std::min<Int64>(w64 / copy.width + 1, INT32_MAX));
  copy.tiles_y = static_cast<Int32>(std::min<Int64>(h64 / copy.height + 1, INT32_MAX));
  static constexpr char kClip[] = "bg_pattern_clip";
  ContentBufferSink path;
  path.Rect(-box.left, -box.up, w, h);
  handler.PushNamedClip(TextView(kClip, 15), path.View());
  handler.MoveRelative(-box.left, -box.up);
  handler.OnImage(copy);
  handler.MoveRelative(box.left, box.up);
  handler.PopClip(TextView(kClip, 15));
}

}  // namespace

void DrawBoxBackground(const PaddingX4& box, const BoxBackground& bg, iContentHandler& handler) {
  DrawInto(box, bg, handler);
}

void DrawBoxBackground(const PaddingX4& box, const BoxBackground& bg, iBasicContentBuffer& recording) {
  DrawInto(box, bg, recording);
}

}  // namespace Layout
}  // namespace zel
