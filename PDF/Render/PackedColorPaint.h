// Paint of a graphics state from one packed colour (alpha in the top byte,
// then red, green, blue): fill, stroke, and the outline of written text.
// Black (red, green and blue 0) goes into DeviceGray; any other colour into
// the given space as red / 255, green / 255, blue / 255. The opacity is set
// only when it changes, so an unchanged alpha records no change.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

class Element;
class GState;

void SetFillPacked(GState& gs, UInt32 packed, const ColorSpace& cs);
void SetStrokePacked(GState& gs, UInt32 packed, const ColorSpace& cs);

// What text output keeps for outlined text.
struct TextOutlineState {
  ColorSpace cs;
  UInt32 packed = 0xFF000000u;
  double width = 0;
  bool allow_outline = true;
  Element* element = nullptr;  // receives the paint; none while nothing is written
};

// Stores colour and width; on the element's state: the stroke colour,
// line width, butt caps and miter joins, and render mode 2 (fill, then
// stroke) for a non-zero width when outlining is allowed, else 0.
void SetTextOutline(TextOutlineState& state, UInt32 packed, double width);

}  // namespace PDF
}  // namespace zel
