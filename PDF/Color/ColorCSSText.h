// A colour as CSS text "rgb(r,g,b)", for the default styles generated for
// free-text annotations. Components are converted to RGB, scaled by 255 and
// truncated; they are not clamped.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace PDF {

class ColorSpace;

// The colour in DeviceGray (1 component), DeviceCMYK (4) or DeviceRGB
// (any other count).
std::string DeviceColorToCSSText(const ColorPt& color, Int32 num_comps);

// The colour in `space`.
std::string ColorToCSSText(const ColorSpace& space, const ColorPt& color);

}  // namespace PDF
}  // namespace zel
