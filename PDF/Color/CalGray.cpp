/*
 * Converts a gray value by raising it to the gamma and scaling the white point with it; the gray
 * and CMYK results are both derived from that RGB colour.
 */
#include "PDF/Color/CalGray.h"

#include <cmath>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

CalGray::CalGray(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  ReadWhitePoint(obj, m_white);
  ReadBlackPoint(obj, m_black);
  ReadGamma(obj, m_gamma);
}

void CalGray::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  const double p = std::pow(Clamp01(in.Get(0)), m_gamma);
  // Scaling the white point keeps the channels equal: with gamma 2, 0.5 becomes 0.25 and each
  // channel ends at about 0.5.
  m_white.XYZToRGB(m_white.x * p, m_white.y * p, m_white.z * p, out);
}

void CalGray::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  ColorPt rgb;
  Convert2RGB(in, rgb);
  // The weights add up to 1, so equal channels keep their value.
  out.Set(0, 0.299 * rgb.Get(0) + 0.587 * rgb.Get(1) + 0.114 * rgb.Get(2));
}

void CalGray::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  ColorPt rgb;
  Convert2RGB(in, rgb);
  // Without a colour management transform, the plain formula below is used.
  if (CMS::ColorTransform* t = CMS::GetRGB2CMYKTransform()) {
    HandOverColor(out, t, rgb);
    return;
  }
  NaiveRGBToCMYK(rgb.Get(0), rgb.Get(1), rgb.Get(2), out);
}

void CalGray::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertOneComponentBuffer(in, in_len, out, true);
}

void CalGray::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertOneComponentBuffer(in, in_len, out, false);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
