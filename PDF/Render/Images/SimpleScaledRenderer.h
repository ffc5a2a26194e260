// The slice renderer of images placed as an upright device rectangle: per
// mip level, the sampling tables say which source samples and 8-bit weights
// feed each destination column and row, so a slice becomes whole device
// rows (nearest or bilinear, optionally blended between two mip levels),
// each written into the target with one row operation. Instances by bytes
// per destination pixel: 4 (BGRA pages), 5 (CMYKA pages, inks stored as
// 255 - ink) and 1 (8-bit mask buffers).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Images/AccumulationRenderer.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"
#include "PDF/Render/Scanline/ImageLevelSampler.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

struct ScaledRendererSetup {
  Int32 flags = 2;               // 1 nearest; 8 rows always blended
  const PixFmt* pixf = nullptr;  // the page (4- and 5-byte instances), copied
  MaskTarget mask;               // the coverage buffer (1-byte instance)
  double clip_box[4] = {};       // x1, y1, x2, y2: the image's box within the clip
  Common::Matrix2D m;            // unit square to device: upright, b = c = 0
  UInt32 width = 0;              // the image's samples
  UInt32 height = 0;
};

template <UInt32 N>
class SimpleScaledRenderer : public ImageSliceRenderer {
 public:
  static constexpr Int32 kNearest = 1;
  static constexpr Int32 kAlwaysBlend = 8;

  // Throws "required buffer exceeds maximum size" for tables too large.
  explicit SimpleScaledRenderer(const ScaledRendererSetup& setup);

  bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) override;

  Int32 X0() const noexcept { return m_x0; }
  Int32 Y0() const noexcept { return m_y0; }
  Int32 X1() const noexcept { return m_x1; }
  Int32 Y1() const noexcept { return m_y1; }
  const LevelSampler& Primary() const noexcept { return m_primary; }

 private:
  // The level's rows in the destination's pixel layout; false for a
  // component count this instance does not draw.
  bool SourceRows(const ImageSliceLevel& level, UInt32 components, std::vector<Byte>& buffer, LevelRows& rows) const;
  void WriteRow(Int32 r, const Byte* row, bool alpha_kind);

  Int32 m_flags;
  Int32 m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
  PixFmt m_pixf;
  MaskTarget m_mask;
  LevelSampler m_primary;
  LevelSampler m_secondary;
  std::vector<Byte> m_rows1, m_rows2;
  AlignedRow m_blend;
};

extern template class SimpleScaledRenderer<1>;
extern template class SimpleScaledRenderer<4>;
extern template class SimpleScaledRenderer<5>;

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
