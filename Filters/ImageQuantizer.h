// Reduces an R, G, B, A raster to at most 256 colours for a palette PNG:
// Leptonica's octree quantiser by population, then one palette index a
// pixel, row after row.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/RasterExportHelpers.h"

namespace zel {

class ImageQuantizer {
 public:
  // Quantises tightly packed rows of width x 4 bytes (`stride` and `dither`
  // are accepted for the caller's convenience; the rows are packed). Throws
  // "Failed to create output image.  Its dimensions may be too large." for
  // sizes it cannot hold and "Failed to quantize ouput image." when the
  // quantiser fails; a failure keeps the previous result.
  void Convert(const Byte* rgba, Int32 width, Int32 height, Int64 stride, bool dither);
  // Palette entries of the result. Throws "No output image is available.
  // Its dimensions may be too large." before a successful Convert.
  Int32 GetPalCount() const;
  // R, G, B of palette entry `i` (i < GetPalCount()).
  const Byte* GetPalEntry(Int32 i) const { return &m_palette[static_cast<size_t>(i) * 3]; }
  const std::vector<Byte>& GetIndexes() const noexcept { return m_indexes; }
  Int32 GetWidth() const noexcept { return m_width; }
  Int32 GetHeight() const noexcept { return m_height; }
  Int32 GetRowBytes() const noexcept { return m_row_bytes; }

 private:
  bool m_has_result = false;
  std::vector<Byte> m_palette;
  std::vector<Byte> m_indexes;
  Int32 m_width = 0;
  Int32 m_height = 0;
  Int32 m_row_bytes = 0;
};

}  // namespace zel
