#include "PDF/Render/Images/ParallelImageRenderer.h"

#include <cstring>
#include <limits>

#include "Common/Exception.h"
#include "Common/TimingStats.h"
#include "PDF/Color/ColorSpaceWithTransfer.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

using namespace ImageRendererFlags;

namespace {

// Every lent buffer back into the pool. The free list has room for every
// buffer the pool made, so this does not allocate; should it fail, the
// buffers stay lent and the next image takes fresh ones.
void TakeAllBack(LargeBufferPool& pool) noexcept {
  try {
    pool.ReleaseAll();
  } catch (...) {
  }
}

}  // namespace

UInt32 ParallelImageRenderer::SwitchFlags(const PageRenderContext& ctx) noexcept {
  UInt32 f = 0;
  // High-quality resampling smooths too.
  if (ctx.image_smoothing || ctx.image_smoothing_option) f |= kSmoothing;
  if (ctx.flatten_analysis != nullptr) f |= kAnalysis;
  return f;
}

ParallelImageRenderer::ParallelImageRenderer(PageRenderContext& ctx) : m_ctx(&ctx) {
  m_flags = SwitchFlags(ctx);
  m_black_images = ctx.BlackImages();
  if (!(m_flags & kSmoothing)) m_factory_bits |= ImageSliceRendererFactory::kSmoothingOff;
  m_factory.SetFlags(m_factory_bits);
  const Int32 workers = ctx.ImageWorkers();
  m_threads = Common::PipelineThreadCount(workers <= 0 ? 0u : static_cast<UInt32>(workers));
  SetFlag(kHighQuality, ctx.image_smoothing_option);
}

void ParallelImageRenderer::SetElementReader(IElementReader* target) {
  m_target = target;
  if (m_target) m_target->SetMode(QualityMode());
}

void ParallelImageRenderer::ResetBuffers() {
  TakeAllBack(m_pool);
  m_pool.FreeUnusedHeap();
}

void ParallelImageRenderer::SetFlag(UInt32 bits, bool on) noexcept {
  ImageRenderer::SetFlag(bits, on);
  if (bits & kHighQuality) {
    if (on) {
      SetFlag(kSmoothing, true);
      m_factory_bits |= ImageSliceRendererFactory::kHighQualityResampling;
    } else {
      m_factory_bits &= ~ImageSliceRendererFactory::kHighQualityResampling;
    }
  }
  if (bits & kSmoothing) {
    if (on)
      m_factory_bits &= ~ImageSliceRendererFactory::kSmoothingOff;
    else
      m_factory_bits |= ImageSliceRendererFactory::kSmoothingOff;
  }
  m_factory.SetFlags(m_factory_bits);
  if (m_target) m_target->SetMode(QualityMode());
}

void ParallelImageRenderer::Sync(const PageRenderContext& ctx) {
  m_black_images = ctx.BlackImages();
  const UInt32 want = SwitchFlags(ctx);
  // High-quality resampling implies smoothing: it goes first so that a
  // smoothing switch turned off afterwards wins.
  const bool hq = ctx.image_smoothing_option;
  if (hq != ((m_flags & kHighQuality) != 0)) SetFlag(kHighQuality, hq);
  for (UInt32 bit : {kSmoothing, kAnalysis})
    if ((want & bit) != (m_flags & bit)) SetFlag(bit, (want & bit) != 0);
  if (ctx.reader != m_target) SetElementReader(ctx.reader);
}

ParallelImageRenderer::ImageScope::ImageScope(ParallelImageRenderer& r) noexcept : m_r(r) {
  if (m_r.m_depth++ == 0) TakeAllBack(m_r.m_pool);
}

ParallelImageRenderer::ImageScope::~ImageScope() {
  if (--m_r.m_depth != 0) return;
  TakeAllBack(m_r.m_pool);
  if (m_r.PoolBytes() > kKeptPoolBytes) m_r.ReleaseUnusedBuffers();
}

UInt64 ParallelImageRenderer::PoolBytes() const noexcept {
  UInt64 n = 0;
  for (UInt32 i = 0; i < m_pool.BufferCount(); ++i) n += m_pool.GetBuffer(i).Size();
  return n;
}

Byte* ParallelImageRenderer::AcquireZeroed(UInt64 bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<UInt32>::max()) return nullptr;
  try {
    const LargeBufferPool::Lease lease = m_pool.Acquire(static_cast<UInt32>(bytes));
    if (!lease.data) return nullptr;
    std::memset(lease.data, 0, static_cast<size_t>(bytes));
    return lease.data;
  } catch (const Common::Exception&) {
    return nullptr;
  }
}

namespace {


}  // namespace

std::unique_ptr<ImageTransferConverter> ImageTransferConverter::Make(const ColorSpace& cs, SDF::Obj* transfer) {
  if (!transfer || transfer->IsName() || transfer->IsNull() || !cs.IsValid()) return nullptr;
  auto t = std::make_unique<ImageTransferConverter>();
  try {
    t->m_space = ColorSpace(cs.GetSDFObj(), transfer, nullptr);
  } catch (const Common::Exception&) {
    return nullptr;
  }
  const auto* wrapped = dynamic_cast<const Color::ColorSpaceWithTransfer*>(t->m_space.GetImpl());
  if (!wrapped) return nullptr;
  const Int32 functions = wrapped->GetFunctionCount();
  for (Int32 k = 0; k < 3; ++k)
    for (UInt32 v = 0; v < 256; ++v) t->m_rgb[k][v] = wrapped->TableAt(functions == 1 ? 0 : k, static_cast<Byte>(v));
  t->m_neutral = std::memcmp(t->m_rgb[0], t->m_rgb[1], 256) == 0 && std::memcmp(t->m_rgb[1], t->m_rgb[2], 256) == 0;
  return t;
}

void ImageTransferConverter::BlueGreenRedTables(Byte* out) const noexcept {
  for (Int32 k = 0; k < 3; ++k)
    for (UInt32 v = 0; v < 256; ++v) out[(2 - k) * 256 + v] = m_rgb[k][v];
}

ColorSpace ImageConverterSpace(const CachedImage& record) {
  if (!(record.GetFlags() & (ImageFlags::kGray | ImageFlags::kSpotOutput))) return ColorSpace();
  ColorSpace cs = record.GetColorSpace();
  if (cs.IsValid() && cs.GetType() == ColorSpace::e_indexed) cs = cs.GetBaseColorSpace();
  return cs.IsValid() ? cs : ColorSpace::CreateDeviceGray();
}

std::unique_ptr<ImageTransferConverter> RecordTransfer(const CachedImage& record) {
  if (!record.GetGStateObject()) return nullptr;
  const ColorSpace cs = ImageConverterSpace(record);
  return cs.IsValid() ? ImageTransferConverter::Make(cs, record.GetGStateObject()) : nullptr;
}

ImageRenderParams PrepareImageRenderParams(PageRenderContext& ctx, Element& e) {
  ImageRenderParams params;
  const Int32 channels = static_cast<Int32>(ctx.pixf.m_alpha_index);
  const bool spot = ctx.pixf.m_plate_list && ctx.pixf.m_plate_list->Count() != 0;
  // A stencil mask is one bit and nothing else: no record is needed (inline
  // stencils draw the glyphs of bitmap fonts, thousands to a page).
  if (e.IsImageMask()) {
    params.flags = ImageFlags::kImageMask | ImageFlags::kOneBit;
  } else {
    // The page's record of an image XObject, when it was made for a state
    // of the same transfer function and the page has no spot plates; else
    // one of this drawing's own, described without opening its samples.
    if (!spot && ctx.image_records && e.GetType() == Element::e_image && e.GetXObject()) {
      std::shared_ptr<CachedImage> r = ctx.image_records->Find(e, channels);
      GState* gs = e.GetGState();
      SDF::Obj* transfer = gs ? gs->GetTransfer() : nullptr;
      if (transfer && transfer->IsName()) transfer = nullptr;
      if (r && r->GetGStateObject() == transfer) params.record = std::move(r);
    }
    if (!params.record) {
      try {
        params.record = std::make_shared<CachedImage>(e, channels, true, spot, false);
      } catch (const Common::Exception&) {
        params.record.reset();
      }
    }
    if (params.record) params.flags = params.record->GetFlags();
  }
  if (spot) params.flags |= ImageFlags::kSpotOutput;

  if (params.record) {
    params.color_space = ImageConverterSpace(*params.record);
    params.transfer = RecordTransfer(*params.record);
    if (params.transfer) params.color_space = params.transfer->ConvertedSpace();
  } else if (params.flags & (ImageFlags::kGray | ImageFlags::kSpotOutput)) {
    // A stencil mask on spot plates, or an image no record describes.
    params.color_space = ColorSpace::CreateDeviceGray();
    if (GState* gs = e.GetGState()) params.transfer = ImageTransferConverter::Make(params.color_space, gs->GetTransfer());
    if (params.transfer) params.color_space = params.transfer->ConvertedSpace();
  }

  ImageRenderChoiceInput& c = params.choice;
  c.is_mask = e.IsImageMask();
  c.image_flags = params.flags;
  c.has_color_space = params.color_space.IsValid();
  c.color_space_kind = c.has_color_space ? params.color_space.GetType() : 0;
  c.has_transfer = params.transfer != nullptr;
  c.plate_channels = static_cast<Int32>(ctx.pixf.m_pixel_bytes);
  c.plate_process_channels = channels;
  return params;
}

// Defined here so that the context's header needs the renderer's name only.
void PageRenderContext::CreateImageRenderer() { image_renderer = std::make_unique<ParallelImageRenderer>(*this); }

}  // namespace PDF
}  // namespace zel
