/*
 * Builds the masks handed to the sample filters. The two mask image forms differ only in their
 * kind and share one builder, which moves the sample source and the decode numbers into the mask.
 */
#include "Filters/Image2Mask.h"

#include <utility>

namespace zel {
namespace PDF {

Image2Mask Image2Mask::ColorKey(std::vector<double> numbers) {
  Image2Mask m;
  m.m_kind = e_color_key;
  // The count is not checked here; SetMask uses the numbers only when they form one pair per
  // component.
  m.m_numbers = std::move(numbers);
  return m;
}

Image2Mask Image2Mask::MaskImage(Kind kind, Filters::Filter::Ptr samples, UInt32 width,
                                 UInt32 height, UInt32 bpc, std::vector<double> decode) {
  Image2Mask m;
  m.m_kind = kind;
  m.m_samples = std::move(samples);
  m.m_width = width;
  m.m_height = height;
  m.m_bpc = bpc;
  m.m_numbers = std::move(decode);
  return m;
}

Image2Mask Image2Mask::Stencil(Filters::Filter::Ptr samples, UInt32 width, UInt32 height,
                               UInt32 bpc, std::vector<double> decode) {
  return MaskImage(e_stencil, std::move(samples), width, height, bpc, std::move(decode));
}

Image2Mask Image2Mask::Soft(Filters::Filter::Ptr samples, UInt32 width, UInt32 height,
                            UInt32 bpc, std::vector<double> decode) {
  return MaskImage(e_soft, std::move(samples), width, height, bpc, std::move(decode));
}

}  // namespace PDF
}  // namespace zel
