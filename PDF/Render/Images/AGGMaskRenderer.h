// The slice renderer of mask images in any placement: for each slice it
// samples the mask's one-byte values through the inverse slice matrix
// (nearest, bilinear, resampled, or blended between two mip levels) and
// blends them into an 8-bit coverage buffer, weighted by the anti-aliased
// coverage of the image's quadrilateral limited to the slice.
#pragma once

#include <vector>

#include "PDF/Render/Images/AccumulationRenderer.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"
#include "PDF/Render/Scanline/ClippedRasterizer.h"
#include "PDF/Render/Scanline/Scanline.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

class AGGMaskRenderer : public ImageSliceRenderer {
 public:
  // Flags: bit 0 nearest, bit 1 anti-aliased covers, bit 2 resampling.
  static constexpr Int32 kNearest = 1;
  static constexpr Int32 kAntiAliased = 2;
  static constexpr Int32 kResample = 4;

  // `quad`: the whole image's device corners.
  AGGMaskRenderer(Int32 flags, const MaskTarget& target, const double quad[8]);
  AGGMaskRenderer(const AGGMaskRenderer& other);
  AGGMaskRenderer& operator=(const AGGMaskRenderer& other);

  bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) override;

  Int32 Flags() const noexcept { return m_flags; }

 private:
  void Setup();
  // Blends `len` (value, alpha) pairs into target row y from column x.
  void BlendPairs(Int32 x, Int32 y, Int32 len, const Byte* pairs, const Byte* covers, UInt32 cover) noexcept;
  Byte* Pairs(Int32 len);

  Int32 m_flags;
  MaskTarget m_target;
  double m_quad[8];
  AGG::ClippedRasterizer m_ras;
  AGG::Scanline m_sl;
  std::vector<Byte> m_pairs;
  std::vector<Byte> m_pairs2;
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
