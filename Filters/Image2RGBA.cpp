/*
 * Fills the filter's output buffer with four-byte pixels and returns the number of bytes written;
 * 0 means the image is over. Process takes plain 8-bit images to ProcessRuns, which reads,
 * converts and packs up to 2048 pixels at once, and handles the others one pixel at a time. Both
 * paths draw on the same count of pixels left, the same finished flag and the same mask, so each
 * must advance the mask by exactly the pixels it writes. On x86, ProcessRuns lets SpreadRGB pack
 * the bulk of a run and finishes the tail with a plain loop.
 */
#include "Filters/Image2RGBA.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Common/Exception.h"

namespace zel {
namespace PDF {

namespace {

#if defined(__x86_64__) || defined(__i386__)
bool HasByteShuffle() noexcept {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Four pixels a step: 12 bytes of red, green, blue samples spread into 16
// bytes of four-byte pixels, red or blue first, the fourth byte 255 or the
// pixel's alpha (colour zero where the alpha is 0 and `clear` asks for it).
// Reads 16 bytes of samples a step, so stops 6 pixels before the end.
// Returns the pixels done.
[[gnu::target("ssse3")]] size_t SpreadRGB(const Byte* rgb, const Byte* alpha, bool clear, bool blue_first,
                                          size_t pixels, Byte* out) noexcept {
  // An index of -1 makes the shuffle write a zero byte, which leaves every fourth byte free for
  // the OR with 255 or the alpha.
  const __m128i order = blue_first ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                   : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Moves alpha byte k to the top byte of pixel k: alphas 10, 20 become the words 0x0A000000,
  // 0x14000000. The other bytes are zero, so comparing a whole word with zero tests the alpha
  // alone.
  const __m128i spread = _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  // A load of 16 bytes touches a sixth pixel although only four are used. With 10 pixels the steps
  // start at 0 and 4, 8 is returned, and the caller does the last two.
  for (; i + 6 <= pixels; i += 4) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + i * 3)), order);
    __m128i px;
    if (alpha == nullptr) {
      px = _mm_or_si128(v, opaque);
    } else {
      Int32 a4;
      // Copies exactly four alphas, with no alignment needed and no read past the run.
      std::memcpy(&a4, alpha + i, 4);
      const __m128i a = _mm_shuffle_epi8(_mm_cvtsi32_si128(a4), spread);
      px = _mm_or_si128(v, a);
      // A pixel whose alpha byte is 0 is the zero word.
      if (clear) px = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), px);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), px);
  }
  return i;
}
#endif

}  // namespace

Image2RGBA::Image2RGBA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                       bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
                       Ptr source, const std::vector<Int32>& color_key, bool clear_transparent,
                       bool blue_first)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, std::move(cs),
                 decode, 4),
      m_clear_transparent(clear_transparent),
      m_blue_first(blue_first) {
  if (!color_key.empty()) {
    // The key needs a minimum and a maximum per component, so 6 values for three components; a
    // longer array is accepted.
    ZEL_VERIFY(color_key.size() >= 2 * size_t{m_comps}, "Bad colour-key mask");
    SetKeyRanges(color_key);
  }
}

Image2RGBA::Image2RGBA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                       bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
                       Ptr source, Image2Mask mask, bool clear_transparent, bool blue_first)
    : Image2Base(std::move(source), width, height, bpc, components, image_mask, std::move(cs),
                 decode, 4),
      m_clear_transparent(clear_transparent),
      m_blue_first(blue_first) {
  SetMask(std::move(mask));
}

// Relies on the conditions tested in Process: one byte per sample, at least one component and a
// colour space that is set.
UInt64 Image2RGBA::ProcessRuns() {
  constexpr UInt64 kRun = 2048;
  Byte* out = mp_buf_begin;
  UInt64 room = static_cast<UInt64>(mp_buf_end - mp_buf_begin) / 4;
  while (room > 0 && m_pixels_left > 0) {
    // The smallest of buffer room, pixels left and 2048 bounds the scratch vectors, and keeps the
    // unsigned subtractions at the end of the loop from wrapping.
    const UInt64 want = std::min({room, m_pixels_left, kRun});
    m_run_in.resize(static_cast<size_t>(want) * m_comps);
    m_run_rgb.resize(static_cast<size_t>(want) * 3);
    const size_t got = m_reader.Read(m_run_in.data(), m_run_in.size());
    // The division drops a pixel cut off by the end of the data: 8 bytes of three components give
    // 2 pixels.
    const UInt64 pixels = got / m_comps;
    if (pixels > 0) m_cs->Convert2RGB(m_run_in.data(), static_cast<UInt32>(pixels * m_comps), m_run_rgb.data());
    // The mask advances once per pixel delivered, as it does a pixel at a
    // time.
    const Byte* alpha = nullptr;
    if (m_alpha) {
      m_run_alpha.resize(static_cast<size_t>(want));
      m_alpha->NextRun(m_run_alpha.data(), pixels);
      alpha = m_run_alpha.data();
    }
    const Byte* rgb = m_run_rgb.data();
    // Source offsets of the first and third output bytes: 0 and 2, or 2 and 0 with blue first.
    const size_t r = m_blue_first ? 2 : 0, b = 2 - r;
    UInt64 i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasByteShuffle()) {
      // The loops below carry on from i. The colour and output pointers are moved on to match,
      // while alpha stays at the start of the run because it is indexed by i.
      i = SpreadRGB(rgb, alpha, m_clear_transparent, m_blue_first, static_cast<size_t>(pixels), out);
      rgb += i * 3;
      out += i * 4;
    }
#endif
    if (alpha == nullptr) {
      for (; i < pixels; ++i, rgb += 3, out += 4) {
        out[0] = rgb[r];
        out[1] = rgb[1];
        out[2] = rgb[b];
        out[3] = 255;
      }
    } else {
      for (; i < pixels; ++i, rgb += 3, out += 4) {
        const Byte a = alpha[i];
        const bool clear = a == 0 && m_clear_transparent;
        out[0] = clear ? 0 : rgb[r];
        out[1] = clear ? 0 : rgb[1];
        out[2] = clear ? 0 : rgb[b];
        out[3] = a;
      }
    }
    m_pixels_left -= pixels;
    room -= pixels;
    // The data ended, maybe within a pixel: as the sample reader would.
    if (pixels < want) {
      m_finished = true;
      break;
    }
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

UInt64 Image2RGBA::Process() {
  if (m_finished || !m_attached) return 0;
  // A colour key needs each pixel's samples; a mask image only advances
  // with the pixels.
  if (m_bpc == 8 && !m_image_mask && !m_palette && !m_per_pixel && !m_lookup && m_mask_kind == 0 && m_highest == 255 &&
      m_comps > 0 && m_cs && m_cs->ConvertsRows())
    return ProcessRuns();
  Byte* out = mp_buf_begin;
  Byte* const end = mp_buf_end;
  int samples[32];
  ColorPt in, rgb;
  Byte lut_pixel[32];
  // Only whole pixels are written, so the returned size is a multiple of four.
  while (end - out >= 4) {
    // The count is tested first, so no samples are read past the last pixel. A palette entry whose
    // fourth byte is 0 ends the image just as missing data does, and that pixel is not written.
    if (m_pixels_left == 0 || !ReadPixel(samples) ||
        (m_palette && m_palette_table[samples[0] * 4 + 3] == 0)) {
      m_finished = true;
      break;
    }
    --m_pixels_left;
    // Called for every pixel before the colour is chosen, so a mask stays in step even where the
    // colour is then cleared.
    const Byte alpha = NextAlpha(samples);
    Byte px[3];
    if (alpha == 0 && m_clear_transparent) {
      px[0] = px[1] = px[2] = 0;
    } else if (m_palette) {
      std::memcpy(px, &m_palette_table[samples[0] * 4], 3);
    } else if (m_per_pixel) {
      Decode(samples, in);
      m_cs->Convert2RGB(in, rgb);
      px[0] = ToByte(rgb[0]);
      px[1] = ToByte(rgb[1]);
      px[2] = ToByte(rgb[2]);
    } else {
      // The lookup table holds m_values entries per component, one component after another: with
      // 16 values, sample 5 of component 2 is entry 37.
      for (UInt32 c = 0; c < m_comps; ++c)
        lut_pixel[c] = m_lookup ? m_lookup_table[c * m_values + static_cast<UInt32>(samples[c])]
                                : static_cast<Byte>(samples[c]);
      m_cs->Convert2RGB(lut_pixel, m_comps, px);
    }
    // Every branch above leaves red first, so one swap here serves them all.
    if (m_blue_first) std::swap(px[0], px[2]);
    out[0] = px[0];
    out[1] = px[1];
    out[2] = px[2];
    out[3] = alpha;
    out += 4;
  }
  return static_cast<UInt64>(out - mp_buf_begin);
}

}  // namespace PDF
}  // namespace zel
