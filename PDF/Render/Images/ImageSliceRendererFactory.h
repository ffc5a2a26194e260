// Chooses the slice-renderer kind of an image and builds one renderer of
// that kind per pipeline token, so that slices drawn at the same time never
// share a renderer. Renderers are pooled per kind and re-initialised from a
// prototype for every image instead of rebuilt; a pool that grew for one
// image keeps its renderers for the next.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/AGGMaskRenderer.h"
#include "PDF/Render/Images/AccumulationRenderer.h"
#include "PDF/Render/Images/GenericAGGRenderer.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ScaledSpanRenderer.h"
#include "PDF/Render/Images/SimpleScaledRenderer.h"

namespace zel {
namespace PDF {

// What the renderers of one image are built from.
struct SliceRendererParams {
  const PixFmt* pixf = nullptr;  // the page's pixel format (base images)
  ImageSliceRenderers::MaskTarget mask;  // the coverage buffer (masks)
  Common::Matrix2D m;                    // unit square to device
  // The device quad the renderers limit the image to; without one, the
  // unit square through `m`.
  bool has_quad = false;
  double quad[8] = {};
  double clip_box[4] = {};               // x1, y1, x2, y2
  const AGG::ScanlineStorage* clip_path = nullptr;
  ColorSpace color_space;
  UInt32 image_flags = 0;  // ImageFlags of the cached image
  UInt32 width = 0;        // the image's samples
  UInt32 height = 0;
  Int32 mip_levels = 0;    // levels the record holds beyond level 0
  const Byte* abort = nullptr;
  // Masks: each pixel the quad touches takes the sampled value whole; the
  // fill painted through the coverage anti-aliases the quad's edges.
  bool whole_mask_covers = false;
  // Kind 5: the space the image paints in as far as overprint and plates
  // go, the graphics state's fill overprint flag and overprint mode.
  ColorSpace overprint_space;
  bool fill_overprint = false;
  Int32 overprint_mode = 0;
  // Kinds 4 and 5: drawn aliased (anti-aliasing off).
  bool aliased = false;
};

class ImageSliceRendererFactory {
 public:
  static constexpr Int32 kSimpleAllowed = 2;
  static constexpr Int32 kHighQualityResampling = 4;
  static constexpr Int32 kSmoothingOff = 8;

  ImageSliceRendererFactory() = default;
  ImageSliceRendererFactory(const ImageSliceRendererFactory&) = delete;
  ImageSliceRendererFactory& operator=(const ImageSliceRendererFactory&) = delete;

  Int32 Flags() const noexcept { return m_flags; }
  void SetFlags(Int32 f) noexcept { m_flags = f | kSimpleAllowed; }
  void SetParams(const SliceRendererParams& p) { m_params = p; }
  const SliceRendererParams& Params() const noexcept { return m_params; }

  // The renderer flags for `kind` (1 nearest, 4 resampling, 8 overlap
  // tracking on, plus the kind itself) from the image's device sampling.
  Int32 GetSetupFlags(Int32 kind) const noexcept;
  // The kind for `in`, its resampling bit taken from GetSetupFlags.
  Int32 GetRenderType(ImageRenderChoiceInput in) const;

  // Builds `count` renderers of `kind` (0 to 6) from the parameters and
  // lists every renderer of that kind's pool (one that grew for an earlier
  // image keeps its extra renderers, idle); returns the list's length. 0
  // for any other kind, which also leaves the factory invalid.
  UInt32 CreateRenderers(Int32 kind, UInt32 count);
  // Builds `count` scaled span renderers (upright images whose drawn
  // pixels are not all whole: a clip shape, clip edges inside pixels) from
  // `setup`, pooled like the other kinds, and lists them. The kind stays
  // what the choice said (0, 1 or 2: these draw the same samples).
  UInt32 CreateScaledSpanRenderers(Int32 kind, const ImageSliceRenderers::ScaledSpanSetup& setup, UInt32 count);
  void ReleaseRenderers() noexcept { m_list.clear(); }
  bool IsValid() const noexcept { return m_kind != kNoRenderer; }
  Int32 Kind() const noexcept { return m_kind; }

  UInt32 Count() const noexcept { return static_cast<UInt32>(m_list.size()); }
  ImageSliceRenderer* Renderer(UInt32 i) const noexcept { return m_list[i]; }
  // Renderers held by the pool of `kind`, listed or idle.
  UInt32 PoolSize(Int32 kind) const noexcept;

 private:
  template <class R>
  void Fill(std::vector<std::unique_ptr<R>>& pool, const R& prototype, UInt32 count);
  double ImageDeviceScale() const noexcept;
  void ParamsQuad(double quad[8]) const noexcept;

  Int32 m_flags = kSimpleAllowed;
  std::vector<ImageSliceRenderer*> m_list;
  SliceRendererParams m_params;
  Int32 m_kind = kNoRenderer;
  std::vector<std::unique_ptr<ImageSliceRenderers::GenericAGGRenderer>> m_generic;
  std::vector<std::unique_ptr<ImageSliceRenderers::AGGMaskRenderer>> m_masks;
  std::vector<std::unique_ptr<ImageSliceRenderers::SimpleScaledRenderer<4>>> m_scaled4;
  std::vector<std::unique_ptr<ImageSliceRenderers::SimpleScaledRenderer<5>>> m_scaled5;
  std::vector<std::unique_ptr<ImageSliceRenderers::SimpleScaledRenderer<1>>> m_scaled1;
  std::vector<std::unique_ptr<ImageSliceRenderers::AccumulationRenderer>> m_accumulation;
  std::vector<std::unique_ptr<ImageSliceRenderers::ScaledSpanRenderer>> m_scaled_spans;
};

}  // namespace PDF
}  // namespace zel
