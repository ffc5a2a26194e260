#include "PDF/Render/Images/ImagePipeline.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/ImageRenderChoice.h"

namespace zel {
namespace PDF {
namespace parallel_pipeline {

ImagePipelineTBB::ImagePipelineTBB(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                                   const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held,
                                   Int32 fast_mip)
    : m_image(image), m_fast_mip(fast_mip), m_spec(spec), m_renderers(renderers), m_renderer_count(renderer_count) {
  ZEL_VERIFY(renderers != nullptr && renderer_count >= 1 && spec.width > 0 && spec.height > 0 &&
                 spec.first_level >= 0 && spec.first_level <= 24,
             "Bad Allocation");
  const bool released = image && (image->GetFlags() & ImageFlags::kReleased);
  if (!released) {
    m_rows = rows ? rows : image ? image->GetData().get() : nullptr;
  }
  if (!m_rows) {
    if (!held || !held->first) RequireSourceData(nullptr);
    m_held = *held;
  }
  m_spec.fast_mip = (fast_mip & 1) != 0;
  // Never more tokens than slices.
  const Int64 slices = ImageSliceCount(spec);
  m_spec.tokens = static_cast<UInt32>(std::clamp<Int64>(std::min<Int64>({spec.tokens, renderer_count, slices}), 1, 2));
}

bool ImagePipelineTBB::Run() {
  m_error.clear();
  m_stats = SliceRunStats();
  if (!m_rows) return RenderHeldImageSlices(m_held, m_spec, m_renderers, m_renderer_count, &m_stats);
  return RunImageSlices(*m_rows, m_spec, m_renderers, m_renderer_count, &m_error, &m_stats);
}

ImagePipeline::ImagePipeline(CachedImage* image, ImageSliceRenderer* const* renderers, UInt32 renderer_count,
                             const SliceRunSpec& spec, Filters::Filter* rows, const HeldImageLevels* held,
                             Int32 fast_mip)
    : m_fast_mip(fast_mip),
      m_inner(std::make_unique<ImagePipelineTBB>(image, renderers, renderer_count, spec, rows, held, fast_mip)),
      m_image(image) {}

ImagePipeline::~ImagePipeline() = default;

bool ImagePipeline::Run() { return m_inner ? m_inner->Run() : false; }

UInt32 ImagePipeline::GetTokenCount() const { return m_inner ? m_inner->GetTokenCount() : 0; }

}  // namespace parallel_pipeline
}  // namespace PDF
}  // namespace zel
