// The text style of a rich-text style attribute: the CSS declarations of
// one attribute value, read into the caller's font family, font size,
// colour with its colour space, and line height. A declaration that is
// absent leaves its field as it was, so the caller's defaults survive.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace PDF {

class ColorSpace;

// Reads the declarations from `start` (just behind the attribute's
// opening quote) up to the next double quote, or to the end of `text`:
// "font-size" becomes the number before "pt" (0 for "pt" alone, -1 for
// any other unit or none); "font-family" the whole value; "color", when
// it reads as a CSS colour, that colour in DeviceRGB; "line-height" the
// font size for "normal", else the number its value starts with. Throws
// std::out_of_range ("basic_string::substr") for a start past the end,
// changing nothing, and std::invalid_argument or std::out_of_range
// ("stod") for a line height that is no number, after the other fields
// were set.
void ParseAnnotStyleText(const std::string& text, UInt32 start, std::string& font_family, double& font_size,
                         ColorPt& colour, ColorSpace& colour_space, double& line_height);

}  // namespace PDF
}  // namespace zel
