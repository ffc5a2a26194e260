/*
 * Checks an image's parameters and prepares the tables that turn its samples into colours. Samples
 * come from the attached filter, as one byte per component, through m_reader. ReadPixel gathers
 * the samples of one pixel, Decode maps them through the decode table, and NextAlpha joins the
 * colour key with the mask image. A mask belongs in place before the first pixel is read, because
 * the mask reader counts pixels from the image's first.
 */
#include "Filters/Image2Base.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Filters/ImageByteNormalizer.h"

namespace zel {
namespace PDF {

namespace {
constexpr UInt32 kMaxComponents = 32;
constexpr UInt64 kMinBuffer = 4096;

// Makes every depth arrive as one byte per sample, unscaled: a 4-bit sample stays 0 to 15, and a
// 16-bit one is cut to its high byte. 8-bit data needs no extra filter.
Filters::Filter::Ptr SampleSource(Filters::Filter::Ptr source, UInt32 width, UInt32 comps,
                                  UInt32 bpc) {
  if (bpc == 8 || !source) return source;
  return std::make_unique<ImageByteNormalizer>(std::move(source), width, comps, bpc, false);
}

// Room for one row in the wider of its input and output forms, but at least kMinBuffer. Width 2000
// with 1 component and 4 output bytes gives 8000; width 100 with 3 and 3 gives 4096.
UInt64 BufferFor(UInt32 width, UInt32 comps, UInt32 out_pixel_bytes) {
  const UInt64 row = UInt64{width} * std::max(comps, out_pixel_bytes);
  return std::max(kMinBuffer, row);
}
}  // namespace

Image2Base::Image2Base(Ptr source, UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
                       bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
                       UInt32 out_pixel_bytes)
    : BufFilter(nullptr, 0, true),
      m_width(width),
      m_height(height),
      m_bpc(bpc),
      m_comps(components),
      m_image_mask(image_mask),
      m_cs(std::move(cs)),
      m_pixels_left(UInt64{width} * height) {
  // The source is owned from the start, so that it dies with this filter
  // whatever check below fails.
  m_attached = std::move(source);
  // Comes before the palette and component queries below, which dereference m_cs.
  if (!m_cs)
    throw Common::Exception("m_cs.IsNotNull()", __LINE__, __FILE__, __func__, "Bad cs");
  ZEL_VERIFY(m_bpc == 1 || m_bpc == 2 || m_bpc == 4 || m_bpc == 8 || m_bpc == 16,
             "Bad bits per component: %u", m_bpc);
  ZEL_VERIFY(m_comps >= 1 && m_comps <= kMaxComponents, "Bad number of components: %u", m_comps);
  // The product is taken in 64 bits, so a huge width cannot wrap round and pass.
  ZEL_VERIFY(m_width >= 1 && UInt64{m_width} * std::max(m_comps, out_pixel_bytes) <= kMaxBufferBytes,
             "Image width is too large for this architecture");
  if (m_image_mask) ZEL_VERIFY(m_bpc == 1 && m_comps == 1, "Bad image mask");

  // A negative high value means there is no palette. With one, a pixel is a single index, however
  // many components the palette's colours have.
  const Int32 hival = m_cs->GetPaletteHighVal();
  m_palette = hival >= 0;
  ZEL_VERIFY(m_palette ? m_comps == 1 : m_comps == m_cs->GetComponentNum(),
             "The colour space has %u components, the image %u",
             m_palette ? 1u : m_cs->GetComponentNum(), m_comps);

  m_attached = SampleSource(std::move(m_attached), m_width, m_comps, m_bpc);
  // Attached only now, because m_attached may have become the normalizer wrapped round the source.
  m_reader.AttachFilter(m_attached.get());

  // 16-bit samples have 256 values here, as only their high byte arrives. m_highest is the limit
  // ReadPixel holds samples to.
  const UInt32 max_value = m_bpc == 16 ? 255u : (1u << m_bpc) - 1;
  m_values = max_value + 1;
  m_highest = static_cast<Int32>(max_value);
  m_row_size = m_width * m_comps;

  // Decode ranges: the given array when it is complete, else the default.
  const double original_max = m_bpc == 16 ? 65535.0 : static_cast<double>(max_value);
  for (UInt32 c = 0; c < m_comps; ++c) {
    // A palette's default range maps a sample to itself: with 4 bits, 3 * 15 / 15 = 3. At 16 bits
    // the default top is 65535, so high byte 1 decodes to 257.
    double lo = 0, hi = m_palette ? original_max : 1.0;
    if (decode.size() >= 2 * size_t{m_comps}) {
      // An array that merely spells out the defaults still counts as default, which spares 8-bit
      // data the lookup table.
      if (decode[2 * c] != lo || decode[2 * c + 1] != hi) m_default_decode = false;
      lo = decode[2 * c];
      hi = decode[2 * c + 1];
    }
    m_decode_min.push_back(lo);
    m_decode_range.push_back(hi - lo);
  }

  // Every sample value has an entry, so no sample indexes past a table;
  // with a palette every entry is valid.
  m_palette_index.assign(256, -1);
  if (m_palette) {
    m_palette_table.assign(size_t{m_values} * 4, 0);
    const std::vector<double>& decoded = DecodeTable();
    for (UInt32 v = 0; v < m_values; ++v) {
      // Indexes past either end of the palette take its nearest entry.
      const double idx = std::clamp(std::floor(decoded[v] + 0.5), 0.0, static_cast<double>(hival));
      m_palette_index[v] = static_cast<Int32>(idx);
      m_cs->GetPaletteRGB(static_cast<UInt32>(idx), &m_palette_table[v * 4]);
      m_palette_table[v * 4 + 3] = 1;
    }
  } else {
    m_per_pixel = !m_cs->ConvertsRows();
    // 8-bit samples with the default decode are already the bytes the table would give, so they
    // skip it.
    m_lookup = !m_per_pixel && (m_bpc != 8 || !m_default_decode);
    if (m_lookup) BuildLookupTable();
  }
  m_scratch.resize(m_row_size);

  // The base class started with no buffer, since the size can be worked out only after the width
  // has passed its check.
  const UInt64 buf = BufferFor(m_width, m_comps, out_pixel_bytes);
  m_out_buffer.resize(static_cast<std::size_t>(buf));
  SetBuffer(m_out_buffer.data(), buf, 0);
  ResetBuffer();
}

// Built on the first call and kept, although the method is const. It needs m_values and the decode
// ranges, so the constructor fills those first. The entry of component c and sample v is at c *
// m_values + v.
const std::vector<double>& Image2Base::DecodeTable() const {
  if (m_decode_table.empty()) {
    const UInt32 max_value = m_values - 1;
    m_decode_table.resize(size_t{m_comps} * m_values);
    for (UInt32 c = 0; c < m_comps; ++c)
      for (UInt32 v = 0; v < m_values; ++v)
        m_decode_table[c * m_values + v] = m_decode_min[c] + v * m_decode_range[c] / max_value;
  }
  return m_decode_table;
}

// Holds the decoded values as rounded bytes, laid out like the decode table. For 2-bit data with
// Decode [1 0], sample 1 decodes to 2/3 and becomes 170. Decode values outside 0 to 1 are held to
// 0 or 255.
void Image2Base::BuildLookupTable() {
  if (!m_lookup_table.empty()) return;
  const std::vector<double>& decoded = DecodeTable();
  m_lookup_table.resize(size_t{m_comps} * m_values);
  for (UInt32 i = 0; i < m_lookup_table.size(); ++i)
    m_lookup_table[i] = static_cast<Byte>(std::clamp(std::floor(decoded[i] * 255.0 + 0.5), 0.0, 255.0));
}

// Needs at least two numbers per component, a low and a high bound. At 16 bits the range 4660 to
// 4700 becomes 18 to 18, so every sample whose high byte is 18 matches.
void Image2Base::SetKeyRanges(const std::vector<Int32>& ranges) {
  m_key_ranges.assign(ranges.begin(), ranges.begin() + 2 * m_comps);
  if (m_bpc == 16) {
    // 16-bit samples arrive as their high byte: compare the ranges at that
    // precision too.
    for (Int32& r : m_key_ranges) r = r < 0 ? -1 : r >> 8;
  }
  m_mask_kind = 1;
}

// Four bytes for each sample value, not for each palette entry, so raw samples index it directly.
// Values without a palette index stay zero.
std::vector<Byte> Image2Base::MakeCMYKPalette() const {
  std::vector<Byte> cmyk(256 * 4, 0);
  for (UInt32 v = 0; v < m_values; ++v)
    if (PaletteIndex(static_cast<int>(v)) >= 0)
      m_cs->GetPaletteCMYK(static_cast<UInt32>(PaletteIndex(static_cast<int>(v))), &cmyk[v * 4]);
  return cmyk;
}

void Image2Base::SetMask(Image2Mask mask) {
  if (mask.GetKind() == Image2Mask::e_color_key) {
    const std::vector<double>& n = mask.GetNumbers();
    // A key with the wrong count of numbers is ignored, which also keeps SetKeyRanges from reading
    // past the end.
    if (n.size() != 2 * size_t{m_comps}) return;
    std::vector<Int32> ranges;
    for (double v : n) {
      // Truncated toward zero; NaN and huge values are held to the Int32 range.
      const double t = std::isnan(v) ? 0.0 : std::trunc(std::clamp(v, -2147483648.0, 2147483647.0));
      ranges.push_back(static_cast<Int32>(t));
    }
    SetKeyRanges(ranges);
  } else if (mask.IsImage()) {
    m_alpha = std::make_unique<Image2AlphaReader>(std::move(mask), m_width, m_height);
  }
}

// Compares raw samples, before any decoding, with both bounds included. A single component outside
// its range keeps the pixel visible.
bool Image2Base::IsKeyed(const int* samples) const {
  if (m_mask_kind != 1) return false;
  for (UInt32 c = 0; c < m_comps; ++c)
    if (samples[c] < m_key_ranges[2 * c] || samples[c] > m_key_ranges[2 * c + 1]) return false;
  return true;
}

// Call it once for each pixel in row order; a skipped call would shift the mask against the image.
Byte Image2Base::NextAlpha(const int* samples) {
  // The mask image advances for every pixel, keyed or not.
  const Byte a = m_alpha ? m_alpha->Next() : 255;
  return IsKeyed(samples) ? 0 : a;
}

void Image2Base::Flush() { m_reader.Commit(); }

void Image2Base::SetStreamLength(UInt64 length) {
  if (m_attached) m_attached->SetStreamLength(length);
}

// Gives false when the data ends or a sample exceeds m_highest, so accepted samples can index the
// tables without a further check. After false, samples may be partly filled.
bool Image2Base::ReadPixel(int* samples) {
  for (UInt32 c = 0; c < m_comps; ++c) {
    const int s = m_reader.Get();
    if (s < 0 || s > m_highest) return false;
    samples[c] = s;
  }
  return true;
}

// Samples must lie below m_values, as those from ReadPixel do.
void Image2Base::Decode(const int* samples, ColorPt& pt) const {
  const std::vector<double>& decoded = DecodeTable();
  if (m_comps > 4) pt.SetColorantNum(static_cast<Int32>(m_comps));
  for (UInt32 c = 0; c < m_comps; ++c)
    pt.Set(static_cast<Int32>(c), decoded[c * m_values + static_cast<UInt32>(samples[c])]);
}

// Truncates where the lookup table rounds: 0.5 gives 127 here and 128 there. The negated test also
// sends NaN to 0, which must not reach the cast.
Byte Image2Base::ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<Byte>(255.0 * v);
}

}  // namespace PDF
}  // namespace zel
