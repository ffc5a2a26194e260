/*
 * Converts gray to RGB by lookup: input byte g selects the three table bytes starting at 3 * g, so
 * 255 reads 765 to 767.
 */
#include "CMS/ByteTableTransform.h"

#include "Common/ColorPt.h"

namespace zel {
namespace CMS {

namespace {

const Byte kGrayToRGB[768] = {
#include "CMS/GrayToRGBTable.inc"
};

}  // namespace

const Byte* GrayToRGBTable() noexcept { return kGrayToRGB; }

void ByteTableTransform::TransformBuffer(const Byte* in, UInt32 count, Byte* out) const {
  for (UInt32 i = 0; i < count; ++i) {
    const Byte* rgb = m_table + 3 * in[i];
    out[3 * i] = rgb[0];
    out[3 * i + 1] = rgb[1];
    out[3 * i + 2] = rgb[2];
  }
}

void ByteTableTransform::TransformColor(const ColorPt& in, ColorPt& out) const {
  // Truncation makes 0.5 sample 127, which selects table bytes 381 to 383.
  const Byte* rgb = m_table + 3 * ComponentSample(in.Get(0));
  for (Int32 i = 0; i < 3; ++i) out.Set(i, rgb[i] / 255.0);
}

}  // namespace CMS
}  // namespace zel
