/*
 * Writes CMYK pixels with an alpha byte, one pixel per loop turn, until the window has under five
 * bytes left or the data ends. Each turn reads a pixel's samples, takes its alpha, then gets the
 * colour from the palette, the decoded values or the sample bytes.
 */
#include "Filters/Image2CMYKA.h"

#include <cstring>

namespace zel {
namespace PDF {

Image2CMYKA::Image2CMYKA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                         bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
                         Ptr source, Image2Mask mask, bool clear_transparent)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, std::move(cs),
                 decode, 5),
      m_clear_transparent(clear_transparent) {
  if (m_palette) m_cmyk_palette = MakeCMYKPalette();
  SetMask(std::move(mask));
}

UInt64 Image2CMYKA::Process() {
  if (m_finished || !m_attached) return 0;
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  int samples[32];
  Byte pixel[32];
  ColorPt in, cmyk;
  while (end - out >= 5) {
    // The count is tested first, so no samples are read for a pixel past the last one.
    if (m_pixels_left == 0 || !ReadPixel(samples) || (m_palette && PaletteIndex(samples[0]) < 0)) {
      m_finished = true;
      break;
    }
    --m_pixels_left;
    // Taken before the colour is chosen, and for cleared pixels too, because a mask image has to
    // move on by one pixel here to stay in step with the image.
    const Byte alpha = NextAlpha(samples);
    if (alpha == 0 && m_clear_transparent) {
      std::memset(out, 0, 4);
    } else if (m_palette) {
      std::memcpy(out, &m_cmyk_palette[static_cast<UInt32>(samples[0]) * 4], 4);
    } else if (m_per_pixel) {
      Decode(samples, in);
      m_cs->Convert2CMYK(in, cmyk);
      for (int c = 0; c < 4; ++c) out[c] = ToByte(cmyk[c]);
    } else {
      for (UInt32 c = 0; c < m_comps; ++c)
        pixel[c] = m_lookup ? m_lookup_table[c * m_values + static_cast<UInt32>(samples[c])]
                            : static_cast<Byte>(samples[c]);
      m_cs->Convert2CMYK(pixel, m_comps, out);
    }
    out[4] = alpha;
    out += 5;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace PDF
}  // namespace zel
