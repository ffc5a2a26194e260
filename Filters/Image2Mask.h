// The mask of an image as the sample filters take it: the numbers of a
// colour-key array, or a mask image (a stencil mask or a soft mask) whose
// samples give each pixel its alpha. The image layer builds it from the
// image's mask entries; a default-made mask masks nothing.
#pragma once

#include <vector>

#include "Filters/Filter.h"

namespace zel {
namespace PDF {

class Image2Mask {
 public:
  enum Kind { e_none = 0, e_color_key = 1, e_stencil = 2, e_soft = 3 };

  Image2Mask() = default;
  Image2Mask(Image2Mask&&) noexcept = default;
  Image2Mask& operator=(Image2Mask&&) noexcept = default;

  // A colour key: a minimum and a maximum per image component. Arrays of
  // another length are kept but mask nothing.
  static Image2Mask ColorKey(std::vector<double> numbers);
  // A stencil mask: a decoded sample of 1 masks the pixel out (decode [0 1]
  // when empty, [1 0] reverses it).
  static Image2Mask Stencil(Filters::Filter::Ptr samples, UInt32 width, UInt32 height,
                            UInt32 bpc, std::vector<double> decode = {});
  // A soft mask: the decoded sample is the alpha, 0 transparent to 1 opaque.
  static Image2Mask Soft(Filters::Filter::Ptr samples, UInt32 width, UInt32 height, UInt32 bpc,
                         std::vector<double> decode = {});

  Kind GetKind() const noexcept { return m_kind; }
  bool IsImage() const noexcept { return m_kind == e_stencil || m_kind == e_soft; }
  const std::vector<double>& GetNumbers() const noexcept { return m_numbers; }
  UInt32 GetWidth() const noexcept { return m_width; }
  UInt32 GetHeight() const noexcept { return m_height; }
  UInt32 GetBitsPerComponent() const noexcept { return m_bpc; }
  // The mask image's samples; the caller takes them over.
  Filters::Filter::Ptr TakeSamples() noexcept { return std::move(m_samples); }

 private:
  static Image2Mask MaskImage(Kind kind, Filters::Filter::Ptr samples, UInt32 width,
                              UInt32 height, UInt32 bpc, std::vector<double> decode);

  Kind m_kind = e_none;
  std::vector<double> m_numbers;  // colour key, or the mask image's decode pair
  Filters::Filter::Ptr m_samples;
  UInt32 m_width = 0;
  UInt32 m_height = 0;
  UInt32 m_bpc = 0;
};

}  // namespace PDF
}  // namespace zel
