/*
 * Both functions end in ColorToCSSText, which converts the colour to RGB and prints three whole
 * numbers; the device form just picks the space first.
 */
#include "PDF/Color/ColorCSSText.h"

#include <cmath>
#include <cstdio>

#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

std::string DeviceColorToCSSText(const ColorPt& color, Int32 num_comps) {
  if (num_comps == 1) return ColorToCSSText(ColorSpace::CreateDeviceGray(), color);
  if (num_comps == 4) return ColorToCSSText(ColorSpace::CreateDeviceCMYK(), color);
  return ColorToCSSText(ColorSpace::CreateDeviceRGB(), color);
}

std::string ColorToCSSText(const ColorSpace& space, const ColorPt& color) {
  ColorPt rgb(0, 0, 0, 0);
  space.Convert2RGB(color, rgb);
  // Truncated toward zero; a value out of range stays out of range.
  const auto channel = [&](Int32 i) {
    // NaN and magnitudes of 1e15 or more print as 0, which keeps the cast defined and the text
    // within 96 characters. A component of 0.5 gives 127.
    const double v = std::trunc(rgb.Get(i) * 255.0);
    return static_cast<long long>(v > -1e15 && v < 1e15 ? v : 0);
  };
  char text[96];
  std::snprintf(text, sizeof text, "rgb(%lld,%lld,%lld)", channel(0), channel(1), channel(2));
  return text;
}

}  // namespace PDF
}  // namespace zel
