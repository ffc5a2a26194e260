// Converts decoded image samples into 8-bit CMYK pixels with alpha, five
// bytes per pixel. The mask (a colour key or a mask image) gives the alpha;
// with clear_transparent, fully transparent pixels carry no ink (four zero
// colour bytes), as a premultiplied pixel would.
#pragma once

#include "Filters/Image2Base.h"

namespace zel {
namespace PDF {

class Image2CMYKA : public Image2Base {
 public:
  // Takes ownership of source and of the mask's samples.
  Image2CMYKA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
              Image2ColorSpace cs, const std::vector<double>& decode, Ptr source,
              Image2Mask mask, bool clear_transparent);

  const char* GetName() const override { return "Image2CMYKA"; }
  UInt64 Process() override;

 private:
  std::vector<Byte> m_cmyk_palette;  // 4 per sample value
  bool m_clear_transparent;
};

}  // namespace PDF
}  // namespace zel
