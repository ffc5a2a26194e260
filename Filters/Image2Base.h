// The shared part of the filters that turn decoded image samples into pixel
// rows: the sample reader and the tables built from the image's bit depth,
// decode array and colour space.
//
// Samples come one byte each (an ImageByteNormalizer is put in front of
// packed or 16-bit data). Three tables replace per-sample arithmetic: the
// decoded colour value of each sample value, the output byte of each sample
// value, and for indexed spaces the RGB entry of each sample value.
//
// A filter delivers at most width x height pixels; the alpha variants take
// a colour key or a mask image through SetMask.
#pragma once

#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/Image2AlphaReader.h"
#include "Filters/Image2ColorConverter.h"
#include "Filters/Image2Mask.h"

namespace zel {
namespace PDF {

class Image2Base : public Filters::BufFilter {
 public:
  void Flush() override;
  void SetStreamLength(UInt64 length) override;

  bool IsPalette() const noexcept { return m_palette; }
  bool UsesLookup() const noexcept { return m_lookup; }
  bool ConvertsPerPixel() const noexcept { return m_per_pixel; }
  Int32 GetHighestSample() const noexcept { return m_highest; }

 protected:
  // Takes ownership of source. Throws "Bad cs" without a colour space, and
  // for bad dimensions, bit depths or component counts. out_pixel_bytes
  // sizes the buffer so that a whole output row fits.
  Image2Base(Ptr source, UInt32 width, UInt32 height, UInt32 bpc, UInt32 components,
             bool image_mask, Image2ColorSpace cs, const std::vector<double>& decode,
             UInt32 out_pixel_bytes);

  // The next sample: 0..255, or -1 at the end of data.
  int NextSample() { return m_reader.Get(); }
  // Reads the components of one pixel into `samples`; false at the end of
  // data or at a sample above the highest valid value.
  bool ReadPixel(int* samples);
  // Fills `pt` with the decoded values of one pixel's samples.
  void Decode(const int* samples, ColorPt& pt) const;
  // 255 × v truncated, v clamped to 0..1 first.
  static Byte ToByte(double v);

  // The decoded value of every sample value, component by component.
  const std::vector<double>& DecodeTable() const;
  // Builds the byte lookup table when the constructor did not (spaces
  // converted per pixel), for filters that copy looked-up bytes.
  void BuildLookupTable();
  // The palette index of a sample value, or -1 when it lies past the palette.
  Int32 PaletteIndex(int sample) const { return m_palette_index[static_cast<UInt32>(sample)]; }
  // The CMYK bytes of each palette entry, 4 per sample value (zeros past
  // the palette), for the filters that deliver CMYK.
  std::vector<Byte> MakeCMYKPalette() const;

  // Installs a colour key (when the numbers are one minimum and maximum per
  // component) or a mask image; other masks mask nothing.
  void SetMask(Image2Mask mask);
  // Colour-key ranges, one minimum and maximum sample value per component.
  void SetKeyRanges(const std::vector<Int32>& ranges);
  bool HasAlpha() const noexcept { return m_mask_kind != 0 || m_alpha; }
  // True when every component lies within its colour-key range.
  bool IsKeyed(const int* samples) const;
  // The alpha of the next pixel, whose samples these are: 0 when keyed,
  // else the mask image's alpha, else 255. Called once per pixel delivered.
  Byte NextAlpha(const int* samples);

  Filters::FilterReader m_reader;
  UInt32 m_width;
  UInt32 m_height;
  UInt32 m_bpc;
  UInt32 m_comps;
  bool m_image_mask;
  Image2ColorSpace m_cs;
  std::vector<double> m_decode_min;
  std::vector<double> m_decode_range;
  UInt32 m_values = 0;               // sample values per component (highest + 1)
  // comps × values, made on first use: most images convert whole rows and
  // never look a sample up, yet one is made per draw.
  mutable std::vector<double> m_decode_table;
  std::vector<Byte> m_lookup_table;    // comps × values
  std::vector<Byte> m_palette_table;   // 4 per value: r, g, b, valid
  Int32 m_highest = 0;
  UInt32 m_row_size = 0;             // sample bytes per row
  std::vector<Byte> m_scratch;       // one row of samples
  std::vector<Byte> m_out_buffer;    // the window's memory
  bool m_palette = false;
  bool m_lookup = false;
  bool m_per_pixel = false;
  bool m_finished = false;
  bool m_default_decode = true;
  UInt64 m_pixels_left = 0;            // pixels still owed, width x height at the start
  std::vector<Int32> m_palette_index;  // per sample value, -1 past the palette
  Int32 m_mask_kind = 0;               // 0 none, 1 colour-key ranges
  std::vector<Int32> m_key_ranges;
  std::unique_ptr<Image2AlphaReader> m_alpha;
};

}  // namespace PDF
}  // namespace zel
