// Converts decoded image samples into 8-bit RGB pixels with alpha, four
// bytes per pixel (BGRA with the blue-first flag). A colour-key mask makes
// pixels whose every component lies within its range transparent; a mask
// image gives each pixel its alpha.
#pragma once

#include <vector>

#include "Filters/Image2Base.h"

namespace zel {
namespace PDF {

class Image2RGBA : public Image2Base {
 public:
  // color_key: a minimum and a maximum sample value per component (empty
  // for no colour-key mask). clear_transparent writes transparent pixels
  // as four zero bytes. Takes ownership of source.
  Image2RGBA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
             Image2ColorSpace cs, const std::vector<double>& decode, Ptr source,
             const std::vector<Int32>& color_key, bool clear_transparent, bool blue_first);
  // The same with the image's mask: a colour-key array, a stencil mask or a
  // soft mask. Takes ownership of source and of the mask's samples.
  Image2RGBA(UInt32 width, UInt32 height, UInt32 bpc, UInt32 components, bool image_mask,
             Image2ColorSpace cs, const std::vector<double>& decode, Ptr source,
             Image2Mask mask, bool clear_transparent, bool blue_first);

  const char* GetName() const override { return "Image2RGBA"; }
  UInt64 Process() override;

 private:
  // Pixels of 8-bit samples without colour keys, lookups or palettes whose
  // space converts rows: read and converted a run at a time, a mask
  // image's alphas taken a run at a time too. The same bytes.
  UInt64 ProcessRuns();

  bool m_clear_transparent;
  bool m_blue_first;
  std::vector<Byte> m_run_in;
  std::vector<Byte> m_run_rgb;
  std::vector<Byte> m_run_alpha;
};

}  // namespace PDF
}  // namespace zel
