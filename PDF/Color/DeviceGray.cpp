/*
 * Converts DeviceGray values and byte rows to gray, RGB and CMYK, asking for the gray-to-RGB
 * transform on each RGB call, while CMYK is computed here without the engine.
 */
#include "PDF/Color/DeviceGray.h"

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"

namespace zel {
namespace PDF {
namespace Color {

void DeviceGray::InitColor(ColorPt& color) const { color.Set(0, 0.0); }

void DeviceGray::Convert2Gray(const ColorPt& in, ColorPt& out) const { out.Set(0, in.Get(0)); }

void DeviceGray::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = CMS::GetGray2RGBTransform()) {
    HandOverColor(out, t, ColorPt(in.Get(0)));
    return;
  }
  const double g = in.Get(0);
  out.Set(0, g);
  out.Set(1, g);
  out.Set(2, g);
}

void DeviceGray::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  if (CMS::ColorTransform* t = CMS::GetGray2RGBTransform()) {
    t->TransformBuffer(in, in_len, out);
    return;
  }
  // Each input byte yields three output bytes, so `out` needs 3 * in_len bytes and can't share the
  // input buffer.
  for (UInt32 i = 0; i < in_len; ++i, out += 3) out[0] = out[1] = out[2] = in[i];
}

void DeviceGray::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  out.Set(0, 0.0);
  out.Set(1, 0.0);
  out.Set(2, 0.0);
  // Gray counts light and black counts ink, hence the inversion: gray 0.3 gives K 0.7.
  out.Set(3, 1.0 - in.Get(0));
}

void DeviceGray::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  for (UInt32 i = 0; i < in_len; ++i, out += 4) {
    out[0] = out[1] = out[2] = 0;
    out[3] = static_cast<Byte>(255 - in[i]);
  }
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
