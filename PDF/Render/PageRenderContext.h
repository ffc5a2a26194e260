// The render state of a page render and the road that draws page content
// into a BGRA buffer: the clip-and-fill context of the drivers, the path
// hinter, the device matrix and the settings of the rasterizer (anti-aliasing,
// thin lines, stroke adjustment), plus what one page needs: the errors
// reported once per page, the forms and glyph procedures in progress and the
// nesting depth.
//
// Content reaches the context through the one element walker: the context's
// consumer (PageRenderContext.cpp) turns every walked element into fills,
// strokes, clips and glyph outlines. An exception while one element is
// drawn is reported through the error callback ("Error: " and its message)
// and the next element is drawn. Buffers are borrowed; the context is reused
// for page after page and used by one thread at a time.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/ClipRenderContext.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/RenderItemCache.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}
namespace PDF {

struct RenderStatistics;
struct FillDescriptor;

class Element;
class FlattenAnalysisRun;
class ReducedImageReuse;
class ImageRecordTable;
class ParallelImageRenderer;
class GState;
class IPDFElementReader;
class NestedContent;
class PathHinter;
class PageRenderIterator;
class GroupBufferPool;
class GroupStack;
class ShadingSampleMemo;
class SoftMaskCache;
class TileCellCache;
class Type3GlyphMemo;

// What one page render binds besides the buffer: the margin region of margin
// mode (left, top, right and bottom widths in pixels; only the margins are
// drawn), a pixel rectangle the drawing is limited to (x1, y1, x2, y2), and
// whether the spot plates of the last page are kept. Pointers are borrowed
// for the call.
struct RenderRegion {
  const double* margins = nullptr;
  const Int32* pixel_limit = nullptr;
  bool keep_plates = false;
};

// Receives every error text of a render with the caller's data.
using RenderErrorCallback = void (*)(const char* text, void* data);

// Whether a dashed stroke of the path is worth dashing: no segment (a line,
// a curve's end point, a rectangle's sides) longer than 100000 dash periods
// in x or y. `period` gets the absolute sum of the dashes (1 for a sum of
// 0). Throws "Path data is inconsistent" when the points run out.
bool IsPathGoodForDash(const Byte* types, UInt32 type_count, const double* points, UInt32 point_count,
                       const std::vector<double>& dashes, double& period);

class PageRenderContext : public ClipRenderContext {
 public:
  // Forms, Type 3 glyphs and nested content deeper than this are not drawn.
  static constexpr UInt32 kMaxNesting = 32;
  // Gamma, thin-line and hinting settings of the rasterizer.
  static constexpr double kHairlineWidth = 0.35;

  // Kinds of content not drawn yet, each reported once per page.
  enum Unsupported : UInt32 { kImages = 0, kShadings, kPatterns, kSoftMasks, kUnsupportedKinds };

  PageRenderContext();
  ~PageRenderContext();
  PageRenderContext(const PageRenderContext&) = delete;
  PageRenderContext& operator=(const PageRenderContext&) = delete;

  void SetErrorCallback(RenderErrorCallback callback, void* data) noexcept {
    m_error_callback = callback;
    m_error_data = data;
  }
  void SetAntiAliasing(bool on) noexcept { antialias = on; }
  void SetThinLineScale(double scale) noexcept { m_thin_line_scale = scale; }
  void SetGridFit(bool on) noexcept { grid_fit = on; }
  void SetPathHints(bool on) noexcept { path_hints = on; }
  // The coverage gamma: entry i of the table is (i/255)^g * 255 rounded;
  // g below 1e-8 leaves the table as it is.
  void SetGamma(double g);

  // Binds the buffer (4 components BGRA; a negative stride stores the rows
  // bottom-up), resets the page state and sets the base clip to the clip
  // rectangle (page space) through the device matrix, as a rectangle when
  // it maps onto one and as a clip path otherwise. False when nothing of
  // the buffer is left to draw.
  // The glyph cache survives pages of the same `document` (any identity
  // of it; null: unknown, the cache is emptied).
  // `components` 5 binds a CMYKA buffer (paper values, premultiplied).
  // With overprint active the page's spot colours go onto `plates`.
  bool Initialize(Byte* buffer, Int32 width, Int32 height, Int32 stride, const Common::Matrix2D& device,
                  const Common::Rect& clip, const Byte* abort, const void* document = nullptr,
                  Int32 components = 4, const RenderRegion& region = RenderRegion());
  // The end of a page drawn into a page buffer: the plates merged into it
  // (kept spot plates stay with `keep_plates`), the plate list then empty.
  void MergePlates(bool keep_plates = false);
  // Draws the content of the level the reader is in (a page begun on it).
  // Render mode 2 (a page buffer the caller composites) draws each element
  // under the plate lock.
  void RenderAll(IPDFElementReader& reader, Int32 render_mode = 0);
  // The same render one element at a time, over a context bound by
  // Initialize: none when `bound` is false (nothing to draw).
  std::unique_ptr<PageRenderIterator> BeginRender(IPDFElementReader& reader, bool bound);

  // The error road: the text as given, or once per page for a kind. The
  // text is also kept as the statistics record's last failure.
  void ReportError(const char* text);
  // The rasterizer's statistics record (not owned); null: none.
  RenderStatistics* statistics = nullptr;
  void ReportUnsupported(Unsupported kind);

  // Path rendering through the current device matrix (set per element):
  // the fill or the stroke of `element`'s path into the page. `hint`: the
  // path goes through the path hinter first (not for glyph outlines), and
  // legs of a fill that retrace themselves are stroked as hairlines.
  // `painted`, when given, learns the outline the fill handed to the scan
  // converter and whether retraced legs were stroked.
  void FillPath(Element& element, bool hint = true, FillOutline* painted = nullptr);
  // `glyph`: the outline of a glyph (no stroke adjustment).
  void StrokePath(Element& element, bool glyph = false);
  // The stroke's shape alone, into `target` (reset first); false when
  // nothing is to be stroked. Thin strokes of non-glyph paths go through
  // the path hinter while grid fitting is on; `coverage` as for StrokeWidth.
  bool StrokeShape(Element& element, bool glyph, AGG::ScanlineRasterizer& target, double coverage = 1);
  // The element's path (or the given path data) through `m` into the main
  // converter, curves flattened.
  void AddPath(const PathIterator& path, const Common::Matrix2D& m);
  // Clips the top level by the element's path (its clip rule).
  void ClipToPath(Element& element);
  // Paints the shape in the main converter with a colour of the state.
  void FillShape(GState& gs, bool stroke);
  // The one-colour fill of the shape held by `shape` (this context's
  // converter when null) through the clip: over the multi-clip renderer in
  // multi-clip mode, else over the base renderer.
  void FillRasterized(const FillDescriptor& fd, AGG::ScanlineRasterizer* shape = nullptr);
  // Draws the elements of nested content (a group's form, entered by the
  // reader) with a consumer of its own: their clips and saves close with
  // the content.
  void RenderNestedElements(IPDFElementReader& reader, NestedContent& content);

  // The device line width of a stroke by the thin-line rules, in user
  // units: `width` the state's width, `scale` the device units per user
  // unit, `dot` for a path of two equal points. Negative when the scale
  // is 0 or not finite (nothing is stroked). Grid fitting widens hairlines
  // of paths, not of glyphs. A `coverage` below 1 thins the lines these
  // rules widen (adjusted and hairline strokes) by its square root, so a
  // pixel-wide line inks about that share of a full one. `state_adjust`:
  // the graphics state's stroke adjustment; a thin stroke is widened to a
  // pixel only when it and `stroke_adjust` are both on.
  double StrokeWidth(double width, double scale, bool dot, bool state_adjust, bool glyph,
                     double coverage = 1) const noexcept;

  // The blend kind of the pixel format for a PDF blend mode number
  // (0 Compatible ... 16 Color); Normal while blend modes are off.
  void SetBlendMode(Int32 mode) noexcept;
  void SetBlendModesOff(bool off) noexcept { m_blend_modes_off = off; }
  // Transparency groups drawn as neither isolated nor knockout, whatever
  // their group dictionaries say (off by default).
  void SetGroupIsolationIgnored(bool on) noexcept { m_isolation_ignored = on; }
  bool GroupIsolationIgnored() const noexcept { return m_isolation_ignored; }

  // Element ids a render gives out unless told otherwise: ten times 2^20,
  // far above real pages, low enough that the per-element marks of the
  // flattener stay a few megabytes.
  static constexpr UInt32 kDefaultMaxZElements = 10485760;
  // Flattener mode: every element of the page gets the next element id;
  // past the limit (kDefaultMaxZElements unless set) "Document has too many elements
  // for flattener" is thrown.
  void SetFlattenerMode(bool on) noexcept { m_flattener_mode = on; }
  bool FlattenerMode() const noexcept { return m_flattener_mode; }
  void SetMaxElements(UInt32 n) noexcept { m_max_z_elements = n; }
  void IncrementZId();
  // A form of the page that is not drawn (its group cut away by a clip, or
  // its box outside the clip) still takes one element id per element, so
  // that later ids do not depend on what was drawn: its content is walked,
  // every element advancing the id, with the nested forms a draw would
  // walk (visible, not drawn as a group bitmap, not in progress, within
  // the nesting cap); text in it is marked skipped. The same limit and
  // message as IncrementZId.
  void SkipFormZIds(NestedContent& content);
  // Text read past without drawing in flattener mode: the mark -2 for the
  // element at hand when its id is below the mark limit (the length of
  // the element marks).
  static constexpr signed char kSkippedTextMark = -2;
  void MarkSkippedText() noexcept;

  // The render-transform scope stack: pushed unchanged; a pop of an empty
  // stack is a soft check ("bad pop") and changes nothing else.
  void PushRenderTfmMatrix(const Common::Matrix2D& m) { m_render_tfm.push_back(m); }
  void PopRenderTfmMatrix();
  size_t RenderTfmDepth() const noexcept { return m_render_tfm.size(); }
  const Common::Matrix2D* TopRenderTfm() const noexcept { return m_render_tfm.empty() ? nullptr : &m_render_tfm.back(); }
  // A private context (a pattern cell, a group, a soft mask) starts from its
  // parent's stack; call after Initialize, which empties it.
  void CopyRenderTfm(const PageRenderContext& from) { m_render_tfm = from.m_render_tfm; }

  // Options by name, compared without case: "parallel render",
  // "black images", "clip analysis", "image slices" (images drawn
  // through the slice renderers where the page state allows; on by
  // default) and "glyph cells" (small glyphs filled from scan-converted
  // cells kept per outline, size and quarter-pixel phase; off by default)
  // take a boolean ("true", "t",
  // "false", "f"), "threads" a C integer literal, "clip analysis threshold"
  // a number. False for an unknown name or a value that does not parse.
  bool SetRasterizerOption(const std::string& name, const std::string& value);
  bool ParallelRender() const noexcept { return m_parallel_render; }
  bool BlackImages() const noexcept { return m_black_images; }
  Int32 Threads() const noexcept { return m_threads; }
  bool ImageSlices() const noexcept { return m_image_slices; }
  // Workers of the image renderer: 1 while parallel render is on, else the
  // threads value, 2 for 0.
  Int32 ImageWorkers() const noexcept { return m_parallel_render ? 1 : m_threads == 0 ? 2 : m_threads; }

  // The output mutex: held by an output update, and by callers that read
  // the buffer between elements. A failed lock throws Boost's lock error.
  void Lock();
  void Unlock();
  // The plate lock: held while an element draws into a plate buffer and
  // while the plates are merged or composited, so that another thread can
  // composite a partial plate render between elements. PlatesWanted is
  // true while a thread waits for it. The thread that holds it may take it
  // again (the page finish holds it around the annotation pass, whose
  // drawing takes it too), and it is always taken before the output mutex.
  void LockPlates();
  void UnlockPlates();
  bool PlatesWanted() const noexcept;
  // The plate lock held for a scope.
  class PlateLock {
   public:
    explicit PlateLock(PageRenderContext& ctx) : m_ctx(ctx) { m_ctx.LockPlates(); }
    ~PlateLock() { m_ctx.UnlockPlates(); }
    PlateLock(const PlateLock&) = delete;
    PlateLock& operator=(const PlateLock&) = delete;

   private:
    PageRenderContext& m_ctx;
  };

  // The output of updates: the page buffer (the buffer Initialize bound)
  // is carried into `buffer` (kind 2 gray with alpha, 4 BGRA, 5 CMYKA; a
  // negative stride stores the rows bottom-up) and/or composited into the
  // raster file, over the paper (R, G, B, A) or the checkerboard.
  struct OutputTarget {
    Byte* buffer = nullptr;
    Int32 width = 0, height = 0, stride = 0, kind = 4;
    std::string raster_file;
    Byte paper[4] = {255, 255, 255, 255};
    bool checkerboard = false;
    Int32 checker_x = 0, checker_y = 0;
  };
  void SetOutput(const OutputTarget& target) { m_output = target; }
  void SetCheckerboardOrigin(Int32 x, Int32 y) noexcept {
    m_output.checker_x = x;
    m_output.checker_y = y;
  }
  const OutputTarget& Output() const noexcept { return m_output; }
  // The output buffer from premultiplied to straight alpha (BGRA or CMYKA
  // pixels), under the output mutex with the busy flag up while it runs.
  void Unpremultiply();
  bool Busy() const noexcept { return m_busy.load(); }
  // One update under the output mutex; 1 when the output was written.
  // Nothing once the page is finished; without `force` only when the page
  // changed since the last update, and without the plates. `supersede`
  // stops an update running on another thread at its next row.
  Int32 UpdateOutput(bool composite, bool unpremultiply, bool force, bool supersede);
  // Composites the page buffer of the last plate render into the output
  // again, without drawing, when the output is the one of that render
  // (buffer, width, height, stride and kind); 1 when written. Finished
  // pages recomposite too.
  Int32 Recomposite(const Byte* buffer, Int32 width, Int32 height, Int32 stride, Int32 kind);
  // The end of a page in stages: 0 merges the plates into the page buffer
  // (spot plates kept with `flag` on a CMYKA page), 1 with `flag`
  // un-premultiplies the output, 2 is the last, forced update
  // (un-premultiplied with `flag`) that finishes the page. After an abort
  // only stage 2 acts, and only to finish the page.
  void FinishStage(Int32 stage, bool flag);
  // The spot plates of the rendered page as gray images, un-premultiplied
  // by the page alpha when the page buffer holds CMYKA pixels (else by no
  // alpha: empty images). Samples move into `buffers`; the plates handed
  // on are emptied.
  std::vector<SeparationBitmap> GetSeparations(std::vector<std::vector<Byte>>& buffers);
  // The export of a separated page under one hold of the plate lock: the
  // process plates merged into the page buffer (spot plates kept), the
  // spot plates collected as by GetSeparations, then the plate list
  // emptied. The output mutex is not taken: Recomposite holds the plate
  // lock while its update takes the output mutex, so taking them here in
  // the other order could deadlock.
  std::vector<SeparationBitmap> TakeSeparations(std::vector<std::vector<Byte>>& buffers);
  // Drawing changed the page buffer since the last update.
  void MarkDirty() noexcept { m_dirty = true; }
  bool Dirty() const noexcept { return m_dirty; }
  bool Finished() const noexcept { return m_finished; }

  // The element id recorded at a pixel, -1 while no id buffer was filled.
  Int32 GetZIdAt(Int32 x, Int32 y) const noexcept;
  // The flattener's thresholds; the first bounds the clipped-coverage test.
  void SetFlattenerThresholds(double a, double b, double c) noexcept;
  const double* FlattenerThresholds() const noexcept { return m_flattener_thresholds; }
  // Z-buffer mode: element ids are recorded and the clipped coverage of
  // each element measured for the flattener.
  // Element ids are given out as in flattener mode.
  void SetZBufferMode(bool on) noexcept {
    clip_analysis = on;
    m_flattener_mode = on;
  }

  // The page rectangle `r` through `m`: its corners (x1, y1), (x2, y1),
  // (x2, y2), (x1, y2) kept in that order as the page quad, and `r`
  // replaced by their bounding box. Initialize sets it from the clip.
  void SetPageQuad(Common::Rect& r, const Common::Matrix2D& m) noexcept;
  const double* PageQuad() const noexcept { return m_page_quad; }
  const Common::Rect& PageQuadBox() const noexcept { return m_page_quad_box; }
  // In margin mode, the device strips of the margins that are drawn
  // (empty otherwise): an element that meets none of them is not drawn.
  const std::vector<Common::Rect>& MarginStrips() const noexcept { return m_margin_strips; }

  // Drops what the context keeps between pages: the glyph outline cache
  // and the storage of its scratch vectors and render-transform stack.
  void ReleaseMemory();

  // Settings the rasterizer mirrors here.
  bool overprint_active = false;
  // The paper (blue, green, red, alpha) and whether a checkerboard replaces
  // it; the raw raster file the final output update writes when the output
  // target names none (empty: none).
  Byte background[4] = {255, 255, 255, 255};
  bool checkerboard_paper = false;
  std::string output_file_name;
  bool plate_option = false;
  bool flattener_flags[3] = {false, false, false};
  // The rasterizer's stroke adjustment: with it off no stroke is widened to
  // a device pixel, and culling gives thin boxes no extra pixel of reach.
  bool stroke_adjust = true;
  bool caching = true;
  // Images are smoothed when scaled; with this off, an image magnified
  // beyond the bilinear range is sampled nearest-neighbour even when it
  // asks for interpolation.
  bool image_smoothing = true;
  // High-quality resampling of images (the image renderer's option 32).
  bool image_smoothing_option = false;
  // The image renderer (ParallelImageRenderer.h), made from the switches
  // above when a page render starts (Initialize) and when "parallel render"
  // changes; the image entry keeps it in line with later changes.
  std::unique_ptr<ParallelImageRenderer> image_renderer;
  void CreateImageRenderer();
  PlateList plates;  // the separation plates of the page
  std::vector<Int32> z_ids;  // per pixel, rows of z_width
  Int32 z_width = 0;

  RenderItemCache glyph_cache;
  // The scratch document that appearances generated for annotations
  // without one are written into (AnnotDraw.h), kept from page to page so
  // that their standard fonts are made once; the document whose pages it
  // served and the content bytes written into it. Renewed by the
  // annotation drawing, dropped by ReleaseMemory.
  std::shared_ptr<SDF::SDFDoc> annot_scratch;
  const void* annot_scratch_source = nullptr;
  UInt64 annot_scratch_bytes = 0;
  // On while the page's annotations are drawn.
  bool annot_pass = false;
  // Glyphs kept scan-converted (RenderItemCache.h) while the "glyph cells"
  // option is on, shared with the contexts that inherit this one's
  // settings; null otherwise. Kept across pages and documents.
  std::shared_ptr<GlyphCellCache> glyph_cells;
  // The cache lent as glyph_cells while Type 3 glyphs are drawn with the
  // option off (made by the first such glyph), so that a glyph shown many
  // times is scan-converted once per shape, linear matrix and
  // quarter-pixel phase. Shared like glyph_cells; dropped by ReleaseMemory.
  std::shared_ptr<GlyphCellCache> type3_cells;
  // Pattern cells drawn on this page (TilingPattern.h); emptied by Initialize.
  std::shared_ptr<TileCellCache> tile_cells;
  // Type 3 glyph procedures met in this render that fill one path
  // (Type3GlyphMemo.h), made by the first Type 3 text; emptied by
  // Initialize, since its keys are objects of the page's document.
  std::shared_ptr<Type3GlyphMemo> type3_glyphs;
  // Soft masks drawn on this page (SoftMaskRender.h); emptied by Initialize.
  std::shared_ptr<SoftMaskCache> mask_cache;
  // Cleared group bitmaps kept for later groups (GroupRender.h), shared
  // with the contexts that inherit this one's settings.
  std::shared_ptr<GroupBufferPool> group_buffers;
  // The transparency groups open in this render (GroupLayer.h), shared by
  // the page's context with the contexts its groups draw through; made by
  // the first group.
  std::shared_ptr<GroupStack> group_stack;
  // Colour-transform results of function shadings (ShadingSamples.h),
  // shared like group_buffers.
  std::shared_ptr<ShadingSampleMemo> shading_samples;
  // The flatten analysis under way (FlattenAnalysis.h), null otherwise.
  FlattenAnalysisRun* flatten_analysis = nullptr;
  // Reduced images kept between renders of one page (ReducedImageReuse.h),
  // set by whoever renders a page in several passes; null otherwise.
  ReducedImageReuse* image_reuse = nullptr;
  // The image records of the page (CachedImage.h): made by Initialize,
  // shared with the contexts that inherit this one's settings.
  std::shared_ptr<ImageRecordTable> image_records;

  // A cap on the pixel work of one render and of the private contexts it
  // draws through (soft masks, groups, pattern cells): fills, masks, images
  // and shadings charge the pixels of their device boxes; past the limit
  // the abort byte is set, which ends the render at the next element. Set
  // by the owner of the render, kept by Initialize; null: no cap.
  struct WorkBudget {
    UInt64 used = 0;
    UInt64 limit = 0;
    Byte abort = 0;
    void Charge(double pixels) noexcept {
      if (pixels > 0) used += pixels < 1e18 ? static_cast<UInt64>(pixels) : UInt64{1} << 60;
      if (used > limit) abort = 1;
    }
  };
  WorkBudget* work_budget = nullptr;
  // Charges the device rectangle `r` (clipped to the current clip) to the
  // work budget, if any.
  void ChargeWork(const Common::Rect& r) noexcept;

  // What the clip construction and the renderers read.
  std::unique_ptr<PathHinter> hinter;
  bool grid_fit = false;
  bool path_hints = true;
  Common::Matrix2D transform;  // user space to device of the current element
  Common::Matrix2D device;     // page space to device
  PathIterator path;

  // The forms, glyph procedures, patterns and soft masks being drawn, for
  // the whole page, and how deep they nest.
  std::set<const void*> in_progress;
  UInt32 nesting = 0;
  // The reader of the content being drawn (set by RenderAll).
  IPDFElementReader* reader = nullptr;

  // Marks `what` as being drawn and counts one nesting level; Entered() is
  // false (with a report past the cap) when it already is or the nesting
  // is too deep.
  class InProgressScope {
   public:
    InProgressScope(PageRenderContext& ctx, const void* what);
    ~InProgressScope();
    InProgressScope(const InProgressScope&) = delete;
    InProgressScope& operator=(const InProgressScope&) = delete;
    bool Entered() const noexcept { return m_entered; }

   private:
    PageRenderContext& m_ctx;
    const void* m_what;
    bool m_entered = false;
  };

  // A render-transform scope: pushes `m` and pops it on every way out.
  class RenderTfmScope {
   public:
    RenderTfmScope(PageRenderContext& ctx, const Common::Matrix2D& m) : m_ctx(ctx) { ctx.PushRenderTfmMatrix(m); }
    ~RenderTfmScope() { m_ctx.PopRenderTfmMatrix(); }
    RenderTfmScope(const RenderTfmScope&) = delete;
    RenderTfmScope& operator=(const RenderTfmScope&) = delete;

   private:
    PageRenderContext& m_ctx;
  };

  // A non-isolated group's own share after its content was drawn over the
  // backdrop: for each pixel of the `width` x `height` group bitmap (pixels
  // of `bytes` bytes, alpha last) whose group alpha byte a is 0 the pixel
  // becomes 0; elsewhere, where this context's pixel at (x, y) and on has
  // alpha, the pixel's alpha becomes a and each colour byte c becomes
  // min(a, max(0, c - mul(255 - a, backdrop byte))). True when any group
  // alpha byte was not 0.
  bool RemoveGroupBackdrop(Byte* group, Int64 group_stride, UInt32 bytes, Int32 x, Int32 y, Int32 width, Int32 height,
                           const Byte* alpha, Int64 alpha_stride);

  // Takes over the rasterizer settings and the error road of `main` (for a
  // context that draws pattern cells or groups of it).
  void InheritSettings(const PageRenderContext& main);

 private:
  // Margin mode: one clip box per non-empty margin, drawn through the
  // multi-clip renderer; none (the page drawn whole) without margins or
  // when they leave nothing between them.
  void SetMarginRegion(const double* margins, Int32 width, Int32 height);
  // The page buffer as the alpha source of the separations (CMYKA only).
  PixelImage SeparationAlpha() const;

  RenderErrorCallback m_error_callback = nullptr;
  void* m_error_data = nullptr;
  bool m_reported[kUnsupportedKinds] = {};
  double m_thin_line_scale = 1.0;
  bool m_blend_modes_off = false;
  bool m_isolation_ignored = false;
  bool m_inherited_records = false;  // image_records belongs to the context inherited from
  bool m_parallel_render = false;
  bool m_black_images = false;
  bool m_image_slices = true;
  Int32 m_threads = 0;
  bool m_flattener_mode = false;
  UInt32 m_max_z_elements = 0;
  const void* m_document = nullptr;
  std::vector<Common::Matrix2D> m_render_tfm;
  double m_page_quad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  Common::Rect m_page_quad_box;
  std::vector<Common::Rect> m_margin_strips;
  AGG::RenderingBuffer m_rbuf;
  std::vector<Byte> m_path_ops;
  std::vector<double> m_path_coords;
  Int32 m_gamma_scratch[256] = {};
  double m_flattener_thresholds[3] = {0, 0, 0};
  struct OutputMutex;
  std::unique_ptr<OutputMutex> m_output_mutex;
  OutputTarget m_output;
  bool m_dirty = false;
  bool m_finished = false;
  Byte m_cancel_update = 0;
  std::atomic<bool> m_busy{false};
};

}  // namespace PDF
}  // namespace zel
