// Delivers image samples in the colour space's own components, one byte
// each, with no colour conversion: decode arrays and bit depths are applied
// through a lookup table, indexed images expand to the components of their
// base space, and an alpha byte follows each pixel when the image has a
// colour key or a mask image.
//
// The sample data must cover the image: its end inside the image throws
// "Unexpected end of stream". A sample past the valid range ends the data
// after the pixels before it.
#pragma once

#include "Filters/Image2Base.h"

namespace zel {
namespace PDF {

class Image2DeviceN : public Image2Base {
 public:
  // Takes ownership of source and of the mask's samples.
  Image2DeviceN(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
                Image2ColorSpace cs, const std::vector<double>& decode, Ptr source,
                Image2Mask mask = {});

  const char* GetName() const override { return "Image2DeviceN"; }
  UInt64 Process() override;

  // Bytes per output pixel: the components, plus one for alpha.
  UInt32 GetPixelBytes() const noexcept { return m_out_comps + (HasAlpha() ? 1 : 0); }
  UInt32 GetOutputComponentNum() const noexcept { return m_out_comps; }

 private:
  UInt64 ProcessHelper();

  UInt32 m_out_comps = 0;
  std::vector<Byte> m_expansion;  // indexed images: m_out_comps bytes per sample value
  bool m_remap = false;           // samples go through the lookup table
};

}  // namespace PDF
}  // namespace zel
