// The slice renderer of upright images whose drawn pixels are not all
// whole: a clip shape, a clip rectangle with edges inside pixels, or a
// target the row renderers do not write (CMYKA pages). Each device row is
// made once through the scaled sampling tables, as the scaled renderers
// make it; the image's quad, limited to the slice's rows, the exact clip
// box and the clip shape, is scan-converted, and its spans blend the row's
// pixels (or the fill colour through the row, for a stencil mask) with
// their anti-aliased coverage.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"
#include "PDF/Render/Scanline/ImageLevelSampler.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/Renderers.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

struct ScaledSpanSetup {
  const PixFmt* pixf = nullptr;                     // the page, copied
  double clip_box[4] = {};                          // x1, y1, x2, y2: the clip rectangle, exact
  double quad[8] = {};                              // the image's device corners
  const AGG::ScanlineStorage* clip_path = nullptr;  // copied when set
  const Int32* gamma = nullptr;                     // 256 coverage entries, or none
  Common::Matrix2D m;                               // unit square to device: upright, b = c = 0
  UInt32 width = 0;                                 // the image's samples
  UInt32 height = 0;
  Int32 range[4] = {};     // device pixels the tables cover: x0, y0, x1, y1
  UInt32 channels = 4;     // bytes per sample: 4 premultiplied BGRA, 1 gray or coverage
  bool nearest = false;
  bool gray = false;                 // one-byte samples are grays
  bool cmyk = false;                 // four-byte samples are opaque CMYK inks
  const Byte* mask_color = nullptr;  // set: the samples are the coverage of this colour record
  UInt32 mask_bytes = 0;             // its channels and alpha
  const Byte* abort = nullptr;
};

class ScaledSpanRenderer : public ImageSliceRenderer {
 public:
  explicit ScaledSpanRenderer(const ScaledSpanSetup& setup);
  ScaledSpanRenderer(const ScaledSpanRenderer&) = delete;
  ScaledSpanRenderer& operator=(const ScaledSpanRenderer&) = delete;

  void ReleaseImageData() override { m_clip_path.reset(); }
  bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) override;

  // False when the tables hold no pixel (nothing to draw).
  bool HasPixels() const noexcept { return !m_sampler.x_index.empty() && !m_sampler.y_index.empty(); }

  // Span colours of device row y (used by the scan loop).
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len);

 private:
  ScaledSpanSetup m_setup;
  PixFmt m_pixf;
  AGG::RendererBase m_ren;
  std::unique_ptr<AGG::ScanlineStorage> m_clip_path;
  AGG::ScanlineRasterizer m_ras;
  AGG::Scanline m_sl, m_sl_clip, m_sl_result;
  AGG::SpanAllocator m_alloc;
  LevelSampler m_sampler;
  LevelRows m_rows;
  UInt32 m_n = 3;  // colour channels of the target's records
  Int32 m_last = -2;
  const Byte* m_row = nullptr;
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
