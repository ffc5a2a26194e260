/*
 * Draws page elements into a pixel buffer and hands the result on to an output target or raster
 * file. Initialize binds the buffer, matrix and clip and must come first; RenderAll or BeginRender
 * then steps a PageRenderIterator over the content. A fill or stroke first becomes an outline in
 * the shared rasterizer `ras`, then FillShape chooses colour, pattern and soft mask, and
 * FillRasterized composites it through the clip. FinishStage ends the render: plates are merged,
 * the target is unpremultiplied, the last output is written. One mutex guards output copying, a
 * second, recursive one guards the separation plates.
 */
#include "PDF/Render/PageRenderContext.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "Common/Exception.h"
#include "Common/Geometry/StrokePipeline.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/GlyphPathElement.h"
#include "PDF/Render/RenderStatistics.h"
#include "PDF/Render/CellPaint.h"
#include "PDF/IElementReader.h"
#include "PDF/ElementWalker.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/EnhancedPathHinter.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/ParallelImageRenderer.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/PageConsumer.h"
#include "PDF/Render/PageRenderIterator.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/PatternPaint.h"
#include "PDF/Render/SoftMaskRender.h"
#include "PDF/Render/RenderThroughClip.h"

namespace zel {
namespace PDF {

namespace {

// ReportUnsupported indexes this table by kind, so the texts must stay in the order of the
// Unsupported values.
constexpr const char* kUnsupportedText[PageRenderContext::kUnsupportedKinds] = {
    "Error: images are not rendered yet", "Error: shadings are not rendered yet",
    "Error: patterns are not rendered yet", "Error: soft masks are not rendered yet"};

UInt32 CapOf(Int32 pdf_cap) noexcept {
  switch (pdf_cap) {
    case 1: return AGG::kRoundCap;
    case 2: return AGG::kSquareCap;
    default: return AGG::kButtCap;
  }
}

// A value outside the PDF range falls back to the miter join, as CapOf falls back to the butt cap.
UInt32 JoinOf(Int32 pdf_join) noexcept {
  switch (pdf_join) {
    case 1: return AGG::kRoundJoin;
    case 2: return AGG::kBevelJoin;
    default: return AGG::kMiterJoinRevert;
  }
}

// Only pointers are taken, so the iterator is good as long as the element keeps its arrays.
// Negative counts become 0, and a missing array empties both counts, so callers need to test
// op_count alone.
PathIterator PathOf(Element& e) {
  PathIterator p;
  p.ops = e.GetPathTypes();
  p.op_count = static_cast<UInt32>(std::max<Int32>(e.GetPathTypesCount(), 0));
  p.points = e.GetPathPoints();
  p.point_count = static_cast<UInt32>(std::max<Int32>(e.GetPathPointCount(), 0));
  if (!p.ops || !p.points) p.op_count = p.point_count = 0;
  return p;
}

}  // namespace

bool IsPathGoodForDash(const Byte* types, UInt32 type_count, const double* points, UInt32 point_count,
                       const std::vector<double>& dashes, double& period) {
  double sum = 0;
  for (const double d : dashes) sum += d;
  period = std::fabs(sum);
  // Keeps the divisions in too_long defined when the dashes add up to zero.
  if (period == 0) period = 1;
  const double limit = 100000;
  UInt32 p = 0;
  double cx = 0, cy = 0;
  // The first comparison comes before the subtraction because both counts are unsigned and the
  // difference would wrap.
  const auto need = [&](UInt32 n, const char* condition) {
    if (point_count < p || point_count - p < n)
      throw Common::Exception(condition, __LINE__, "PageRenderContext", "IsPathGoodForDash",
                              "Path data is inconsistent");
  };
  // Written as negated `<=` so that a coordinate that is not a number counts as too long.
  const auto too_long = [&](double dx, double dy) {
    return !(std::fabs(dx) / period <= limit) || !(std::fabs(dy) / period <= limit);
  };
  for (UInt32 i = 0; i < type_count; ++i) {
    switch (types[i]) {
      case 1:
        need(2, "point_no + 2 <= points_count");
        cx = points[p], cy = points[p + 1];
        p += 2;
        break;
      case 2:
        need(2, "point_no + 2 <= points_count");
        if (too_long(points[p] - cx, points[p + 1] - cy)) return false;
        cx = points[p], cy = points[p + 1];
        p += 2;
        break;
      // A curve is measured by its chord, from the current point to its end point; the control
      // points are not looked at.
      case 3:
        need(6, "point_no + 6 <= points_count");
        if (too_long(points[p + 4] - cx, points[p + 5] - cy)) return false;
        cx = points[p + 4], cy = points[p + 5];
        p += 6;
        break;
      // A rectangle carries x, y, width and height: the two sizes are tested, and the current
      // point becomes its corner.
      case 5:
        need(4, "point_no + 4 <= points_count");
        if (too_long(points[p + 2], points[p + 3])) return false;
        cx = points[p], cy = points[p + 1];
        p += 4;
        break;
      default:
        break;
    }
  }
  return true;
}

// `mutex` is held while the page is copied to the target or the target is rewritten. `plates` is
// recursive, so a thread that holds it may lock it again. `plates_wanted` tells the holder that
// another thread is waiting.
struct PageRenderContext::OutputMutex {
  boost::mutex mutex;
  boost::recursive_mutex plates;
  std::atomic<bool> plates_wanted{false};
};

PageRenderContext::PageRenderContext()
    : hinter(std::make_unique<EnhancedPathHinter>()), m_output_mutex(std::make_unique<OutputMutex>()) {}

// Defined here because OutputMutex is a complete type only in this file, which the unique_ptr
// needs to delete it.
PageRenderContext::~PageRenderContext() = default;

void PageRenderContext::Lock() { m_output_mutex->mutex.lock(); }

void PageRenderContext::Unlock() { m_output_mutex->mutex.unlock(); }

// The flag is raised only when the first try fails, so a long-running holder can poll PlatesWanted
// and let go early. A thread that already owns the lock gets through at the first try.
void PageRenderContext::LockPlates() {
  OutputMutex& m = *m_output_mutex;
  if (m.plates.try_lock()) return;
  m.plates_wanted = true;
  m.plates.lock();
  m.plates_wanted = false;
}

void PageRenderContext::UnlockPlates() { m_output_mutex->plates.unlock(); }

bool PageRenderContext::PlatesWanted() const noexcept { return m_output_mutex->plates_wanted; }

// Copies the page to the output file, the output buffer or both, and returns 0 when nothing was
// written. Without `force` a page that has not changed since the last copy is skipped. A finished
// render is refused even with `force`, which is why Recomposite lowers m_finished around its call.
Int32 PageRenderContext::UpdateOutput(bool composite, bool unpremultiply, bool force, bool supersede) {
  if (m_finished) return 0;
  // Raised before waiting for the lock, so that a copy running in another thread can stop early;
  // it is lowered again below once the lock is ours, or this copy would cancel itself.
  if (supersede) m_cancel_update = 1;
  boost::unique_lock<boost::mutex> lock(m_output_mutex->mutex);
  // Tested again under the lock, since the render may have finished or another update may have
  // copied the page during the wait.
  if (!force && (m_finished || !m_dirty)) return 0;
  if (supersede) m_cancel_update = 0;
  m_dirty = false;
  const OutputTarget& out = m_output;
  const Int32 page_kind = static_cast<Int32>(pixf.m_pixel_bytes);
  const Byte* page = m_rbuf.row0;
  // A page rendered straight into the target buffer needs no copy.
  if (!page || m_rbuf.width == 0 || m_rbuf.height == 0 || page == out.buffer) return 0;
  // The routines read the page as packed top-down rows.
  const Int64 packed = page_kind == 5 ? (Int64{m_rbuf.width} * 5 + 3) & ~Int64{3} : Int64{m_rbuf.width} * 4;
  // Padded or bottom-up rows are refused. Packed CMYKA rows are rounded up to 4 bytes: a width of
  // 3 gives 15 bytes, so the stride must be 16.
  if (m_rbuf.stride != packed || (page_kind != 4 && page_kind != 5)) return 0;
  const Paper paper = Paper::Make(out.paper[0], out.paper[1], out.paper[2], out.paper[3], out.checkerboard,
                                  out.checker_x, out.checker_y);
  // Only forced updates, such as the final one and Recomposite, pass the plate state on; interim
  // updates blend the page without it.
  SeparationPlates* plate_state = force ? &pixf : nullptr;
  const Int32 w = static_cast<Int32>(m_rbuf.width), h = static_cast<Int32>(m_rbuf.height);
  const std::string& raster_file = out.raster_file.empty() ? output_file_name : out.raster_file;
  if (!raster_file.empty()) {
    // The file is written at the page's own size without scaling, so the target has to have the
    // same size.
    if (out.width != w || out.height != h) return 0;
    RasterOutputStreamRGBA stream(raster_file, static_cast<UInt32>(w), static_cast<UInt32>(h), page_kind == 4);
    if (page_kind == 4)
      PutBGRAOnBGRABlendRow(stream, page, h, paper, unpremultiply, &m_cancel_update, abort_flag, plate_state);
    else
      PutCMYKAOnBGRABlendRow(stream, page, h, paper, unpremultiply, &m_cancel_update, abort_flag, plate_state);
    // With a buffer as well as a file the page goes to both; the file alone ends the update here.
    if (!out.buffer) return 1;
  }
  return BlendPageWithPlates(out.buffer, out.width, out.height, out.stride, out.kind, paper, page, w, h, page_kind,
                             composite, unpremultiply, &m_cancel_update, abort_flag, plate_state, false);
}

// Describes the page bitmap for CollectSeparations, with null data unless the rows look like
// CMYKA. Dividing stride by width gives 5 from a width of 3 on (16 / 3), but widths 1 and 2 give 8
// / 1 and 12 / 2, hence the two special cases. A negative stride is judged by its size.
PixelImage PageRenderContext::SeparationAlpha() const {
  const UInt32 w = m_rbuf.width;
  const Int64 stride = m_rbuf.stride < 0 ? -Int64{m_rbuf.stride} : Int64{m_rbuf.stride};
  // CMYKA rows: 5 bytes a pixel, rounded up to 4 (which makes the narrowest
  // buffers look wider).
  const bool cmyka = w != 0 && (stride / w == 5 || (w == 1 && stride == 8) || (w == 2 && stride == 12));
  PixelImage alpha;
  alpha.data = cmyka ? m_rbuf.row0 : nullptr;
  alpha.width = w;
  alpha.height = m_rbuf.height;
  alpha.stride = cmyka ? m_rbuf.stride : Int64{w} * 5;
  return alpha;
}

// Collects the plates as they stand and leaves them in place, unlike TakeSeparations. The lock is
// held until the result is built.
std::vector<SeparationBitmap> PageRenderContext::GetSeparations(std::vector<std::vector<Byte>>& buffers) {
  const PixelImage alpha = SeparationAlpha();
  LockPlates();
  // A local guard, so the plates are unlocked also when collecting throws.
  struct Unlock {
    PageRenderContext& c;
    ~Unlock() { c.UnlockPlates(); }
  } unlock{*this};
  return CollectSeparations(plates, buffers, alpha);
}

// Merges, collects and then empties the plates under a single lock, so that no other holder of the
// lock sees them half done. Clearing has to come last: the list and the plate state in pixf are
// both what the collection is built from or tied to.
std::vector<SeparationBitmap> PageRenderContext::TakeSeparations(std::vector<std::vector<Byte>>& buffers) {
  const PixelImage alpha = SeparationAlpha();
  LockPlates();
  struct Unlock {
    PageRenderContext& c;
    ~Unlock() { c.UnlockPlates(); }
  } unlock{*this};
  MergePlates(true);
  std::vector<SeparationBitmap> spots = CollectSeparations(plates, buffers, alpha);
  plates.Clear();
  pixf.ClearPlateState();
  return spots;
}

// Writes the page to its target once more after the render has ended. It accepts only the very
// target that is bound: buffer, size, stride and kind must all match, otherwise it returns 0.
Int32 PageRenderContext::Recomposite(const Byte* buffer, Int32 width, Int32 height, Int32 stride, Int32 kind) {
  const OutputTarget& out = m_output;
  if (!buffer || buffer != out.buffer || width != out.width || height != out.height || stride != out.stride ||
      kind != out.kind)
    return 0;
  // The plates lock is taken first and UpdateOutput then takes the output mutex; code that needs
  // both must keep this order to avoid a deadlock.
  LockPlates();
  struct Unlock {
    PageRenderContext& c;
    ~Unlock() { c.UnlockPlates(); }
  } unlock{*this};
  const bool finished = m_finished;
  // UpdateOutput returns at once on a finished render, so the flag is lowered for the call and put
  // back afterwards.
  m_finished = false;
  const Int32 written = UpdateOutput(true, false, true, false);
  m_finished = finished;
  return written;
}

// Works in place on the output target, not on the page bitmap, and holds the output mutex so that
// no update writes the buffer meanwhile.
void PageRenderContext::Unpremultiply() {
  boost::unique_lock<boost::mutex> lock(m_output_mutex->mutex);
  // Keeps m_busy raised for as long as the buffer is being rewritten, and lowers it on every way
  // out.
  struct BusyFlag {
    std::atomic<bool>& busy;
    explicit BusyFlag(std::atomic<bool>& b) : busy(b) { busy = true; }
    ~BusyFlag() { busy = false; }
  } busy{m_busy};
  const OutputTarget& out = m_output;
  // Only 4 and 5 byte kinds are converted. The namespace qualifier is needed because this method
  // hides the free function of the same name.
  if (out.buffer && (out.kind == 4 || out.kind == 5))
    PDF::Unpremultiply(out.buffer, out.width, out.height, out.stride, out.kind);
}

// `flag` changes meaning with the stage: keep the plates (0), unpremultiply the target at all (1),
// unpremultiply while writing the final output (2). After an abort no stage does its work, but
// stage 2 still marks the render finished, so later updates return at once.
void PageRenderContext::FinishStage(Int32 stage, bool flag) {
  if (abort_flag && *abort_flag) {
    if (stage == 2) {
      m_finished = true;
      m_dirty = false;
    }
    return;
  }
  switch (stage) {
    case 0: {
      LockPlates();
      struct Unlock {
        PageRenderContext& c;
        ~Unlock() { c.UnlockPlates(); }
      } unlock{*this};
      MergePlates(flag);
      break;
    }
    case 1:
      if (flag) Unpremultiply();
      break;
    case 2:
      // Must run before m_finished is set, because UpdateOutput does nothing on a finished render.
      UpdateOutput(true, flag, true, true);
      m_finished = true;
      m_dirty = false;
      break;
    default:
      break;
  }
}

// Looks up the element id kept for a pixel, or -1 outside the map. The index is computed in 64
// bits so that large maps do not overflow: x 5, y 2 at width 100 reads entry 205.
Int32 PageRenderContext::GetZIdAt(Int32 x, Int32 y) const noexcept {
  if (z_ids.empty() || z_width <= 0 || x < 0 || y < 0 || x >= z_width) return -1;
  const UInt64 i = UInt64(x) + UInt64(y) * UInt64(z_width);
  return i < z_ids.size() ? z_ids[i] : -1;
}

// The first threshold doubles as the clip analysis threshold, the same field the "clip analysis
// threshold" option sets, so whichever call comes last wins.
void PageRenderContext::SetFlattenerThresholds(double a, double b, double c) noexcept {
  m_flattener_thresholds[0] = a;
  m_flattener_thresholds[1] = b;
  m_flattener_thresholds[2] = c;
  clip_analysis_threshold = a;
}

void PageRenderContext::ReleaseMemory() {
  glyph_cache.Clear();
  annot_scratch.reset();
  annot_scratch_source = nullptr;
  annot_scratch_bytes = 0;
  // Emptied but not dropped: the presence of this cache is what switches cell drawing on in
  // FillPath and StrokePath. Contexts that inherited it share the same object and lose the cells
  // too.
  if (glyph_cells) glyph_cells->Clear();
  type3_cells.reset();
  mask_cache.reset();
  type3_glyphs.reset();
  group_buffers.reset();
  shading_samples.reset();
  if (image_renderer) image_renderer->ResetBuffers();
  // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
  std::vector<Byte>().swap(m_path_ops);
  std::vector<double>().swap(m_path_coords);
  std::vector<Common::Matrix2D>().swap(m_render_tfm);
}

void PageRenderContext::SetGamma(double g) {
  Int32 table[256];
  // When no table can be built for the value, the rasterizer keeps the one it has.
  if (BuildGammaTable(g, table)) ras.SetGammaTable(table);
}

// The statistics keep just the latest text. A null text leaves them alone but is still passed to
// the callback.
void PageRenderContext::ReportError(const char* text) {
  if (statistics && text) statistics->text = text;
  if (m_error_callback) m_error_callback(text, m_error_data);
}

// Each kind is reported once per page; Initialize clears the marks.
void PageRenderContext::ReportUnsupported(Unsupported kind) {
  if (kind >= kUnsupportedKinds || m_reported[kind]) return;
  m_reported[kind] = true;
  ReportError(kUnsupportedText[kind]);
}

// Binds the context to one page buffer and sets the starting state of a render. Returns false when
// there is nothing to draw on: no buffer, an empty size, or a clip that misses the buffer. The
// per-page caches and flags at the top are reset even then.
bool PageRenderContext::Initialize(Byte* buffer, Int32 width, Int32 height, Int32 stride,
                                   const Common::Matrix2D& dev, const Common::Rect& clip_rect, const Byte* abort,
                                   const void* document, Int32 components, const RenderRegion& region) {
  // The kept scratch document of generated appearances has outlines of
  // its own, so that a page and its appearances do not empty each other's.
  glyph_cache.SelectDocument(document, annot_scratch && document == annot_scratch.get()
                                           ? std::shared_ptr<const void>(annot_scratch)
                                           : std::shared_ptr<const void>());
  m_document = document;
  if (m_max_z_elements == 0) m_max_z_elements = kDefaultMaxZElements;
  // One below the first id, since IncrementZId counts up before the id is used.
  z_id = -1;
  m_render_tfm.clear();
  tile_cells.reset();
  mask_cache.reset();
  type3_glyphs.reset();
  // Records taken over by InheritSettings are kept, so nested contexts go on sharing them;
  // otherwise each page starts with a fresh table.
  if (!m_inherited_records || !image_records) image_records = std::make_shared<ImageRecordTable>();
  CreateImageRenderer();
  m_finished = false;
  m_dirty = false;
  m_cancel_update = 0;
  if (!buffer || width <= 0 || height <= 0) return false;
  // Every count other than 5 is treated as 4 bytes a pixel.
  if (components != 5) components = 4;
  const Int64 row_bytes = stride != 0 ? stride : Int64{width} * components;
  m_rbuf.Attach(buffer, static_cast<UInt32>(width), static_cast<UInt32>(height), static_cast<Int32>(row_bytes));
  Attach(&m_rbuf, static_cast<UInt32>(components - 1));
  if (!region.keep_plates) plates.Clear();
  pixf.ClearPlateState();
  // Without overprint the list is null, which also turns MergePlates into a no-op.
  pixf.SetPlateList(overprint_active ? &plates : nullptr);
  pixf.m_overprint_sim = overprint_active;
  pixf.SetBlendCode(Rast::kBlendNormal);
  abort_flag = abort;
  device = dev;
  transform = dev;
  in_progress.clear();
  nesting = 0;
  std::fill(std::begin(m_reported), std::end(m_reported), false);
  hinter->Reset();

  // The clip rectangle's corners in device space.
  Common::Rect bounds = clip_rect;
  // Turns `bounds` from page space into its device box in place and leaves the four transformed
  // corners in m_page_quad.
  SetPageQuad(bounds, dev);
  const double* q = m_page_quad;
  SetMarginRegion(region.margins, width, height);
  // The lower edges are taken one pixel further in than the upper ones: a limit of 10 to 50 leaves
  // 11 to 50.
  if (const Int32* l = region.pixel_limit) {
    bounds.x1 = std::max<double>(bounds.x1, l[0] + 1.0);
    bounds.y1 = std::max<double>(bounds.y1, l[1] + 1.0);
    bounds.x2 = std::min<double>(bounds.x2, l[2]);
    bounds.y2 = std::min<double>(bounds.y2, l[3]);
  }
  Common::Rect box(std::max(0.0, bounds.x1), std::max(0.0, bounds.y1), std::min<double>(width, bounds.x2),
                   std::min<double>(height, bounds.y2));
  // Negated, so that a box with coordinates that are not numbers is rejected together with an
  // empty one.
  if (!(box.x1 < box.x2 && box.y1 < box.y2)) return false;
  clip.ClipRect(ras, box);
  hinter->SetDeviceClipPolygon(q);
  // The first group of equalities holds for an upright or mirrored page, the second for one turned
  // by a quarter. In both cases the rectangle clip set above is already exact.
  const bool axis_aligned = (q[0] == q[6] && q[2] == q[4] && q[1] == q[3] && q[5] == q[7]) ||
                            (q[0] == q[2] && q[4] == q[6] && q[3] == q[5] && q[1] == q[7]);
  // A page at any other angle covers less than its bounding box, so the quad itself is clipped as
  // a closed path: one move, three lines, one close.
  if (!axis_aligned) {
    const Byte ops[] = {1, 2, 2, 2, 6};
    ras.Reset();
    ras.SetFillRule(AGG::RasterizerCore::kNonZero);
    clip.ClipPath(ops, 5, q, 8, ras, nullptr);
  }
  return true;
}

// Restricts drawing to strips along the page edges, given as left, top, right and bottom widths.
// Without margins the clip boxes are cleared and the page is drawn whole.
void PageRenderContext::SetMarginRegion(const double* margins, Int32 width, Int32 height) {
  renderer_multi.ResetClipping();
  multi_clip = false;
  m_margin_strips.clear();
  if (!margins) return;
  // Rounds to the nearest pixel, 2.5 to 3 and 2.4 to 2. Negative, infinite and undefined margins
  // count as 0, and the upper bound keeps the cast within Int32.
  const auto px = [](double v) {
    return std::isfinite(v) && v > 0 ? static_cast<Int32>(std::min(v + 0.5, 2147483647.0)) : 0;
  };
  // The bottom strip gets only what the top one leaves, so the two cannot overlap.
  const Int32 left = std::min(px(margins[0]), width), top = std::min(px(margins[1]), height);
  const Int32 right = std::min(px(margins[2]), width), bottom = std::min(px(margins[3]), height - top);
  // Margins that meet leave nothing undrawn between them: the page is drawn
  // whole.
  if (Int64{left} + right >= width) return;
  const Int32 inner_x1 = left, inner_x2 = width - right - 1;
  // Clip boxes include their last pixel. The side strips take the full height and the other two
  // only the columns between them, so no pixel is painted twice: at width 100 with left 10 and
  // right 20 the inner columns are 10 to 79 and the right box is 80 to 99.
  if (left > 0) renderer_multi.AddClipBox(0, 0, left - 1, height - 1);
  if (right > 0) renderer_multi.AddClipBox(width - right, 0, width - 1, height - 1);
  if (top > 0) renderer_multi.AddClipBox(inner_x1, 0, inner_x2, top - 1);
  if (bottom > 0) renderer_multi.AddClipBox(inner_x1, height - bottom, inner_x2, height - 1);
  multi_clip = renderer_multi.BoxCount() > 0;
  // The strips culling tests elements against, each reaching one pixel
  // into the undrawn middle: bottom, top, right, left.
  const double w = width, h = height;
  if (bottom > 0) m_margin_strips.emplace_back(left, h - bottom - 1, w - right, h);
  if (top > 0) m_margin_strips.emplace_back(left, 0, w - right, top + 1.0);
  if (right > 0) m_margin_strips.emplace_back(w - right - 1, 0, w, h);
  if (left > 0) m_margin_strips.emplace_back(0, 0, left + 1.0, h);
}

// Callers here hold the plates lock around the call.
void PageRenderContext::MergePlates(bool keep_plates) {
  if (pixf.GetPlateList() == nullptr) return;
  pixf.MergePlates(nullptr, keep_plates);
}

void PageRenderContext::SetBlendMode(Int32 mode) noexcept {
  pixf.SetBlendCode(m_blend_modes_off ? Rast::kBlendNormal : Rast::BlendCodeOfMode(mode));
}

// With a limit of 3 the ids 0, 1 and 2 are given out and the next call throws. The id is pinned to
// the limit first, so repeated calls keep throwing instead of counting on towards overflow.
void PageRenderContext::IncrementZId() {
  ++z_id;
  if (z_id >= static_cast<Int32>(m_max_z_elements)) {
    z_id = static_cast<Int32>(m_max_z_elements);
    throw Common::Exception("m_z_id < signed32(m_max_z_elements)", __LINE__, "PageRenderContext", "IncrementZId",
                            "Document has too many elements for flattener");
  }
}

// `r` goes in as a rectangle in the space of `m` and comes out as the device box of its corners.
// The corners run round the rectangle, (x1,y1), (x2,y1), (x2,y2), (x1,y2), an order the axis test
// in Initialize relies on.
void PageRenderContext::SetPageQuad(Common::Rect& r, const Common::Matrix2D& m) noexcept {
  double* q = m_page_quad;
  q[0] = r.x1, q[1] = r.y1, q[2] = r.x2, q[3] = r.y1, q[4] = r.x2, q[5] = r.y2, q[6] = r.x1, q[7] = r.y2;
  for (int i = 0; i < 8; i += 2) m.Mult(q[i], q[i + 1]);
  r = RectFromQuad(q);
  m_page_quad_box = r;
}

// Does nothing before the first id or when the state table does not reach the current one.
void PageRenderContext::MarkSkippedText() noexcept {
  if (z_id >= 0 && static_cast<size_t>(z_id) < element_state.size())
    element_state[static_cast<size_t>(z_id)] = kSkippedTextMark;
}

namespace {

// The walk of a form that is not drawn: each element takes an id; nested
// forms are walked where a draw of them would number their elements.
class ZIdCounter final : public IElementConsumer {
 public:
  explicit ZIdCounter(PageRenderContext& ctx) noexcept : m_ctx(ctx) {}

  void Prepare(Element&) override { m_ctx.IncrementZId(); }
  // The id of a text object is the one its begin took.
  bool TextRun(Element&) override {
    m_ctx.MarkSkippedText();
    return true;
  }
  void Form(Element& e, const FormLevel& level, NestedContent& content) override {
    if (!level.visible || m_ctx.nesting >= PageRenderContext::kMaxNesting) return;
    // A group drawn into a bitmap of its own numbers nothing inside.
    if (IsTransparencyGroup(level.form) && GroupNeedsBitmap(level.form, e.GetGState())) return;
    // A form that is already being walked contains itself; it is left out here just as
    // InProgressScope refuses it.
    if (level.form && !m_ctx.in_progress.insert(level.form).second) return;
    // IncrementZId can throw out of the walk, so the nesting count and the set of open forms are
    // restored by a destructor.
    struct Leave {
      PageRenderContext& ctx;
      const void* form;
      ~Leave() {
        --ctx.nesting;
        if (form) ctx.in_progress.erase(form);
      }
    } leave{m_ctx, level.form};
    ++m_ctx.nesting;
    content.Walk(*this);
  }

 private:
  PageRenderContext& m_ctx;
};

}  // namespace

// Keeps the ids of later elements the same as if the form had been drawn. Like a draw, it can
// throw at the element limit.
void PageRenderContext::SkipFormZIds(NestedContent& content) {
  ZIdCounter counter(*this);
  content.Walk(counter);
}

void PageRenderContext::PopRenderTfmMatrix() {
  ZEL_SOFT_ASSERT(!m_render_tfm.empty(), "bad pop");
  // A pop without a push is tolerated, and the hinter is told of the change either way.
  if (!m_render_tfm.empty()) m_render_tfm.pop_back();
  hinter->TransformChanged();
}

namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads only the first word and ignores case, so " True x" is true. Anything but true, t, false or
// f fails and leaves `out` as it was.
bool ParseBool(const std::string& value, bool& out) {
  size_t b = value.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  size_t e = value.find_first_of(" \t\r\n", b);
  const std::string word = Lower(value.substr(b, e == std::string::npos ? std::string::npos : e - b));
  if (word == "true" || word == "t") {
    out = true;
    return true;
  }
  if (word == "false" || word == "f") {
    out = false;
    return true;
  }
  return false;
}

bool ParseInt(const std::string& value, Int32& out) {
  if (value.empty() || value.size() > 32) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The test below refuses trailing
  // characters, so "12px" fails.
  const long long v = std::strtoll(value.c_str(), &end, 0);
  if (errno != 0 || end == value.c_str() || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<Int32>(v);
  return true;
}

bool ParseNumber(const std::string& value, double& out) {
  if (value.empty() || value.size() > 64) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // Overflow such as "1e999" is caught through errno, and the words for infinity and not-a-number
  // through isfinite.
  if (errno != 0 || end == value.c_str() || *end != 0 || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// Option names are matched without regard to case. False means an unknown name or a value that
// does not parse, and the setting then stays unchanged.
bool PageRenderContext::SetRasterizerOption(const std::string& name, const std::string& value) {
  const std::string key = Lower(name);
  if (key == "parallel render") {
    if (!ParseBool(value, m_parallel_render)) return false;
    // An image renderer that already exists is built anew so that it follows the setting.
    if (image_renderer) CreateImageRenderer();
    return true;
  }
  if (key == "black images") return ParseBool(value, m_black_images);
  if (key == "threads") return ParseInt(value, m_threads);
  if (key == "image slices") return ParseBool(value, m_image_slices);
  if (key == "clip analysis") return ParseBool(value, clip_analysis);
  if (key == "clip analysis threshold") return ParseNumber(value, clip_analysis_threshold);
  if (key == "glyph cells") {
    // Parsed into a local because the cache pointer itself is the switch. Switching on twice keeps
    // the cells already collected.
    bool on = false;
    if (!ParseBool(value, on)) return false;
    if (!on) glyph_cells.reset();
    else if (!glyph_cells) glyph_cells = std::make_shared<GlyphCellCache>();
    return true;
  }
  return false;
}

void PageRenderContext::RenderAll(IPDFElementReader& reader, Int32 render_mode) {
  PageRenderIterator it(*this, reader, device, render_mode);
  while (it.Step()) {
  }
}

// Gives the caller the same iterator that RenderAll runs to its end, to be stepped at its own
// pace; null when `bound` is false.
std::unique_ptr<PageRenderIterator> PageRenderContext::BeginRender(IPDFElementReader& reader, bool bound) {
  if (!bound) return nullptr;
  return std::make_unique<PageRenderIterator>(*this, reader, device);
}

// Marks content as being drawn, to stop endless recursion. Too deep a nesting is reported, while
// content that is already open is refused silently, as for a form that draws itself. A null `what`
// counts towards the depth only. Check that the scope was entered before drawing.
PageRenderContext::InProgressScope::InProgressScope(PageRenderContext& ctx, const void* what)
    : m_ctx(ctx), m_what(what) {
  if (ctx.nesting >= kMaxNesting) {
    ctx.ReportError("Error: content is nested too deeply");
    return;
  }
  if (what && !ctx.in_progress.insert(what).second) return;
  ++ctx.nesting;
  m_entered = true;
}

PageRenderContext::InProgressScope::~InProgressScope() {
  // A refused scope must undo nothing, or it would remove the entry of the outer scope that is
  // still drawing the same content.
  if (!m_entered) return;
  --m_ctx.nesting;
  if (m_what) m_ctx.in_progress.erase(m_what);
}

// Sets up the context of nested content from the page's own. Call it before Initialize, which
// keeps image_records only when m_inherited_records is set here.
void PageRenderContext::InheritSettings(const PageRenderContext& main) {
  statistics = main.statistics;
  m_error_callback = main.m_error_callback;
  m_error_data = main.m_error_data;
  m_thin_line_scale = main.m_thin_line_scale;
  m_blend_modes_off = main.m_blend_modes_off;
  m_isolation_ignored = main.m_isolation_ignored;
  antialias = main.antialias;
  image_smoothing = main.image_smoothing;
  image_smoothing_option = main.image_smoothing_option;
  caching = main.caching;
  m_image_slices = main.m_image_slices;
  // Images inside groups, patterns and soft masks draw as the page's do.
  image_smoothing = main.image_smoothing;
  image_smoothing_option = main.image_smoothing_option;
  m_black_images = main.m_black_images;
  m_parallel_render = main.m_parallel_render;
  m_threads = main.m_threads;
  grid_fit = main.grid_fit;
  stroke_adjust = main.stroke_adjust;
  path_hints = main.path_hints;
  image_reuse = main.image_reuse;
  // The budget is shared, not split: work done in nested contexts counts against the same total.
  work_budget = main.work_budget;
  glyph_cells = main.glyph_cells;
  type3_cells = main.type3_cells;
  image_records = main.image_records;
  group_buffers = main.group_buffers;
  shading_samples = main.shading_samples;
  m_inherited_records = image_records != nullptr;
  // The finished table is copied entry by entry, so the gamma value behind it need not be known.
  for (UInt32 i = 0; i < 256; ++i) m_gamma_scratch[i] = main.ras.Gamma(i);
  ras.SetGammaTable(m_gamma_scratch);
}

void PageRenderContext::AddPath(const PathIterator& p, const Common::Matrix2D& m) { AddPathFromIterator(ras, p, m); }

// Charges the part of the box inside the clip, plus one: 10 by 20 visible pixels cost 201, and a
// box that misses the clip costs 1.
void PageRenderContext::ChargeWork(const Common::Rect& r) noexcept {
  if (!work_budget) return;
  const Common::Rect& c = clip.CurrentRect();
  const double w = std::min(r.x2, c.x2) - std::max(r.x1, c.x1), h = std::min(r.y2, c.y2) - std::max(r.y1, c.y1);
  // At least one unit per paint, so that many empty paints count too.
  work_budget->Charge(w > 0 && h > 0 ? w * h + 1 : 1);
}

// Paints the outline already in `ras` with the fill or stroke settings of the graphics state. An
// invalid colour space paints nothing.
void PageRenderContext::FillShape(GState& gs, bool stroke) {
  const ColorSpace cs = stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace();
  if (!cs.IsValid()) return;
  // Lives to the end of the function, so that the mask scope still encloses the paint below; it is
  // only built when the state has a soft mask.
  std::optional<SoftMaskScope> mask;
  if (gs.GetSoftMask()) {
    // The mask is needed only where the shape lies. The rasterizer's maxima name the last pixel
    // covered, hence the 1 added to reach its far edge.
    const Common::Rect area(ras.MinX(), ras.MinY(), ras.MaxX() + 1.0, ras.MaxY() + 1.0);
    mask.emplace(*this, gs, &area);
    if (!mask->Visible()) return;
  }
  if (work_budget) ChargeWork(Common::Rect(ras.MinX(), ras.MinY(), ras.MaxX() + 1.0, ras.MaxY() + 1.0));
  // Set ahead of the pattern branch, so patterns are painted with the same blend mode as plain
  // colours.
  SetBlendMode(gs.GetBlendMode());
  if (cs.GetType() == ColorSpace::e_pattern) {
    PaintPattern(*this, gs, !stroke);
    return;
  }
  FillDescriptor fd;
  fd.gs = &gs;
  fd.cs = &cs;
  fd.color = stroke ? &gs.GetStrokeColor() : &gs.GetFillColor();
  const double a = stroke ? gs.GetStrokeAlpha() : gs.GetFillAlpha();
  // An alpha that is not finite counts as opaque.
  fd.alpha = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0;
  fd.overprint = stroke ? gs.GetStrokeOverprint() : gs.GetFillOverprint();
  FillRasterized(fd);
}

// A caller may pass its own rasterizer as `shape`, which leaves `ras` alone. The multi-clip
// renderer is used when SetMarginRegion has set up strips.
void PageRenderContext::FillRasterized(const FillDescriptor& fd, AGG::ScanlineRasterizer* shape) {
  AGG::ScanlineRasterizer& source = shape ? *shape : ras;
  if (multi_clip)
    RenderSolidWithClipMultiClip(*this, renderer_multi, source, fd);
  else
    RenderSolidWithClip(*this, renderer, source, fd);
}

void PageRenderContext::RenderNestedElements(IPDFElementReader& content_reader, NestedContent& content) {
  // A consumer of its own, so the nested walk's open text object and saved states do not mix with
  // those of the walk around it.
  PageConsumer consumer(*this, content_reader);
  content.Walk(consumer);
}

// Fills the path with hinted outlines where the hinter offers them, otherwise with the path under
// the current transform. When `painted` is given, the cached cells are bypassed, because the box
// and legs are recorded only on the way through the rasterizer.
void PageRenderContext::FillPath(Element& element, bool hint, FillOutline* painted) {
  const PathIterator p = PathOf(element);
  if (p.op_count == 0) return;
  ras.Reset();
  ras.SetFillRule(element.IsWindingFill() ? AGG::RasterizerCore::kNonZero : AGG::RasterizerCore::kEvenOdd);
  bool hinted = false;
  if (hint && hinter) {
    // The hinter moves edges of thin and small shapes onto the pixel grid;
    // what it hints is already in device space.
    HintingScope scope = hinter->BeginHinting();
    if (grid_fit) scope.SetMode(kHintGridFit);
    if (!path_hints) scope.SetMode(kHintPathHintsOff);
    const double m[6] = {transform.m_a, transform.m_b, transform.m_c, transform.m_d, transform.m_h, transform.m_v};
    hinter->HintPath(element, m);
    // The hinter may decide that the path draws nothing; `painted` is then left as the caller
    // passed it.
    if (hinter->IsPathSuppressed()) return;
    if (hinter->WasHinted()) {
      const HintView<Byte> ops = hinter->GetHintedOps();
      const HintView<double> pts = hinter->GetHintedPoints();
      const PathIterator outline{ops.data, ops.count, pts.data, pts.count};
      if (glyph_cells && !painted && FillHintedFromCells(*this, element, outline)) return;
      AddPath(outline, Common::Matrix2D(1, 0, 0, 1, 0, 0));
      if (painted) painted->has_box = PathDeviceBounds(outline, Common::Matrix2D(1, 0, 0, 1, 0, 0), painted->box);
      hinted = true;
    }
  }
  if (!hinted) {
    if (glyph_cells && hint && !painted && FillFromCells(*this, element)) return;
    AddPath(p, transform);
    if (painted) painted->has_box = PathDeviceBounds(p, transform, painted->box);
  }
  // Legs of the path that run out and back along the same points enclose
  // nothing, yet are how many documents draw hairlines: the hinter hands
  // them back as open polylines, stroked after the fill.
  bool legs = false;
  if (hint && hinter && path_hints && !element.IsStroked() && !element.IsClippingPath() && !hinter->IsStrokeHint()) {
    const HintView<Byte> ops = hinter->GetAuxiliarySpan2();
    const HintView<double> pts = hinter->GetAuxiliarySpan1();
    // Two operators are the least that make a line.
    if (ops.count >= 2 && pts.data) {
      m_path_ops.assign(ops.data, ops.data + ops.count);
      m_path_coords.assign(pts.data, pts.data + pts.count);
      legs = true;
    }
  }
  FillShape(*element.GetGState(), false);
  if (painted) painted->legs = legs;
  if (legs) {
    // Moved into locals because StrokeShape writes its own hinted path into the same two members.
    const std::vector<Byte> ops = std::move(m_path_ops);
    const std::vector<double> pts = std::move(m_path_coords);
    GlyphPathElement hairline;
    hairline.Set(&element, ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size()),
                 false, true, false);
    // Painted with the fill colour although the outline is a stroke, since the legs are part of a
    // filled path.
    if (StrokeShape(hairline, false, ras)) FillShape(*element.GetGState(), false);
  }
}

// Returns the line width in the path's units, or -1 when none can be given. `scale` is device
// pixels per unit. Width 0.2 at scale 2 covers 0.4 pixels; with stroke adjustment it becomes 1 / 2
// = 0.5, one full pixel. A `coverage` below 1 thins adjusted and zero-width lines by its square
// root, so 0.25 halves them.
double PageRenderContext::StrokeWidth(double width, double scale, bool dot, bool state_adjust, bool glyph,
                                      double coverage) const noexcept {
  if (!(scale > 0) || !std::isfinite(scale)) return -1;
  double w = std::fabs(width);
  if (!std::isfinite(w)) return -1;
  // Not a number counts as full coverage.
  const double thin = coverage < 1 ? std::sqrt(std::max(coverage, 0.0)) : 1.0;
  if (w != 0) {
    // Widened to a device pixel when both the graphics state and the
    // rasterizer's setting ask for stroke adjustment.
    if (w * scale < 1 && state_adjust && stroke_adjust && !glyph) w = thin / scale;
    return w;
  }
  // A zero width means the thinnest line: it is worked out in device pixels and divided by the
  // scale at the end.
  double v = kHairlineWidth * m_thin_line_scale;
  if (grid_fit && !glyph) {
    // Rounds up to whole pixels and adds 0.4, so 0.7 becomes 1.4.
    v = std::ceil(v) + 0.4;
  } else if (dot) {
    // Lengthless lines are enlarged to stay visible: four times at a thin line scale of 1, falling
    // to no enlargement at 6 and above.
    v *= std::clamp(4.6 - 0.6 * m_thin_line_scale, 1.0, 4.0);
  }
  return v * thin / scale;
}

// Glyph strokes skip the cell cache. Otherwise the stroke's outline is built in `ras` and then
// filled with the stroke colour.
void PageRenderContext::StrokePath(Element& element, bool glyph) {
  if (!glyph && glyph_cells && StrokeFromCells(*this, element)) return;
  if (StrokeShape(element, glyph, ras)) FillShape(*element.GetGState(), true);
}

namespace {

// Whether a matrix scales x and y alike (within 1%) and does not skew:
// only then does a hinted stroke keep its shape.
bool UniformUnskewed(const Common::Matrix2D& t) noexcept {
  const auto near_one = [](double r) { return r >= 0.99 && r <= 1.01; };
  // A zero m_a passes only when m_d is zero as well, as in a quarter turn (0, 1, -1, 0). A matrix
  // (2, 0, 0, 3) fails with a ratio of 1.5.
  const bool non_uniform = t.m_a == 0 ? t.m_d != 0 : !near_one(std::fabs(t.m_d / t.m_a));
  const bool skewed = t.m_c == 0 ? t.m_b != 0 : !near_one(std::fabs(t.m_b / t.m_c));
  return !non_uniform && !skewed;
}

}  // namespace

// Builds the outline of the stroke in `target` and paints nothing itself. False means there is
// nothing to stroke; `target` has not been touched then.
bool PageRenderContext::StrokeShape(Element& element, bool glyph, AGG::ScanlineRasterizer& target, double coverage) {
  PathIterator p = PathOf(element);
  if (p.op_count == 0) return false;
  GState& gs = *element.GetGState();
  AGG::TransAffine m(transform.m_a, transform.m_b, transform.m_c, transform.m_d, transform.m_h, transform.m_v);
  const double scale = AGG::DeviceScale(m);
  // point_count counts coordinates, so 4 means two points, here at the same place.
  const bool dot = p.point_count == 4 && p.points[0] == p.points[2] && p.points[1] == p.points[3];
  double w = StrokeWidth(gs.GetLineWidth(), scale, dot, gs.GetStrokeAdjust(), glyph, coverage);
  // A singular or absurd matrix has no stroke width: nothing is stroked.
  if (!(w >= 0) || !std::isfinite(w * scale) || w * scale > 1e7) return false;

  std::vector<double> dashes;
  gs.GetDashArray(dashes);
  // Thin strokes of a path (not of a glyph or a clip) under a grid-fitted,
  // shape-keeping matrix are centred on the pixel grid by the hinter; its
  // path and width are in device pixels, so the dashes are scaled there too.
  double dash_scale = 1;
  if (!glyph && grid_fit && hinter && w * scale <= 10 && !element.IsClippingPath() && UniformUnskewed(transform)) {
    HintingScope scope = hinter->BeginHinting();
    scope.SetMode(kHintGridFit);
    if (!dashes.empty()) scope.SetMode(kHintDashedStroke);
    if (!path_hints) scope.SetMode(kHintPathHintsOff);
    const double tm[6] = {transform.m_a, transform.m_b, transform.m_c, transform.m_d, transform.m_h, transform.m_v};
    hinter->HintStroke(element, tm, w * scale);
    if (hinter->IsPathSuppressed()) return false;
    const double hinted_w = hinter->GetStrokeWidth();
    if (hinter->WasHinted() && hinted_w > 0 && std::isfinite(hinted_w)) {
      const HintView<Byte> ops = hinter->GetHintedOps();
      const HintView<double> pts = hinter->GetHintedPoints();
      // Copied because `p` is read after the hinting scope has ended.
      m_path_ops.assign(ops.data, ops.data + ops.count);
      m_path_coords.assign(pts.data, pts.data + pts.count);
      p = PathIterator{m_path_ops.data(), static_cast<UInt32>(m_path_ops.size()), m_path_coords.data(),
                       static_cast<UInt32>(m_path_coords.size())};
      // Path, width, dash scale and matrix have to change together: the hinted path is already in
      // device pixels. At scale 2 a dash of 3 becomes 6 pixels under an identity matrix. If the
      // hinter changed nothing, all four keep their original values.
      w = hinted_w;
      dash_scale = scale;
      m = AGG::TransAffine(1, 0, 0, 1, 0, 0);
    }
  }

  AGG::StrokeStyle style;
  style.width = w;
  style.cap = CapOf(gs.GetLineCap());
  style.join = JoinOf(gs.GetLineJoin());
  const double limit = gs.GetMiterLimit();
  // Limits that are below 1 or not finite are replaced by 10, the PDF default.
  style.miter_limit = std::isfinite(limit) && limit >= 1 ? limit : 10;
  if (!dashes.empty()) {
    if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    double sum = 0;
    for (double& d : dashes) {
      if (!std::isfinite(d)) return false;
      d = std::fabs(d) * dash_scale;
      sum += d;
    }
    // Dashes that add up to nothing stroke nothing, rather than a solid line.
    if (!(sum > 0) || !std::isfinite(sum)) return false;
    // An empty dash before a gap draws nothing under butt and square caps:
    // it is given a hundredth of the line width.
    if (style.cap != AGG::kRoundCap)
      for (size_t i = 0; i + 1 < dashes.size(); i += 2)
        if (dashes[i] == 0 && dashes[i + 1] > 0) dashes[i] = w / 100;
    double period = 0;
    // If the path is too long for its dash period, the style gets no dashes and the line is
    // stroked solid. Path and dashes are in the same units here, both scaled or both not.
    if (IsPathGoodForDash(p.ops, p.op_count, p.points, p.point_count, dashes, period)) {
      style.dashes = dashes.data();
      style.dash_count = static_cast<UInt32>(dashes.size());
      style.dash_phase = gs.GetDashPhase() * dash_scale;
      if (!std::isfinite(style.dash_phase)) style.dash_phase = 0;
    }
  }

  target.Reset();
  // The outline of a stroke overlaps itself at joins and crossings; under the even-odd rule those
  // places would turn into holes.
  target.SetFillRule(AGG::RasterizerCore::kNonZero);
  AGG::StrokePipeline pipeline;
  // The matrix is handed to the pipeline, so the style's width and dashes stay in the units of the
  // path.
  pipeline.Stroke(p.ops, p.op_count, p.points, p.point_count, style, m, [&](UInt32 cmd, double x, double y) {
    if (AGG::IsMoveTo(cmd))
      target.MoveTo(x, y);
    else if (AGG::IsVertex(cmd))
      target.LineTo(x, y);
    else if (AGG::IsEndPoly(cmd))
      target.ClosePolygon();
  });
  return true;
}

// Works with the shared rasterizer, so an outline waiting in `ras` has to be painted before this
// call.
void PageRenderContext::ClipToPath(Element& element) { ClipToPathElement(*this, element, ras, clip, false); }

}  // namespace PDF
}  // namespace zel
