// The background of a flow box as content-handler calls: no stroke, the
// fill colour (and gradient), the box outline, then the background image
// stretched to the box or tiled inside a clip named "bg_pattern_clip".
// The current point is the same before and after.
#pragma once

#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {

class PaddingX4;
class iBasicContentBuffer;
struct ImageRecord;

struct BoxBackground {
  UInt32 color = 0;
  const Gradient* gradient = nullptr;  // none, or not owned
  const ImageRecord* image = nullptr;  // none, or not owned
};

// `box` holds the distances from the current point to the four sides.
// An image of zero or negative size is drawn once, stretched, never tiled.
void DrawBoxBackground(const PaddingX4& box, const BoxBackground& background, iContentHandler& handler);
// The same into a recording, which keeps the pattern clip for its replay.
void DrawBoxBackground(const PaddingX4& box, const BoxBackground& background, iBasicContentBuffer& recording);

}  // namespace Layout
}  // namespace zel
