// Converts decoded image samples of any colour space, bit depth and decode
// array into 8-bit CMYK pixels, four bytes per pixel. The data ends at the
// first missing or out-of-range sample, after the whole pixels before it.
#pragma once

#include "Filters/Image2Base.h"

namespace zel {
namespace PDF {

class Image2CMYK : public Image2Base {
 public:
  // Takes ownership of source.
  Image2CMYK(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
             Image2ColorSpace cs, const std::vector<double>& decode, Ptr source);

  const char* GetName() const override { return "Image2CMYK"; }
  UInt64 Process() override;

 private:
  UInt64 ProcessPalette();
  UInt64 ProcessPerPixel();
  UInt64 ProcessRows();

  std::vector<Byte> m_cmyk_palette;  // 4 per sample value
  UInt32 m_chunk_pixels = 0;         // pixels converted per row-path call
};

}  // namespace PDF
}  // namespace zel
