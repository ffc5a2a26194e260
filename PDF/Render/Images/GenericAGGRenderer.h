// The slice renderer for every base image the scaled renderers cannot
// serve: rotated, skewed, flipped or clipped placements, overprint, colour
// converters and resampling. A slice's device quad is scan-converted,
// limited to the image's quad, the clip box and the clip path, and its
// pixels are filled by an image span generator sampling the slice through
// the inverse of its slice-to-device matrix.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"
#include "PDF/Render/Scanline/ClippedRasterizer.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/Renderers.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

// What a generic renderer is built from.
struct GenericRendererSetup {
  const PixFmt* pixf = nullptr;  // the target, copied
  double clip_box[4] = {0, 0, 0, 0};  // x1, y1, x2, y2 in device pixels
  double quad[8] = {};                // the whole image's device corners
  const AGG::ScanlineStorage* clip_path = nullptr;  // copied when set
  ColorSpace color_space;  // of one-component slices; invalid: raw index
  Int32 flags = 2;         // 1 nearest, 4 resampling, 8 overlap tracking
  const Byte* abort = nullptr;
  // Aliased drawing (anti-aliasing off): every pixel the shapes touch is
  // covered whole, through the clip path by the aliased intersection.
  bool aliased = false;
};

class GenericAGGRenderer : public ImageSliceRenderer {
 public:
  static constexpr Int32 kNearest = 1;
  static constexpr Int32 kResample = 4;

  explicit GenericAGGRenderer(const GenericRendererSetup& setup);
  GenericAGGRenderer(const GenericAGGRenderer& other);
  GenericAGGRenderer& operator=(const GenericAGGRenderer& other);

  void ReleaseImageData() override { m_clip_path.reset(); }
  // Always true.
  bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) override;

  Int32 Flags() const noexcept { return m_flags; }
  bool HasClipPath() const noexcept { return m_clip_path != nullptr; }
  bool Aliased() const noexcept { return m_aliased; }

 private:
  void Setup();
  template <class Gen>
  void Sweep(Gen& gen);
  template <bool kAliased, class Gen>
  void SweepWith(Gen& gen);

  Int32 m_flags;
  bool m_aliased;
  ColorSpace m_cs;
  PixFmt m_pixf;
  double m_clip_box[4];
  double m_quad[8];
  std::unique_ptr<AGG::ScanlineStorage> m_clip_path;
  const Byte* m_abort;
  AGG::RendererBase m_ren;
  AGG::ClippedRasterizer m_ras;
  AGG::Scanline m_sl, m_sl_clip, m_sl_result;
  AGG::SpanAllocator m_alloc;
  std::vector<Byte> m_second;  // the second level's span
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
