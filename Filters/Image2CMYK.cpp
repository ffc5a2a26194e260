/*
 * Turns image samples into CMYK pixels, each call filling the output window at most once and
 * returning the bytes written. Process picks one of three paths from flags set up at construction:
 * copying palette entries, converting decoded pixels singly, or converting a block of samples in
 * one call. The paths share m_pixels_left, which stops output at the image's size, and m_finished,
 * after which each call returns 0.
 */
#include "Filters/Image2CMYK.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace PDF {

Image2CMYK::Image2CMYK(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                       bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
                       Ptr source)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, std::move(cs),
                 decode, 4) {
  if (m_palette) m_cmyk_palette = MakeCMYKPalette();
  // The row path reads as many whole pixels as the buffer takes, into a
  // scratch area no larger than the buffer.
  m_chunk_pixels = static_cast<UInt32>(m_buf_size / std::max<UInt32>(m_comps, 4));
  if (!m_palette && !m_per_pixel) m_scratch.resize(std::size_t{m_chunk_pixels} * m_comps);
}

UInt64 Image2CMYK::Process() {
  if (m_finished || !m_attached) return 0;
  if (m_pixels_left == 0) {
    m_finished = true;
    return 0;
  }
  if (m_palette) return ProcessPalette();
  if (m_per_pixel) return ProcessPerPixel();
  return ProcessRows();
}

UInt64 Image2CMYK::ProcessPalette() {
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  while (end - out >= 4 && m_pixels_left > 0) {
    const int s = NextSample();
    // A value past the palette has a zero-filled entry, which would come out as a pixel without
    // ink, so it ends the data instead.
    if (s < 0 || s > m_highest || PaletteIndex(s) < 0) {
      m_finished = true;
      break;
    }
    std::memcpy(out, &m_cmyk_palette[static_cast<UInt32>(s) * 4], 4);
    out += 4;
    --m_pixels_left;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 Image2CMYK::ProcessPerPixel() {
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  int samples[32];
  ColorPt in, cmyk;
  while (end - out >= 4 && m_pixels_left > 0) {
    if (!ReadPixel(samples)) {
      m_finished = true;
      break;
    }
    Decode(samples, in);
    m_cs->Convert2CMYK(in, cmyk);
    for (int c = 0; c < 4; ++c) *out++ = ToByte(cmyk[c]);
    --m_pixels_left;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 Image2CMYK::ProcessRows() {
  const UInt32 pixels = static_cast<UInt32>(std::min<UInt64>(m_chunk_pixels, m_pixels_left));
  const UInt32 want = pixels * m_comps;
  Byte* row = m_scratch.data();
  UInt32 got = 0;
  if (m_lookup) {
    // c follows the component of each sample, since the table holds m_values entries per
    // component: with 256 values, sample 10 of component 2 is at 522.
    for (UInt32 c = 0; got < want; ++got, c = (c + 1 == m_comps) ? 0 : c + 1) {
      const int s = NextSample();
      if (s < 0 || s > m_highest) break;
      row[got] = m_lookup_table[c * m_values + static_cast<UInt32>(s)];
    }
  } else {
    got = static_cast<UInt32>(m_reader.Read(row, want));
  }
  // Only whole pixels are delivered; a cut ends the data.
  const UInt32 whole = got / m_comps;
  // With 4 components and 10 samples read, whole is 2: 8 samples are converted and the last 2
  // dropped.
  if (got < want) m_finished = true;
  if (whole == 0) return 0;
  m_cs->Convert2CMYK(row, whole * m_comps, mp_buf_begin);
  m_pixels_left -= whole;
  return UInt64{whole} * 4;
}

}  // namespace PDF
}  // namespace zel
