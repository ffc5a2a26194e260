/*
 * Turns image samples into RGB pixels by one of three paths chosen in Process. The palette path
 * fills as much of the window as it can, while the other two deliver at most one image row per
 * call. All three lower m_pixels_left by what they deliver and set m_finished when the samples run
 * out.
 */
#include "Filters/Image2RGB.h"

#include <cstring>

namespace zel {
namespace PDF {

Image2RGB::Image2RGB(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
                     Image2ColorSpace cs, const std::vector<double>& decode, Ptr source)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, std::move(cs),
                 decode, 3) {}

UInt64 Image2RGB::Process() {
  if (m_finished || !m_attached) return 0;
  if (m_palette) return ProcessPalette();
  if (m_per_pixel) return ProcessPerPixel();
  return ProcessRow();
}

UInt64 Image2RGB::ProcessPalette() {
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  const Byte* table = m_palette_table.data();
  UInt64 pixels = 0;
  while (end - out > 3 && pixels < m_pixels_left) {
    // 64 pixels at a time while the reader's window holds 64 samples.
    if (end - out > 191 + 3 && m_pixels_left - pixels >= 64) {
      // The block is only looked at here and is consumed once all 64 entries prove valid.
      // Otherwise the single-sample step below delivers the pixels before the bad one and stops
      // there.
      if (const Byte* block = m_reader.PeekBlock(64)) {
        bool all_valid = true;
        for (int i = 0; i < 64 && all_valid; ++i) all_valid = table[block[i] * 4 + 3] != 0;
        if (all_valid) {
          for (int i = 0; i < 64; ++i, out += 3) std::memcpy(out, table + block[i] * 4, 3);
          Byte skip[64];
          m_reader.ReadBlock(skip, 64);
          pixels += 64;
          continue;
        }
      }
    }
    const int s = NextSample();
    if (s < 0 || s > m_highest || table[s * 4 + 3] == 0) {
      m_finished = true;
      break;
    }
    std::memcpy(out, table + s * 4, 3);
    out += 3;
    ++pixels;
  }
  m_pixels_left -= pixels;
  return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 Image2RGB::ProcessPerPixel() {
  Byte* out = mp_buf_begin;
  int samples[32];
  ColorPt in, rgb;
  for (UInt32 x = 0; x < m_width && m_pixels_left > 0; ++x, --m_pixels_left) {
    // A failed read leaves the loop before the decrement, so the missing pixel is not counted.
    if (!ReadPixel(samples)) {
      m_finished = true;
      break;
    }
    Decode(samples, in);
    m_cs->Convert2RGB(in, rgb);
    *out++ = ToByte(rgb[0]);
    *out++ = ToByte(rgb[1]);
    *out++ = ToByte(rgb[2]);
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 Image2RGB::ProcessRow() {
  if (m_pixels_left == 0) {
    m_finished = true;
    return 0;
  }
  Byte* row = m_scratch.data();
  UInt32 got = 0;
  if (m_lookup) {
    for (UInt32 c = 0; got < m_row_size; ++got, c = (c + 1 == m_comps) ? 0 : c + 1) {
      const int s = NextSample();
      if (s < 0 || s > m_highest) break;
      row[got] = m_lookup_table[c * m_values + static_cast<UInt32>(s)];
    }
  } else {
    got = static_cast<UInt32>(m_reader.Read(row, m_row_size));
  }
  // Data that ends exactly between two rows stops here, so no extra row of zero samples is made
  // up.
  if (got == 0) {
    m_finished = true;
    return 0;
  }
  // With a row of 12 samples and 7 read, the last 5 become 0. They are filled in after the table
  // lookup, so they reach the converter as 0 whatever the decode array says.
  if (got < m_row_size) {
    // The data ended inside the row: it is delivered whole, the rest as
    // zero samples, and nothing follows.
    std::memset(row + got, 0, m_row_size - got);
    m_finished = true;
  }
  m_cs->Convert2RGB(row, m_row_size, mp_buf_begin);
  m_pixels_left -= m_width;  // whole rows: the budget is a multiple of the width
  return UInt64{m_width} * 3;
}

}  // namespace PDF
}  // namespace zel
