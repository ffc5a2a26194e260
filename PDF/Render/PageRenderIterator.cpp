#include "PDF/Render/PageRenderIterator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "PDF/IElementReader.h"
#include "PDF/Render/AnnotDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageConsumer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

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

namespace {

// The visible page box with device edges that end inside the bitmap's
// first or last pixel moved out to the bitmap's edge: the bitmap counts the
// part pixel at the page's far edge, and the page fills it rather than
// fading into the paper. Turned or skewed device matrices keep the box.
Common::Rect FillEdgePixels(const Common::Rect& visible, const Common::Matrix2D& m, Int32 w, Int32 h) {
  if (!((m.m_b == 0 && m.m_c == 0) || (m.m_a == 0 && m.m_d == 0))) return visible;
  Common::Rect d = visible;
  d.TransformCorners(m);
  d.Normalize();
  if (d.x1 > 0 && d.x1 < 1) d.x1 = 0;
  if (d.y1 > 0 && d.y1 < 1) d.y1 = 0;
  if (d.x2 > w - 1 && d.x2 < w) d.x2 = w;
  if (d.y2 > h - 1 && d.y2 < h) d.y2 = h;
  const Common::Matrix2D inv = m.Inverse();
  if (!std::isfinite(inv.m_a + inv.m_b + inv.m_c + inv.m_d + inv.m_h + inv.m_v)) return visible;
  d.TransformCorners(inv);
  d.Normalize();
  return d;
}

}  // namespace

RasterJob::RasterJob() = default;

RasterJob::~RasterJob() {
  m_iterator.reset();
  EndReader();
}

void RasterJob::EndReader() noexcept {
  if (!m_reader) return;
  IPDFElementReader* reader = m_reader;
  m_reader = nullptr;
  try {
    reader->End();
  } catch (...) {
    // Ending the page only releases what the reader holds.
  }
}

void RasterJob::Begin(BuiltInRasterizer& rasterizer, IPDFElementReader& reader, const Page& page,
                      const RasterRequest& request) {
  m_iterator.reset();
  EndReader();
  m_done = true;
  m_aborted = false;
  m_bound = false;
  m_paper_laid = false;
  m_rasterizer = &rasterizer;
  m_page = &page;
  m_request = request;
  m_target = RasterTarget();
  const Int32 components = request.components == 5 ? 5 : 4;
  if (!rasterizer.RastBegin(page, request.buffer, request.width, request.height, components, request.force_general,
                            request.clip, request.abort, m_setup, &reader))
    return;
  m_reader = &reader;
  if (request.target) m_target = request.target(m_setup);
  if (!m_target.buffer) {
    m_target.buffer = request.buffer;
    m_target.stride = request.stride;
    m_target.components = components;
  }
  m_visible = request.fill_edge_pixels && !request.clip
                  ? FillEdgePixels(m_setup.visible, request.device, request.width, request.height)
                  : m_setup.visible;
  PageRenderContext& ctx = rasterizer.Context();
  SDF::SDFDoc* doc = page.GetSDFObj()->GetDoc();
  RenderRegion region;
  region.pixel_limit = request.pixel_limit;
  if (!ctx.Initialize(m_target.buffer, request.width, request.height, m_target.stride, request.device, m_visible,
                      request.abort, doc, m_target.components, region)) {
    EndReader();
    return;
  }
  m_bound = true;
  m_done = false;
  // A wrapper of an XFA form shows a placeholder instead of its page.
  if (doc && IsXFAWrapper(*doc)) {
    Finish(nullptr, nullptr);
    return;
  }
  m_iterator = std::make_unique<PageRenderIterator>(ctx, reader, request.device, m_target.render_mode,
                                                    m_target.composite);
}

bool RasterJob::Step(std::vector<SeparationBitmap>* spots, std::vector<std::vector<Byte>>* buffers) {
  if (m_done) return false;
  bool more = false;
  try {
    more = m_iterator && m_iterator->Step();
  } catch (const Common::Exception& e) {
    m_rasterizer->Context().ReportError(e.what());
  }
  if (!more) Finish(spots, buffers);
  return more;
}

void RasterJob::Finish(std::vector<SeparationBitmap>* spots, std::vector<std::vector<Byte>>* buffers) {
  m_aborted = (m_iterator && m_iterator->Aborted()) || (m_request.abort && *m_request.abort);
  m_iterator.reset();
  // The page finish ends the reader's page.
  IPDFElementReader* reader = m_reader;
  m_reader = nullptr;
  m_done = true;
  PageRenderContext& ctx = m_rasterizer->Context();
  // The plates of the page go into the target (spot plates handed out
  // when asked for), unless the job was cancelled: then the target keeps
  // what was drawn so far.
  try {
    if (spots && buffers) {
      if (!m_aborted) *spots = ctx.TakeSeparations(*buffers);
    } else {
      ctx.FinishStage(0, false);
    }
  } catch (const Common::Exception& e) {
    ctx.ReportError(e.what());
  }
  BuiltInRasterizer::PageFinish finish;
  finish.reader = reader;
  finish.page = m_page;
  finish.annotations = m_request.annotations;
  finish.annotation_layers = m_request.annotation_layers;
  finish.target = m_target.buffer;
  finish.target_stride = m_target.stride;
  finish.target_components = m_target.components;
  finish.output = m_request.buffer;
  finish.width = m_request.width;
  finish.height = m_request.height;
  finish.output_stride = m_request.stride;
  finish.output_components = m_request.components == 5 ? 5 : 4;
  finish.device = m_request.device;
  finish.visible = m_setup.visible;
  finish.abort = m_request.abort;
  finish.resolution = m_request.resolution;
  finish.pixel_limit = m_request.pixel_limit;
  finish.composite = m_target.composite;
  finish.lay_paper = m_target.lay_paper;
  std::memcpy(finish.paper, m_target.paper, 4);
  finish.lock_output = spots != nullptr;
  m_paper_laid = m_rasterizer->FinishPage(finish);
}

}  // namespace PDF
}  // namespace zel
