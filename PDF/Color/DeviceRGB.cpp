/*
 * Converts DeviceRGB colours and pixel buffers to gray, RGB and CMYK; only CMYK asks for an engine
 * transform, while gray is a weighted sum and RGB a plain copy.
 */
#include "PDF/Color/DeviceRGB.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"

namespace zel {
namespace PDF {
namespace Color {

void DeviceRGB::InitColor(ColorPt& color) const {
  color.Set(0, 0.0);
  color.Set(1, 0.0);
  color.Set(2, 0.0);
}

void DeviceRGB::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  // The weights add up to 1, so white stays 1.0, and pure red gives 0.299.
  out.Set(0, 0.299 * in.Get(0) + 0.587 * in.Get(1) + 0.114 * in.Get(2));
}

void DeviceRGB::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  out.Set(0, in.Get(0));
  out.Set(1, in.Get(1));
  out.Set(2, in.Get(2));
}

void DeviceRGB::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  // memmove allows the two buffers to overlap; the same buffer needs no copy.
  if (in != out) std::memmove(out, in, in_len);
}

void DeviceRGB::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = CMS::GetRGB2CMYKTransform()) {
    HandOverColor(out, t, in);
    return;
  }
  NaiveRGBToCMYK(in.Get(0), in.Get(1), in.Get(2), out);
}

void DeviceRGB::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  if (CMS::ColorTransform* t = CMS::GetRGB2CMYKTransform()) {
    t->TransformBuffer(in, in_len, out);
    return;
  }
  // Bytes after the last whole pixel are ignored: 10 bytes make 3 pixels and 12 output bytes.
  const UInt32 pixels = in_len / 3;
  ColorPt cmyk;
  for (UInt32 p = 0; p < pixels; ++p, in += 3, out += 4) {
    NaiveRGBToCMYK(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, cmyk);
    for (int k = 0; k < 4; ++k) out[k] = ToByte(cmyk.Get(k));
  }
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
