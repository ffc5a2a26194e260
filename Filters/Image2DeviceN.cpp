/*
 * Writes image samples as bytes in the space's own components, or in the base components for an
 * indexed image. The constructor settles the output width and the tables. Process then takes the
 * simplest path that fits: a straight read, a read mapped in place through the table, or a
 * pixel-by-pixel loop when there is a palette or alpha. Missing samples throw, while a sample out
 * of range sets m_finished and ends the output after the pixels before it.
 */
#include "Filters/Image2DeviceN.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

namespace {
constexpr UInt32 kMaxOutComponents = 32;

// The widest output pixel the filter may write, to size its buffer.
UInt32 WidestPixel(const Image2ColorSpace& cs, UInt32 components) {
  if (!cs) return 1;
  const UInt32 n = cs->GetPaletteHighVal() >= 0 ? cs->GetPaletteBaseComponentNum() : components;
  // The extra byte leaves room for alpha whether or not there is a mask, because the mask is
  // installed only after the base class has been constructed.
  return std::clamp<UInt32>(n, 1, kMaxOutComponents) + 1;
}
}  // namespace

// cs is copied to the base class, not moved, because WidestPixel reads it among the same arguments
// and their order of evaluation is not fixed.
Image2DeviceN::Image2DeviceN(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                             bool image_mask, Image2ColorSpace cs,
                             const std::vector<double>& decode, Ptr source, Image2Mask mask)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, cs, decode,
                 WidestPixel(cs, components)) {
  if (m_palette) {
    m_out_comps = m_cs->GetPaletteBaseComponentNum();
    ZEL_VERIFY(m_out_comps >= 1 && m_out_comps <= kMaxOutComponents,
               "The indexed colour space gives %u base components", m_out_comps);
    m_expansion.assign(std::size_t{256} * m_out_comps, 0);
    for (UInt32 v = 0; v < m_values; ++v)
      if (PaletteIndex(static_cast<int>(v)) >= 0)
        m_cs->GetPaletteBaseColor(static_cast<UInt32>(PaletteIndex(static_cast<int>(v))),
                                  &m_expansion[std::size_t{v} * m_out_comps]);
  } else {
    m_out_comps = m_comps;
    // 8-bit samples with the default decode are already the output bytes, so only other images
    // need the table.
    m_remap = m_bpc != 8 || !m_default_decode;
    if (m_remap) BuildLookupTable();
  }
  SetMask(std::move(mask));
}

UInt64 Image2DeviceN::Process() {
  if (m_finished || !m_attached) return 0;
  return ProcessHelper();
}

UInt64 Image2DeviceN::ProcessHelper() {
  if (m_pixels_left == 0) {
    m_finished = true;
    return 0;
  }
  const UInt32 pixel_bytes = GetPixelBytes();
  // Counted in whole pixels, so a pixel is never split between two calls.
  const UInt64 room = std::min<UInt64>(m_buf_size / pixel_bytes, m_pixels_left);
  Byte* out = mp_buf_begin;

  if (!m_palette && !m_remap && !HasAlpha()) {
    // Samples are already output bytes.
    const std::size_t want = static_cast<std::size_t>(room * pixel_bytes);
    if (m_reader.Read(out, want) < want)
      throw Common::Exception("input != EOF", __LINE__, __FILE__, __func__,
                              "Unexpected end of stream");
    m_pixels_left -= room;
    return want;
  }

  if (!m_palette && !HasAlpha()) {
    // Samples mapped through the byte table, a block at a time: the
    // samples in place, then each through its component's table.
    const std::size_t want = static_cast<std::size_t>(room * pixel_bytes);
    if (m_reader.Read(out, want) < want)
      throw Common::Exception("input != EOF", __LINE__, __FILE__, __func__,
                              "Unexpected end of stream");
    std::size_t n = want;
    // A sample above the highest valid value ends the image before its pixel.
    for (std::size_t i = 0; i < want; ++i)
      if (out[i] > m_highest) {
        // Rounds down to a pixel start: with 3 components and a bad sample at i = 7, n becomes 6
        // and two pixels remain.
        n = i / pixel_bytes * pixel_bytes;
        m_finished = true;
        break;
      }
    const Byte* table = m_lookup_table.data();
    if (m_comps == 1) {
      for (std::size_t i = 0; i < n; ++i) out[i] = table[out[i]];
    } else {
      // The block starts on a pixel boundary, so i % m_comps is the component of the sample.
      for (std::size_t i = 0; i < n; ++i) out[i] = table[(i % m_comps) * m_values + out[i]];
    }
    m_pixels_left -= n / pixel_bytes;
    return n;
  }

  int samples[32];
  for (UInt64 p = 0; p < room; ++p) {
    for (UInt32 c = 0; c < m_comps; ++c) {
      const int input = NextSample();
      ZEL_VERIFY(input != EOF, "Unexpected end of stream");
      samples[c] = input;
    }
    if (std::any_of(samples, samples + m_comps, [this](int s) { return s > m_highest; }) ||
        (m_palette && PaletteIndex(samples[0]) < 0)) {
      m_finished = true;
      break;
    }
    // Asked separately because an alpha of 0 may also come from a mask image, and those pixels
    // keep their colour; only keyed ones are zeroed.
    const bool keyed = IsKeyed(samples);
    const Byte alpha = NextAlpha(samples);
    if (keyed) {
      std::memset(out, 0, m_out_comps);
    } else if (m_palette) {
      std::memcpy(out, &m_expansion[static_cast<std::size_t>(samples[0]) * m_out_comps],
                  m_out_comps);
    } else {
      for (UInt32 c = 0; c < m_comps; ++c)
        out[c] = m_remap ? m_lookup_table[c * m_values + static_cast<UInt32>(samples[c])]
                         : static_cast<Byte>(samples[c]);
    }
    out += m_out_comps;
    if (HasAlpha()) *out++ = alpha;
    --m_pixels_left;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace PDF
}  // namespace zel
