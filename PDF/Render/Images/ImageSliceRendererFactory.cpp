/*
 * Turns the parameters of one image into setup flags, a renderer kind and a list of prepared
 * renderers. Parameters and flags have to be set first, because the sampling tests and the
 * prototypes read them. The device scale decides the setup flags, their resampling bit feeds the
 * choice of kind, and that kind then selects the pool to fill. The list holds plain pointers into
 * pools that own the renderers, and a refill overwrites those objects in place, so slices of the
 * earlier image must be finished before the next build.
 */
#include "PDF/Render/Images/ImageSliceRendererFactory.h"

#include <cmath>
#include <optional>

#include "Common/Rect.h"

namespace zel {
namespace PDF {

using namespace ImageSliceRenderers;

// Measures the unit square through the matrix, even when the parameters carry a quad of their own.
// A zero width or height counts as one sample.
double ImageSliceRendererFactory::ImageDeviceScale() const noexcept {
  double q[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 8; i += 2) m_params.m.Mult(q[i], q[i + 1]);
  const double w = m_params.width ? m_params.width : 1, h = m_params.height ? m_params.height : 1;
  return ComputeImageSampleScale(q, w, h) / 1.5;
}

Int32 ImageSliceRendererFactory::GetSetupFlags(Int32 kind) const noexcept {
  // The flag bits are laid over the kind's number, so kind 2 with overlap tracking becomes 10.
  Int32 result = kind;
  if (m_params.pixf && m_params.pixf->m_z_buffer) result += 8;
  const double x = ImageDeviceScale();
  const UInt32 f = m_params.image_flags;
  const bool upscaled_bilevel_gray = !(f & (ImageFlags::kImageMask | ImageFlags::kSoftMaskImage)) &&
                                     (f & ImageFlags::kOneBit) && m_params.color_space.IsValid() &&
                                     m_params.color_space.GetType() == ColorSpace::e_device_gray && x > 1;
  const bool no_interpolate = !(f & ImageFlags::kInterpolate);
  const bool smoothing_off = (m_flags & kSmoothingOff) != 0;
  // This test comes first and returns, so nearest sampling wins over both resampling cases below.
  if (ImageSampledNearest(x, !no_interpolate, upscaled_bilevel_gray, smoothing_off)) return result | 1;
  // With high quality on, kind 2 at scale 1.5 becomes 6, while at scale 3 it stays 2.
  if (x <= 2 && !upscaled_bilevel_gray && (m_flags & kHighQualityResampling)) return (result & ~1) | 4;
  // Reduced beyond what the mip levels make up for.
  const Int32 levels = std::clamp(m_params.mip_levels, 0, 30);
  // With two levels the limit is 1/8, so a scale of 0.1 resamples and 0.2 does not. The clamp to
  // 30 keeps the shift within 64 bits.
  if (1.0 / static_cast<double>(Int64{1} << (levels + 1)) > x) return (result & ~1) | 4;
  return result;
}

Int32 ImageSliceRendererFactory::GetRenderType(ImageRenderChoiceInput in) const {
  in.simple_allowed = (m_flags & kSimpleAllowed) != 0;
  in.needs_resampling = (GetSetupFlags(0) & 4) != 0;
  // A clip path only ever sets this; a true value from the caller stays.
  if (m_params.clip_path) in.has_aux_table = true;
  return PDF::GetRenderType(in);
}

void ImageSliceRendererFactory::ParamsQuad(double quad[8]) const noexcept {
  if (m_params.has_quad) {
    std::copy(m_params.quad, m_params.quad + 8, quad);
    return;
  }
  const double unit[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  std::copy(unit, unit + 8, quad);
  for (int i = 0; i < 8; i += 2) m_params.m.Mult(quad[i], quad[i + 1]);
}

UInt32 ImageSliceRendererFactory::CreateScaledSpanRenderers(Int32 kind, const ScaledSpanSetup& setup, UInt32 count) {
  m_list.clear();
  m_kind = count == 0 ? kNoRenderer : kind;
  if (count == 0) return 0;
  // Span renderers own scan converters that do not copy: each is built
  // from the setup.
  m_scaled_spans.clear();
  // The list can keep raw pointers while the vector grows, since growth moves the owning pointers
  // and not the renderers.
  for (UInt32 i = 0; i < count; ++i) {
    m_scaled_spans.push_back(std::make_unique<ScaledSpanRenderer>(setup));
    m_scaled_spans.back()->PrepareImage();
    m_list.push_back(m_scaled_spans.back().get());
  }
  return count;
}

// Both generic kinds report the one pool they share; scaled span renderers are not counted under
// any kind.
UInt32 ImageSliceRendererFactory::PoolSize(Int32 kind) const noexcept {
  switch (kind) {
    case kScaledBGRA: return static_cast<UInt32>(m_scaled4.size());
    case kScaledCMYKA: return static_cast<UInt32>(m_scaled5.size());
    case kScaledMask: return static_cast<UInt32>(m_scaled1.size());
    case kMaskRenderer: return static_cast<UInt32>(m_masks.size());
    case kGenericRenderer:
    case kGenericPlates: return static_cast<UInt32>(m_generic.size());
    case kAccumulation: return static_cast<UInt32>(m_accumulation.size());
    default: return 0;
  }
}

template <class R>
void ImageSliceRendererFactory::Fill(std::vector<std::unique_ptr<R>>& pool, const R& prototype, UInt32 count) {
  // Idle extras are reset too, as the whole pool gets listed: a pool of 4 asked for 2 lists 4.
  for (auto& r : pool) *r = prototype;
  while (pool.size() < count) pool.push_back(std::make_unique<R>(prototype));
  for (auto& r : pool) r->PrepareImage();
  m_list.clear();
  for (auto& r : pool) m_list.push_back(r.get());
}

UInt32 ImageSliceRendererFactory::CreateRenderers(Int32 kind, UInt32 count) {
  m_list.clear();
  m_kind = kind;
  const SliceRendererParams& p = m_params;
  double quad[8];
  ParamsQuad(quad);
  if (count == 0) kind = kNoRenderer;
  switch (kind) {
    case kScaledBGRA:
    case kScaledCMYKA:
    case kScaledMask: {
      ScaledRendererSetup s;
      // The base is 2 for each kind, not its own number: 5 already contains bits 1 and 4 and would
      // read as nearest plus resampling.
      s.flags = GetSetupFlags(2);
      s.pixf = p.pixf;
      s.mask = p.mask;
      std::copy(p.clip_box, p.clip_box + 4, s.clip_box);
      s.m = p.m;
      s.width = p.width;
      s.height = p.height;
      if (kind == kScaledBGRA) {
        if (!p.pixf) break;
        Fill(m_scaled4, SimpleScaledRenderer<4>(s), count);
      } else if (kind == kScaledCMYKA) {
        if (!p.pixf) break;
        Fill(m_scaled5, SimpleScaledRenderer<5>(s), count);
      } else {
        Fill(m_scaled1, SimpleScaledRenderer<1>(s), count);
      }
      break;
    }
    case kMaskRenderer:
      Fill(m_masks,
           AGGMaskRenderer(p.whole_mask_covers ? GetSetupFlags(2) & ~AGGMaskRenderer::kAntiAliased
                                               : GetSetupFlags(2) | AGGMaskRenderer::kAntiAliased,
                           p.mask, quad),
           count);
      break;
    case kGenericRenderer:
    case kGenericPlates: {
      if (!p.pixf) break;
      GenericRendererSetup s;
      s.pixf = p.pixf;
      // Kind 5 draws with the overprint of the image's paint, prepared on
      // the pixel format its renderers copy: the image's plates bound, or
      // the paint kind of its space.
      std::optional<PixFmt> prepared;
      // The copy is declared outside this block because the setup points at it until the pool is
      // filled.
      if (kind == kGenericPlates) {
        prepared.emplace(*p.pixf);
        prepared->PrepareOverprint(&p.overprint_space, p.fill_overprint, p.overprint_mode, 3);
        // The copy's fast path follows the paint it now has.
        prepared->UpdateDirectPixelKind(true);
        s.pixf = &*prepared;
      }
      std::copy(p.clip_box, p.clip_box + 4, s.clip_box);
      std::copy(quad, quad + 8, s.quad);
      s.clip_path = p.clip_path;
      s.color_space = p.color_space;
      s.flags = GetSetupFlags(2);
      s.abort = p.abort;
      s.aliased = p.aliased;
      Fill(m_generic, GenericAGGRenderer(s), count);
      break;
    }
    case kAccumulation: {
      const Common::Rect clip(p.clip_box[0], p.clip_box[1], p.clip_box[2], p.clip_box[3]);
      Fill(m_accumulation,
           AccumulationRenderer(p.m, clip, static_cast<Int32>(p.width), static_cast<Int32>(p.height), p.mask), count);
      break;
    }
    default:
      break;
  }
  // A zero count, an unknown kind or a missing pixel format ends here with an empty list, which
  // makes the factory invalid.
  if (m_list.empty()) m_kind = kNoRenderer;
  return static_cast<UInt32>(m_list.size());
}

}  // namespace PDF
}  // namespace zel
