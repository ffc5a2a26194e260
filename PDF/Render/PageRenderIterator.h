// A page render one element at a time, and the incremental job built on it.
//
// PageRenderIterator walks the level its reader is in through the page
// consumer, one element per Step (a text object or a form with all it holds
// is one element). It binds the reader to the context while it lives and
// closes the clip levels and hinter pushes the walk opened when it ends or
// is destroyed early. An error while an element is drawn is reported and
// the next step draws the next element; the abort byte ends the walk after
// the current element.
//
// RasterJob runs the render set-up of a page, binds the caller's buffer and
// steps the page content on the caller's schedule; the last step merges the
// page's plates. The reader, buffer and page are borrowed for the job's life.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Page.h"
#include "PDF/Render/RastBegin.h"

namespace zel {
namespace PDF {

class BuiltInRasterizer;
class ElementReader;
class IPDFElementReader;
class PageConsumer;
class PageRenderContext;

class PageRenderIterator {
 public:
  // Render mode 0 draws into the caller's buffer, 2 into a plate buffer that
  // the caller composites; `composite` is handed on to that compositing.
  PageRenderIterator(PageRenderContext& ctx, IPDFElementReader& reader, const Common::Matrix2D& device,
                     Int32 render_mode = 0, bool composite = true);
  ~PageRenderIterator();
  PageRenderIterator(const PageRenderIterator&) = delete;
  PageRenderIterator& operator=(const PageRenderIterator&) = delete;

  // Draws the next element; false once none is left or the abort byte is
  // set (then nothing more is drawn).
  bool Step();
  // Whether the walk ended through the abort byte.
  bool Aborted() const noexcept { return m_aborted; }
  Int32 RenderMode() const noexcept { return m_render_mode; }
  bool Composite() const noexcept { return m_composite; }
  const Common::Matrix2D& Device() const noexcept { return m_device; }

 private:
  void Close() noexcept;

  PageRenderContext& m_ctx;
  IPDFElementReader* m_outer_reader;
  std::unique_ptr<PageConsumer> m_consumer;
  Common::Matrix2D m_device;
  Int32 m_render_mode;
  bool m_composite;
  bool m_done = false;
  bool m_aborted = false;
};

class RasterJob {
 public:
  RasterJob();
  ~RasterJob();
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;

  // Sets up the page into the BGRA (4) or CMYKA (5) buffer through the
  // device matrix, within `clip` (page space; null: the page box). The job
  // is done at once when nothing of the page reaches the buffer. Set-up
  // failures are thrown as the library's exception.
  void Begin(BuiltInRasterizer& rasterizer, const Page& page, Byte* buffer, Int32 width, Int32 height,
             Int32 stride, Int32 components, const Common::Matrix2D& device, const Common::Rect* clip,
             const Byte* abort);
  // One element per call: true while elements remain. The call that finds
  // none left merges the page's plates and ends the job.
  bool Step();
  bool Done() const noexcept { return m_done; }
  const RastSetup& Setup() const noexcept { return m_setup; }

 private:
  void Finish();

  BuiltInRasterizer* m_rasterizer = nullptr;
  std::unique_ptr<ElementReader> m_reader;
  std::unique_ptr<PageRenderIterator> m_iterator;
  RastSetup m_setup;
  bool m_done = true;
};

}  // namespace PDF
}  // namespace zel
