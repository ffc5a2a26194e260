// The background of a flow box as content-handler calls: no stroke, the
// fill colour (and gradient), the box outline (rounded when the box has a
// corner ratio), then the background image stretched to the box or tiled.
// A tiled image, and any image of a rounded box, is drawn inside a clip
// named "bg_pattern_clip" whose path is the box outline. The current point
// is the same before and after.
#pragma once

#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {

class PaddingX4;
class iBasicContentBuffer;
class iPathContentHandler;
struct ImageRecord;

struct BoxBackground {
  UInt32 color = 0;
  const Gradient* gradient = nullptr;  // none, or not owned
  const ImageRecord* image = nullptr;  // none, or not owned
  double corner_ratio = 0;             // corner radius over the shorter side
};

// The closed outline of the box, relative to the current point, which it
// restores: a rectangle, or with a corner ratio a rounded rectangle whose
// radius is the ratio times the shorter side (a ratio that is not a number
// or not above 0 gives the rectangle, one above 1/2 is taken as 1/2).
void EmitBoxOutline(const PaddingX4& box, double corner_ratio, iPathContentHandler& out);

// `box` holds the distances from the current point to the four sides.
// An image of zero or negative size is drawn once, stretched, never tiled.
void DrawBoxBackground(const PaddingX4& box, const BoxBackground& background, iContentHandler& handler);
// The same into a recording, which keeps the pattern clip for its replay.
void DrawBoxBackground(const PaddingX4& box, const BoxBackground& background, iBasicContentBuffer& recording);

}  // namespace Layout
}  // namespace zel
