/*
 * Hands the raster to the quantiser, then copies the palette and the indexes into vectors of its
 * own, which the accessors read. Convert has to succeed once before there is a result to ask for.
 */
#include "Filters/ImageQuantizer.h"

#include <cstring>

#include "Common/Exception.h"

namespace zel {

void ImageQuantizer::Convert(const Byte* rgba, Int32 width, Int32 height, Int64, bool dither) {
  // Leptonica holds the packed rows as 32-bit words: no side may pass what
  // a 32-bit row length and pixel count allow.
  const bool fits = rgba && width > 0 && height > 0 && Int64{width} * 4 <= 0x7FFFFFFF &&
                    Int64{width} * height <= 0x7FFFFFFF;
  if (!fits)
    throw Common::Exception("image", __LINE__, __FILE__, "Convert",
                            "Failed to create output image.  Its dimensions may be too large.");
  Filters::PixPtr pix = Filters::QuantizeToColormap(rgba, width, height, width * 4, dither);
  const Int32 count = Filters::GetPaletteSize(pix);
  // With at most 256 colours, each index fits in one byte.
  if (!pix || count <= 0 || count > 256)
    throw Common::Exception("res", __LINE__, __FILE__, "Convert", "Failed to quantize ouput image.");
  std::vector<Byte> palette(static_cast<size_t>(count) * 3);
  Filters::GetPaletteRGB(pix, palette.data());
  const Filters::PixRows rows = Filters::GetPixRows(pix);
  std::vector<Byte> indexes(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Copies row by row because the quantiser's rows may be longer than the width, while the result
  // has no padding.
  for (Int32 y = 0; y < height; ++y)
    std::memcpy(indexes.data() + static_cast<size_t>(y) * width, rows.data + static_cast<size_t>(y) * rows.row_bytes,
                static_cast<size_t>(width));
  // The members change only after every step that can throw.
  m_palette.swap(palette);
  m_indexes.swap(indexes);
  m_width = width;
  m_height = height;
  m_row_bytes = width;
  m_has_result = true;
}

Int32 ImageQuantizer::GetPalCount() const {
  if (!m_has_result)
    throw Common::Exception("_img", __LINE__, __FILE__, "GetPalCount",
                            "No output image is available.  Its dimensions may be too large.");
  // The palette holds three bytes per colour, so 48 bytes are 16 entries.
  return static_cast<Int32>(m_palette.size() / 3);
}

}  // namespace zel
