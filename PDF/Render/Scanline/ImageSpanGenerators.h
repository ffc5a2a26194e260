// Span generators of transformed images: each device pixel of a span is
// mapped back into a slice of image samples through the inverse image
// matrix and sampled there (nearest pixel, bilinear, or resampled through a
// filter table), then written as a 33-byte colour record in the target's
// channel order (colour bytes, alpha at byte C), or as (value, 255) pairs
// for mask values. Reads outside the slice repeat its edge pixels.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Scanline/ImageFilterTable.h"
#include "PDF/Render/Scanline/SpanGenerators.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"

namespace zel {
namespace AGG {

// The channel layout of a direct-colour source pixel: C colour bytes, then
// the alpha byte when `has_alpha`. C = 3 (three colour bytes as they are),
// 4 (CMYK inks, written complemented) or, with `colorants`, N plate values
// (1 to 32). Any other C without `colorants` reads as one colour byte.
struct ImageSourceLayout {
  Int32 channels = 3;
  bool colorants = false;
  bool has_alpha = false;
  bool straight_cmyk = false;  // bilinear: CMYK bytes kept uncomplemented

  Int32 Colors() const noexcept {
    if (colorants) return channels < 1 ? 1 : channels > 32 ? 32 : channels;
    return channels == 3 || channels == 4 ? channels : 1;
  }
  Int32 PixelBytes() const noexcept { return Colors() + (has_alpha ? 1 : 0); }
};

// Nearest source pixel, incremental interpolation.
class SpanImageNearest {
 public:
  SpanImageNearest(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp,
                   const ImageSourceLayout& layout) noexcept
      : m_source(source), m_interp(interp), m_layout(layout) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
  ImageSourceLayout m_layout;
};

// Bilinear weights of the four source pixels around the sample point.
class SpanImageBilinear {
 public:
  SpanImageBilinear(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp,
                    const ImageSourceLayout& layout) noexcept
      : m_source(source), m_interp(interp), m_layout(layout) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
  ImageSourceLayout m_layout;
};

// Bilinear mask values: `len` (value, 255) pairs.
class SpanImageBilinearGray {
 public:
  SpanImageBilinearGray(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp) noexcept
      : m_source(source), m_interp(interp) {}
  void Generate(Byte* pairs, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
};

// Nearest mask values: `len` (value, 255) pairs.
class SpanImageNearestGray {
 public:
  SpanImageNearestGray(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp) noexcept
      : m_source(source), m_interp(interp) {}
  void Generate(Byte* pairs, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
};

// Bilinear over one-byte samples (colour indexes), the result looked up in
// the colour table.
class SpanImageBilinearTable {
 public:
  SpanImageBilinearTable(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp,
                         PDF::ByteColorCache* table) noexcept
      : m_source(source), m_interp(interp), m_table(table) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
  PDF::ByteColorCache* m_table;
};

// The footprint scale of the resampling generators, from the interpolator's
// matrix (device to source): rx, ry and their inverses in 1/256.
class SpanImageResampleAffine {
 public:
  SpanImageResampleAffine(SpanInterpolatorLinear* interp, const ImageFilterTable* filter) noexcept
      : m_interp(interp), m_filter(filter) {}
  void Prepare() noexcept;

  double m_scale_limit = 20;
  double m_blur_x = 1;
  double m_blur_y = 1;
  Int32 m_rx = 256, m_ry = 256, m_rx_inv = 256, m_ry_inv = 256;

 protected:
  // Walks the footprint of the pixel at the interpolator's position:
  // f(sample pointer, weight) per source pixel; returns the total weight.
  template <class F>
  Int32 Footprint(ImageAccessorClamp& src, F&& f);

  SpanInterpolatorLinear* m_interp;
  const ImageFilterTable* m_filter;
};

// Resampled direct colour.
class SpanImageResample : public SpanImageResampleAffine {
 public:
  SpanImageResample(ImageAccessorClamp* source, SpanInterpolatorLinear* interp, const ImageFilterTable* filter,
                    const ImageSourceLayout& layout) noexcept
      : SpanImageResampleAffine(interp, filter), m_source(source), m_layout(layout) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  ImageSourceLayout m_layout;
};

// Resampled one-byte samples through the colour table; with a null
// table, (value, 255) pairs (mask values).
class SpanImageResampleTable : public SpanImageResampleAffine {
 public:
  SpanImageResampleTable(ImageAccessorClamp* source, SpanInterpolatorLinear* interp,
                         const ImageFilterTable* filter, PDF::ByteColorCache* table) noexcept
      : SpanImageResampleAffine(interp, filter), m_source(source), m_table(table) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ImageAccessorClamp* m_source;
  PDF::ByteColorCache* m_table;
};

// The resampling filter of the image renderers: the bilinear kernel over a
// diameter of 2, normalised.
void MakeBilinearFilter(ImageFilterTable& table);

// The blend weight of the first of two detail levels from the level
// fraction t: 255 above 1, 0 below 0 (and for NaN), else int(t × 255.5).
UInt32 LevelBlendWeight(double t) noexcept;
// out = b + ((d + (d >> 8)) >> 8) with d = (a - b) × w, for `channels`
// bytes of each of `len` records `step` bytes apart.
void BlendLevelSpans(const Byte* a, const Byte* b, Byte* out, Int32 len, Int32 channels, Int32 step,
                     UInt32 w) noexcept;

}  // namespace AGG
}  // namespace zel
