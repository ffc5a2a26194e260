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
// RasterJob is the road of one page render: the render set-up (with the
// optional-content context and the reader begun on the page), the binding
// of the target the set-up's render path asks for, the page content one
// element per step (none for an XFA wrapper), and at the end the plates
// merged, the annotations drawn, the page brought onto the output and the
// output post-processed. The reader, buffers and page are borrowed for the
// job's life.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Page.h"
#include "PDF/Render/RastBegin.h"

namespace zel {
namespace PDF {

class BuiltInRasterizer;
class IPDFElementReader;
class iAnnotLayerProvider;
class iAnnotationSource;
class PageConsumer;
class PageRenderContext;
struct SeparationBitmap;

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

// Where the content of a page is drawn, chosen once the set-up knows the
// render path: the output itself (no buffer) or a page buffer of its own.
struct RasterTarget {
  Byte* buffer = nullptr;  // null: the output
  Int32 stride = 0;
  Int32 components = 4;
  // 2: each element is drawn under the plate lock (a page buffer that
  // another thread may composite between elements).
  Int32 render_mode = 0;
  // The last output update composites the page buffer into the context's
  // output target (set by the chooser) once the annotations are drawn.
  bool composite = false;
  // `paper` (blue, green, red, alpha) is laid under the finished page
  // before it is post-processed: content drawn onto a cleared output.
  bool lay_paper = false;
  Byte paper[4] = {255, 255, 255, 255};
};

// One page render into a caller's bitmap.
struct RasterRequest {
  Byte* buffer = nullptr;  // the output: BGRA (4) or CMYKA (5)
  Int32 width = 0;
  Int32 height = 0;
  Int32 stride = 0;
  Int32 components = 4;
  Common::Matrix2D device;
  const Common::Rect* clip = nullptr;  // page space; null: the page box
  const Byte* abort = nullptr;
  // Dots per inch that field highlights are scaled for; 0 or below: 1:1.
  double resolution = -1;
  // Pixels (x1, y1, x2, y2) the drawing is held to; null: the buffer.
  const Int32* pixel_limit = nullptr;
  // Device edges of the page that end inside the first or last pixel are
  // moved out to the bitmap's edge (an unclipped page fills its bitmap).
  bool fill_edge_pixels = false;
  bool force_general = false;
  // The target for the set-up's result; null draws into the output.
  std::function<RasterTarget(const RastSetup&)> target;
  // The annotations drawn over the page (null: the page's own) and an
  // optional provider of a layer per annotation.
  iAnnotationSource* annotations = nullptr;
  iAnnotLayerProvider* annotation_layers = nullptr;
};

class RasterJob {
 public:
  RasterJob();
  ~RasterJob();
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;

  // Runs the set-up of the page on `rasterizer` and binds the target; the
  // page is begun on `reader`. The job is done at once when nothing of the
  // page reaches the buffer (nothing is drawn then), and after the
  // finishing steps for an XFA wrapper, whose content is not drawn.
  // Set-up failures go to the error callback; a failure of the target
  // chooser is thrown.
  void Begin(BuiltInRasterizer& rasterizer, IPDFElementReader& reader, const Page& page,
             const RasterRequest& request);
  // One element per call: true while elements remain. The call that finds
  // none left finishes the page: the plates merged (or, with `spots`, the
  // process plates merged and the spot plates collected into `spots`,
  // their samples into `buffers`), annotations drawn, the page composited
  // or laid on its paper, the output post-processed. After an abort only
  // the paper is laid.
  bool Step(std::vector<SeparationBitmap>* spots = nullptr, std::vector<std::vector<Byte>>* buffers = nullptr);
  bool Done() const noexcept { return m_done; }
  // Whether the walk ended through the abort byte.
  bool Aborted() const noexcept { return m_aborted; }
  // Whether the target was bound (the page reached the buffer).
  bool Bound() const noexcept { return m_bound; }
  bool PaperLaid() const noexcept { return m_paper_laid; }
  const RastSetup& Setup() const noexcept { return m_setup; }

 private:
  void Finish(std::vector<SeparationBitmap>* spots, std::vector<std::vector<Byte>>* buffers);
  void EndReader() noexcept;

  BuiltInRasterizer* m_rasterizer = nullptr;
  IPDFElementReader* m_reader = nullptr;
  const Page* m_page = nullptr;
  std::unique_ptr<PageRenderIterator> m_iterator;
  RasterRequest m_request;
  RasterTarget m_target;
  RastSetup m_setup;
  Common::Rect m_visible;
  bool m_done = true;
  bool m_aborted = false;
  bool m_bound = false;
  bool m_paper_laid = false;
};

}  // namespace PDF
}  // namespace zel
