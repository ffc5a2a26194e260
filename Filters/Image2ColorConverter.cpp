/*
 * Supplies the default CMYK conversions for colour spaces that define only RGB ones: each form
 * asks the space for RGB, inverts it and moves the part common to all three inks into black.
 */
#include "Filters/Image2ColorConverter.h"

#include <algorithm>
#include <vector>

namespace zel {
namespace PDF {

namespace {
// RGB bytes to CMYK bytes: the grey part of the colour goes to black.
void RGBBytesToCMYK(const Byte* rgb, Byte* cmyk) {
  const Byte c = static_cast<Byte>(255 - rgb[0]);
  const Byte m = static_cast<Byte>(255 - rgb[1]);
  const Byte y = static_cast<Byte>(255 - rgb[2]);
  // Taking out the smallest ink leaves at least one of the three at 0: RGB 200, 100, 50 inverts to
  // 55, 155, 205 and gives CMYK 0, 100, 150, 55.
  const Byte k = std::min({c, m, y});
  cmyk[0] = static_cast<Byte>(c - k);
  cmyk[1] = static_cast<Byte>(m - k);
  cmyk[2] = static_cast<Byte>(y - k);
  cmyk[3] = k;
}
}  // namespace

void iImage2ColorConverter::GetPaletteCMYK(UInt32 index, Byte* cmyk) const {
  Byte rgb[3] = {};
  GetPaletteRGB(index, rgb);
  RGBBytesToCMYK(rgb, cmyk);
}

void iImage2ColorConverter::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  ColorPt rgb;
  Convert2RGB(in, rgb);
  const double c = 1 - std::clamp(rgb[0], 0.0, 1.0);
  const double m = 1 - std::clamp(rgb[1], 0.0, 1.0);
  const double y = 1 - std::clamp(rgb[2], 0.0, 1.0);
  const double k = std::min({c, m, y});
  out.Set(c - k, m - k, y - k, k);
}

void iImage2ColorConverter::Convert2CMYK(const Byte* in, UInt32 n, Byte* out) const {
  // At least 1, so the division below also works for a count of 0; bytes after the last whole
  // pixel are ignored.
  const UInt32 comps = std::max<UInt32>(GetComponentNum(), 1);
  const UInt32 pixels = n / comps;
  std::vector<Byte> rgb(std::size_t{pixels} * 3);
  Convert2RGB(in, pixels * comps, rgb.data());
  for (UInt32 i = 0; i < pixels; ++i)
    RGBBytesToCMYK(&rgb[std::size_t{i} * 3], out + std::size_t{i} * 4);
}

}  // namespace PDF
}  // namespace zel
