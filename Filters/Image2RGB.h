// Converts decoded image samples of any colour space, bit depth and decode
// array into 8-bit RGB pixels. Data ends at the first missing or
// out-of-range sample, after the pixels converted so far.
#pragma once

#include "Filters/Image2Base.h"

namespace zel {
namespace PDF {

class Image2RGB : public Image2Base {
 public:
  // Takes ownership of source.
  Image2RGB(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
            Image2ColorSpace cs, const std::vector<double>& decode, Ptr source);

  const char* GetName() const override { return "Image2RGB"; }
  UInt64 Process() override;

 private:
  UInt64 ProcessPalette();
  UInt64 ProcessPerPixel();
  UInt64 ProcessRow();
};

}  // namespace PDF
}  // namespace zel
