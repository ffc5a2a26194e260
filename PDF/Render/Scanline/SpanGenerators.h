// Span generators: the colours of one span (len pixels of one row) as
// 33-byte colour records, channel bytes 0..n-1 and the alpha at byte n.
//
// Generate(colors, x, y, len) writes len records for the pixels x..x+len-1
// of row y; len is at least 1. Sources (bitmaps, tiles, plates, images)
// are borrowed and must cover the positions the caller asks for, except
// where a generator says it clamps or wraps.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"
#include "PDF/Render/Scanline/SeparationPlates.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"

namespace zel {
namespace PDF {
class ByteColorCache;
class PixFmt;
class ShadingColorTable;
}  // namespace PDF

namespace AGG {

// One fixed colour.
class SolidSpanGenerator {
 public:
  SolidSpanGenerator() = default;
  explicit SolidSpanGenerator(const Byte* color) noexcept { SetColor(color); }
  void SetColor(const Byte* color) noexcept;
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept;

 private:
  Byte m_color[PDF::kColorRecordBytes] = {};
};

// The pixels of a source bitmap at an offset: n channel bytes (1 to 32:
// gray, B-G-R, CMYK or plate tints) and the alpha at byte n of each source
// pixel.
struct BlitSpanGenerator {
  // Its colours depend on the position alone (see RenderScanlineSpans).
  static constexpr bool kPositionOnly = true;
  Int32 x_offset = 0;
  Int32 y_offset = 0;
  Int32 channels = 3;
  Int32 step = 4;  // bytes per source pixel
  bool has_alpha = true;
  const RenderingBuffer* source = nullptr;

  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept;
  // The span composited straight from a 4-byte source where the pixel
  // format reads packed pixels in place (PixFmt::BlendPixelSpan4): the
  // same pixels as its records through BlendColorSpan. False: nothing done.
  bool BlendDirect(PDF::PixFmt& pixf, Int32 x, Int32 y, Int32 len, const Byte* covers, UInt32 cover) const;
};

// The tints a cell's separation plates hold, as a single-plate colour
// record under the alpha of the cell bitmap. A plane byte v is 255 less the
// paper left at the pixel, which already carries the cell's alpha a, so the
// premultiplied tint is v + a - 255 (0 below that; the plane byte alone at
// alpha 255). Lightening the plane by the alpha once more would count the
// cell's alpha twice and saturate a translucent tint. 0 for a plate without
// a plane; at most 32 plates; then the alpha. The plates are borrowed (an
// array of `plate_count` pointers), their planes laid out as the source
// bitmap: plane byte (x, y) belongs to source pixel (x, y).
struct PlateSpanGenerator {
  // Its colours depend on the position alone (see RenderScanlineSpans).
  static constexpr bool kPositionOnly = true;
  Int32 x_offset = 0;
  Int32 y_offset = 0;
  Int32 alpha_index = 3;
  Int32 step = 4;
  bool has_alpha = true;
  const RenderingBuffer* source = nullptr;
  const PDF::SeparationPlate* const* plates = nullptr;
  UInt32 plate_count = 0;

  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept;
};

// A tile bitmap repeated every px (py) device pixels, sampled bilinearly.
struct TileAccessor {
  const RenderingBuffer* tile = nullptr;
  Int32 width = 0;       // W
  Int32 height = 0;      // H
  double period_x = 0;   // px; 0 (or not a finite positive number) uses W
  double period_y = 0;   // py; likewise H
  Int32 pixel_step = 4;  // bytes per tile pixel

  // The tile column (row) of a position in whole device pixels.
  Int32 Column(Int32 xl) const noexcept;
  Int32 Row(Int32 yl) const noexcept;
};

class PatternSpanGenerator {
 public:
  PatternSpanGenerator(const TileAccessor* tile, SpanInterpolatorLinear* interp, Int32 channels, bool has_alpha) noexcept
      : m_tile(tile), m_interp(interp), m_channels(channels), m_has_alpha(has_alpha) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

  double m_offset_x = 0.5;
  double m_offset_y = 0.5;
  Int32 m_filter_x = 128;
  Int32 m_filter_y = 128;

 private:
  const TileAccessor* m_tile;
  SpanInterpolatorLinear* m_interp;
  Int32 m_channels;
  bool m_has_alpha;
};

// An axial gradient: the position along the axis (in 1/16 pixel) looked up
// in the shading's colour table; fixed colours before the start, after the
// end and for coordinates that cannot be represented.
class AxialGradientSpanGenerator {
 public:
  AxialGradientSpanGenerator(SpanInterpolatorLinear* interp, PDF::ShadingColorTable* table, Int32 d1,
                             Int32 d2) noexcept;
  void SetColors(const Byte* start, const Byte* end, const Byte* none) noexcept;
  void SetLastIndex(Int32 last) noexcept { m_last_index = last; }
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  void Emit(Byte* out, Int32 g);

  SpanInterpolatorLinear* m_interp;
  PDF::ShadingColorTable* m_table;
  Int32 m_d1;
  Int32 m_d2;
  Int32 m_last_index;
  Byte m_start[PDF::kColorRecordBytes] = {};
  Byte m_end[PDF::kColorRecordBytes] = {};
  Byte m_none[PDF::kColorRecordBytes] = {};
};

// Nearest samples of a one-byte image through its colour table.
class IndexedImageSpanGenerator {
 public:
  IndexedImageSpanGenerator(ImageAccessorClamp* source, SpanInterpolatorIncremental* interp,
                            PDF::ByteColorCache* table) noexcept
      : m_source(source), m_interp(interp), m_table(table) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

  double m_offset_x = 0;
  double m_offset_y = 0;

 private:
  ImageAccessorClamp* m_source;
  SpanInterpolatorIncremental* m_interp;
  PDF::ByteColorCache* m_table;
};

}  // namespace AGG
}  // namespace zel
