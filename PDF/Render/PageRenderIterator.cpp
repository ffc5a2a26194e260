#include "PDF/Render/PageRenderIterator.h"

#include <string>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageConsumer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

PageRenderIterator::PageRenderIterator(PageRenderContext& ctx, IPDFElementReader& reader,
                                       const Common::Matrix2D& device, Int32 render_mode, bool composite)
    : m_ctx(ctx),
      m_outer_reader(ctx.reader),
      m_consumer(std::make_unique<PageConsumer>(ctx, reader)),
      m_device(device),
      m_render_mode(render_mode),
      m_composite(composite) {
  ctx.reader = &reader;
}

PageRenderIterator::~PageRenderIterator() { Close(); }

void PageRenderIterator::Close() noexcept {
  if (!m_consumer) return;
  try {
    m_consumer->Close();
  } catch (...) {
    // Closing clip levels only frees what they hold.
  }
  m_consumer.reset();
  m_ctx.reader = m_outer_reader;
  m_done = true;
}

bool PageRenderIterator::Step() {
  if (m_done) return false;
  if (m_ctx.abort_flag && *m_ctx.abort_flag) {
    m_aborted = true;
    Close();
    return false;
  }
  bool more = false;
  // A plate render draws under the plate lock; between elements another
  // thread may take it to composite what is there so far.
  const bool plates = m_render_mode == 2;
  if (plates) m_ctx.LockPlates();
  struct Unlock {
    PageRenderContext& c;
    bool on;
    ~Unlock() {
      if (on) c.UnlockPlates();
    }
  } unlock{m_ctx, plates};
  m_ctx.MarkDirty();
  try {
    more = m_consumer->Step();
  } catch (const RenderAborted&) {
    m_aborted = true;
  } catch (...) {
    // The reader failed: the walk cannot go on; the caller reports it.
    Close();
    throw;
  }
  if (!more) Close();
  return more;
}

RasterJob::RasterJob() = default;

RasterJob::~RasterJob() {
  m_iterator.reset();
  if (m_reader) m_reader->End();
}

void RasterJob::Begin(BuiltInRasterizer& rasterizer, const Page& page, Byte* buffer, Int32 width, Int32 height,
                      Int32 stride, Int32 components, const Common::Matrix2D& device, const Common::Rect* clip,
                      const Byte* abort) {
  m_iterator.reset();
  if (m_reader) m_reader->End();
  m_reader.reset();
  m_done = true;
  m_rasterizer = &rasterizer;
  if (components != 5) components = 4;
  if (!rasterizer.RastBegin(page, buffer, width, height, components, false, clip, nullptr, m_setup)) return;
  PageRenderContext& ctx = rasterizer.Context();
  if (!ctx.Initialize(buffer, width, height, stride, device, m_setup.visible, abort, page.GetSDFObj()->GetDoc(),
                      components))
    return;
  m_reader = std::make_unique<ElementReader>();
  m_reader->Begin(page.GetSDFObj(), nullptr);
  m_iterator = std::make_unique<PageRenderIterator>(ctx, *m_reader, device);
  m_done = false;
}

bool RasterJob::Step() {
  if (m_done) return false;
  bool more = false;
  try {
    more = m_iterator->Step();
  } catch (const Common::Exception& e) {
    m_rasterizer->Context().ReportError(e.what());
  }
  if (!more) Finish();
  return more;
}

void RasterJob::Finish() {
  const bool aborted = m_iterator && m_iterator->Aborted();
  m_iterator.reset();
  if (m_reader) m_reader->End();
  m_reader.reset();
  m_done = true;
  // The spot plates of the page go into the buffer, unless the job was
  // cancelled: then the buffer keeps what was drawn so far.
  if (!aborted) m_rasterizer->Context().FinishStage(0, false);
}

}  // namespace PDF
}  // namespace zel
