#include "PDF/Render/FlattenAnalysis.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "Common/PageAdvice.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/ElementOverlap.h"
#include "PDF/Render/FlattenNumberingReader.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

// What one analysis render keeps: the settings, the overlap tracker, the
// analysis region and the numbered text run at hand. The render context
// points to it while the render runs.
class FlattenAnalysisRun final : public FlattenNumberingReader::Listener {
 public:
  FlattenAnalysisRun(PageRenderContext& ctx, const RasterizerFlattenAnalysis& settings)
      : m_ctx(ctx), m_settings(settings) {}

  void Numbered(UInt32 number, Element& element) override {
    const Int32 z = number > static_cast<UInt32>(std::numeric_limits<Int32>::max())
                        ? std::numeric_limits<Int32>::max()
                        : static_cast<Int32>(number);
    m_ctx.z_id = z;
    m_ctx.pixf.m_z_id = z;
    m_text = -1;
    if (element.GetType() != Element::e_text) return;
    m_text = z;
    if (static_cast<size_t>(z) < m_ctx.element_state.size()) {
      signed char& s = m_ctx.element_state[static_cast<size_t>(z)];
      if (!FlattenVerdict::IsRendered(static_cast<Byte>(s))) s = FlattenVerdict::kKeep;
    }
  }

  // Text the render reads past without drawing (in a form cut away by its
  // clip, or nested too deep) shows nothing of itself.
  void Skipped(UInt32 number, Element& element) override {
    if (element.GetType() == Element::e_text && static_cast<size_t>(number) < m_ctx.element_state.size())
      MarkElementVerdict(m_ctx, static_cast<Int32>(number), FlattenVerdict::AsCode(FlattenVerdict::kClipped));
  }

  // The numbered text run being drawn, when the context is at it.
  bool AtText() const noexcept { return m_text >= 0 && m_ctx.z_id == m_text; }
  void Mark(Byte verdict) { MarkElementVerdict(m_ctx, m_text, FlattenVerdict::AsCode(verdict)); }
  signed char TextState() const noexcept {
    return static_cast<size_t>(m_text) < m_ctx.element_state.size() ? m_ctx.element_state[static_cast<size_t>(m_text)]
                                                                     : 0;
  }

  const RasterizerFlattenAnalysis& Settings() const noexcept { return m_settings; }
  ElementOverlapTracker& Tracker() noexcept { return m_tracker; }
  Common::Rect region;

 private:
  PageRenderContext& m_ctx;
  const RasterizerFlattenAnalysis& m_settings;
  ElementOverlapTracker m_tracker;
  Int32 m_text = -1;
};

namespace {

// The analysis planes (the bitmap and the id per pixel) of a page are tens
// of megabytes that one render touches once: asking for large pages where
// they lie on fresh memory saves a page fault per 4 KiB (the kernel clears
// them either way). Advice only: without it the faults simply stay.
constexpr size_t kLargePageAdviceFrom = size_t{4} << 20;

void AdviseLargePages(void* data, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (bytes < kLargePageAdviceFrom) return;
  Common::AdviseWholePages(data, bytes, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

bool Meets(const Common::Rect& a, const Common::Rect& b) noexcept {
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The share of [a, a + 1] inside [lo, hi].
double Inside(double a, double lo, double hi) noexcept {
  return std::clamp(std::min(a + 1, hi) - std::max(a, lo), 0.0, 1.0);
}

// Whether every point of `path` lands inside `clip` through `m`, told from
// the box of the points' corners, which holds every point: much cheaper
// than mapping each point, and only a yes is trusted (the corners are kept
// a millionth of a pixel inside, far more than their rounding). Rectangle
// operators carry sizes, not points: such paths, and points that are not
// numbers, answer no.
bool PointsInsideClip(const PathIterator& path, const Common::Matrix2D& m, const Common::Rect& clip) noexcept {
  if (path.ops == nullptr || path.points == nullptr || path.point_count < 2) return false;
  for (UInt32 i = 0; i < path.op_count; ++i)
    if (path.ops[i] == 5) return false;
  const double* p = path.points;
  double x1 = p[0], y1 = p[1], x2 = x1, y2 = y1;
  for (UInt32 i = 0; i + 1 < path.point_count; i += 2) {
    const double x = p[i], y = p[i + 1];
    if (!(x == x) || !(y == y)) return false;
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  constexpr double kRoom = 1e-6;
  const double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  for (int i = 0; i < 4; ++i) {
    const double x = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
    const double y = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
    if (!(x >= clip.x1 + kRoom && x <= clip.x2 - kRoom && y >= clip.y1 + kRoom && y <= clip.y2 - kRoom))
      return false;
  }
  return true;
}

// Turns the analysis on for one render and everything off again on the
// way out, the verdicts handed back to the caller's table.
class AnalysisScope {
 public:
  AnalysisScope(PageRenderContext& ctx, const RasterizerFlattenAnalysis& settings, Int32 width, Int32 height)
      : m_ctx(ctx), m_settings(settings), m_run(ctx, settings) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_saved_clip_analysis = ctx.clip_analysis;
    m_saved_threshold = ctx.clip_analysis_threshold;
    const signed char* table = reinterpret_cast<const signed char*>(settings.Table());
    ctx.element_state.assign(table, table + settings.TableLength());
    ctx.element_below.clear();
    if (ctx.z_ids.capacity() < pixels) {
      // New storage, advised before its first touch; kept for later pages.
      std::vector<Int32>().swap(ctx.z_ids);
      ctx.z_ids.reserve(pixels);
      AdviseLargePages(ctx.z_ids.data(), pixels * sizeof(Int32));
    }
    ctx.z_ids.assign(pixels, -1);
    ctx.z_width = width;
    ElementOverlapTracker::Limits limits;
    limits.hidden_count = settings.PixelThreshold();
    limits.hidden_ratio = settings.SecondFraction();
    // The verdicts come from the element states; whether each pixel's last
    // paint was plain is read by nothing, so no per-pixel verdict bytes.
    m_run.Tracker().Bind(ctx.element_state.data(), static_cast<UInt32>(ctx.element_state.size()), &ctx.element_below,
                         ctx.z_ids.data(), nullptr, static_cast<UInt32>(width), pixels, limits);
    m_run.Tracker().Attach(ctx.pixf);
    ctx.clip_analysis = true;
    ctx.clip_analysis_threshold = settings.FirstFraction();
    ctx.flatten_analysis = &m_run;
    m_run.region = ctx.clip.CurrentRect();
  }
  // The render stopped early: its verdicts are not handed back.
  void Discard() noexcept { m_discard = true; }
  ~AnalysisScope() {
    ElementOverlapTracker::Detach(m_ctx.pixf);
    m_ctx.flatten_analysis = nullptr;
    m_ctx.clip_analysis = m_saved_clip_analysis;
    m_ctx.clip_analysis_threshold = m_saved_threshold;
    m_ctx.z_id = -1;
    m_ctx.pixf.m_z_id = -1;
    const size_t n = m_discard ? 0 : std::min<size_t>(m_ctx.element_state.size(), m_settings.TableLength());
    if (n) std::memcpy(m_settings.Table(), m_ctx.element_state.data(), n);
    m_ctx.element_state.clear();
    m_ctx.element_state.shrink_to_fit();
    m_ctx.element_below.clear();
  }
  AnalysisScope(const AnalysisScope&) = delete;
  AnalysisScope& operator=(const AnalysisScope&) = delete;

  FlattenAnalysisRun& Run() noexcept { return m_run; }

 private:
  PageRenderContext& m_ctx;
  const RasterizerFlattenAnalysis& m_settings;
  FlattenAnalysisRun m_run;
  bool m_saved_clip_analysis = false;
  double m_saved_threshold = 0;
  bool m_discard = false;
};

// Marks every numbered text run of the page kept (unless final), reading
// it without drawing.
void KeepTextRuns(IPDFElementReader& reader, const Page& page, IOCContext* oc,
                  const RasterizerFlattenAnalysis& settings) {
  struct Keep final : FlattenNumberingReader::Listener {
    const RasterizerFlattenAnalysis& s;
    explicit Keep(const RasterizerFlattenAnalysis& settings) : s(settings) {}
    void Numbered(UInt32 number, Element& e) override {
      if (e.GetType() == Element::e_text)
        FlattenVerdict::Mark(s.Table(), s.TableLength(), number, FlattenVerdict::kKeep);
    }
    void Skipped(UInt32 number, Element& e) override { Numbered(number, e); }
  } keep(settings);
  FlattenNumberingReader numbering(reader, &keep);
  numbering.Begin(page.GetSDFObj(), oc);
  struct End {
    IPDFElementReader& r;
    ~End() { r.End(); }
  } end{numbering};
  while (numbering.Next()) {
  }
}

}  // namespace

double ClippedCoverageShare(const PathIterator& path, const Common::Matrix2D& m, const Common::Rect& region,
                            const Common::Rect& clip) {
  if (path.op_count == 0 || !(region.x2 > region.x1 && region.y2 > region.y1)) return 0;
  AGG::ScanlineRasterizer ras;
  ras.SetClipBox(region.x1, region.y1, region.x2, region.y2);
  ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  AddPathFromIterator(ras, path, m);
  if (!ras.RewindScanlines()) return 0;
  AGG::Scanline sl;
  sl.Reset(ras.MinX(), ras.MaxX());
  double total = 0, outside = 0;
  while (ras.SweepScanline(sl)) {
    const double fy = Inside(sl.Y(), clip.y1, clip.y2);
    for (const AGG::Span* s = sl.begin(); s != sl.end(); ++s) {
      const bool solid = s->len < 0;
      const Int32 len = solid ? -s->len : s->len;
      for (Int32 k = 0; k < len; ++k) {
        const double c = (solid ? s->covers[0] : s->covers[k]) / 255.0;
        const double in = fy * Inside(s->x + k, clip.x1, clip.x2);
        total += c;
        outside += c * (1 - in);
      }
    }
  }
  return total > 0 ? outside / total : 0;
}

namespace FlattenAnalysisHooks {

void TextRun(PageRenderContext& ctx, Element& run, Font& font, Int32 mode, bool object_clips) {
  FlattenAnalysisRun* a = ctx.flatten_analysis;
  if (a == nullptr || !a->AtText()) return;
  // In this order, the first final verdict staying.
  if (object_clips) a->Mark(FlattenVerdict::kClipped);
  const RasterizerFlattenAnalysis& s = a->Settings();
  if (font.GetType() == Font::e_Type3) {
    if (s.Type3Text()) a->Mark(FlattenVerdict::kType3);
    return;
  }
  const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  GState* gs = run.GetGState();
  if (s.PatternText() && gs != nullptr) {
    const bool fill_pattern = fills && gs->GetFillColorSpace().GetType() == ColorSpace::e_pattern;
    const bool stroke_pattern = strokes && gs->GetStrokeColorSpace().GetType() == ColorSpace::e_pattern;
    if (fill_pattern || stroke_pattern) a->Mark(FlattenVerdict::kPatterns);
  }
  if (s.StrokedText() && strokes) a->Mark(FlattenVerdict::kPatterns);
}

void GlyphCulled(PageRenderContext& ctx, const Common::Rect& device_box) {
  FlattenAnalysisRun* a = ctx.flatten_analysis;
  if (a == nullptr || !a->AtText()) return;
  // Only what lies in the analysed region is judged; a glyph outside it
  // is no concern of this render.
  if (Meets(device_box, a->region)) a->Mark(FlattenVerdict::kClipped);
}

void TextRunDropped(PageRenderContext& ctx) {
  FlattenAnalysisRun* a = ctx.flatten_analysis;
  if (a != nullptr && a->AtText()) a->Mark(FlattenVerdict::kClipped);
}

void PaintedFill(PageRenderContext& ctx, const FillOutline& painted) {
  if (ctx.flatten_analysis == nullptr || !painted.has_box || painted.legs) return;
  const Common::Rect& b = painted.box;
  if (b.x2 - b.x1 > 0 && b.y2 - b.y1 > 0) return;
  const Int32 z = ctx.z_id;
  if (z < 0 || static_cast<size_t>(z) >= ctx.element_state.size()) return;
  signed char& state = ctx.element_state[static_cast<size_t>(z)];
  if (state == FlattenVerdict::AsCode(FlattenVerdict::kUnjudged))
    state = FlattenVerdict::AsCode(FlattenVerdict::kInvisible);
}

void GlyphFill(PageRenderContext& ctx, const PathIterator& outline, const Common::Matrix2D& to_device) {
  FlattenAnalysisRun* a = ctx.flatten_analysis;
  if (a == nullptr || !a->AtText() || a->TextState() != FlattenVerdict::kKeep) return;
  const Common::Rect& clip = ctx.clip.CurrentRect();
  // Most glyphs lie well inside their clip.
  if (PointsInsideClip(outline, to_device, clip)) return;
  Common::Rect box;
  if (!PathDeviceBounds(outline, to_device, box)) return;
  // Wholly inside the clip, or wholly outside the analysed region: nothing
  // to measure.
  if (box.x1 >= clip.x1 && box.x2 <= clip.x2 && box.y1 >= clip.y1 && box.y2 <= clip.y2) return;
  if (!Meets(box, a->region)) return;
  if (ClippedCoverageShare(outline, to_device, a->region, clip) > a->Settings().FirstFraction())
    a->Mark(FlattenVerdict::kClipped);
}

bool OpaqueImage(PageRenderContext& ctx, Element& e) {
  if (ctx.flatten_analysis == nullptr || e.IsImageMask()) return false;
  GState* gs = e.GetGState();
  if (gs == nullptr || gs->GetSoftMask() || gs->GetFillAlpha() != 1 || gs->GetFillOverprint()) return false;
  const Int32 bm = gs->GetBlendMode();
  if (bm != 0 && bm != 1) return false;
  const ColorSpace fill = gs->GetFillColorSpace();
  if (!fill.IsValid() || fill.GetType() == ColorSpace::e_pattern) return false;
  if (e.GetType() == Element::e_image) {
    SDF::Obj* x = e.GetXObject();
    if (x == nullptr || x->FindObj("SMask") || x->FindObj("Mask")) return false;
    SDF::Obj* in_data = x->FindObj("SMaskInData");
    if (in_data && in_data->IsNumber() && in_data->GetNumber() != 0) return false;
  } else if (e.GetType() != Element::e_inline_image) {
    return false;
  }
  static const Byte kOps[] = {1, 2, 2, 2, 6};
  static const double kSquare[] = {0, 0, 1, 0, 1, 1, 0, 1};
  PathIterator square;
  square.ops = kOps;
  square.op_count = 5;
  square.points = kSquare;
  square.point_count = 8;
  ctx.ras.Reset();
  ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  ctx.AddPath(square, ctx.device * e.GetCTM());
  ctx.FillShape(*gs, false);
  return true;
}

}  // namespace FlattenAnalysisHooks

bool RasterizeThroughReader(BuiltInRasterizer& rasterizer, IPDFElementReader& reader, const Page& page, Byte* buffer,
                            Int32 width, Int32 height, Int32 stride, const Common::Matrix2D& device,
                            const Common::Rect& clip, IOCContext* oc) {
  if (buffer == nullptr || width <= 0 || height <= 0 || page.GetSDFObj() == nullptr)
    throw Common::Exception("buffer && width > 0 && height > 0 && page", __LINE__, "PDF/Render/FlattenAnalysis.cpp",
                            "RasterizeThroughReader", "Bad render request");
  const Int64 row = stride != 0 ? stride : Int64{width} * 4;
  if (row < Int64{width} * 4 || row > std::numeric_limits<Int32>::max() ||
      static_cast<UInt64>(row) * static_cast<UInt64>(height) > std::numeric_limits<size_t>::max() / 2)
    throw Common::Exception("stride >= 4 * width", __LINE__, "PDF/Render/FlattenAnalysis.cpp",
                            "RasterizeThroughReader", "Bad render request");
  PageRenderContext& ctx = rasterizer.Context();
  RasterizerFlattenAnalysis& settings = rasterizer.FlattenAnalysis();
  const bool analysis = settings.Enabled();
  if (analysis) {
    const size_t bytes = static_cast<size_t>(row) * static_cast<size_t>(height);
    if (settings.NoteBitmap(buffer, bytes)) AdviseLargePages(buffer, bytes);
    if (row == Int64{width} * 4)
      std::memset(buffer, 0, bytes);  // one call: large clears take the streaming path
    else
      for (Int32 y = 0; y < height; ++y) std::memset(buffer + Int64{y} * row, 0, static_cast<size_t>(width) * 4);
  }
  const bool flattener_mode = ctx.FlattenerMode();
  ctx.SetFlattenerMode(false);
  struct RestoreMode {
    PageRenderContext& c;
    bool on;
    ~RestoreMode() { c.SetFlattenerMode(on); }
  } restore{ctx, flattener_mode};
  Common::Rect area = clip;
  area.Normalize();
  // A failure of the content itself ends the page as a page render does:
  // what was drawn (and judged) so far stays, the error is reported.
  const auto draw = [&](IPDFElementReader& r, Int32 render_mode) {
    try {
      r.Begin(page.GetSDFObj(), oc);
      struct End {
        IPDFElementReader& r;
        ~End() { r.End(); }
      } end{r};
      ctx.RenderAll(r, render_mode);
    } catch (const Common::Exception& ex) {
      ctx.ReportError(ex.what());
    }
  };
  if (!analysis) {
    // The set-up every page render makes: whether overprint is simulated
    // (the rasterizer's overprint mode, the document's PDF/X entries) and
    // in how many components the page is composed.
    RastSetup setup;
    if (!rasterizer.RastBegin(page, buffer, width, height, 4, false, nullptr, nullptr, setup)) {
      ctx.overprint_active = false;
      setup.overprint = false;
    }
    if (!setup.overprint) {
      if (ctx.Initialize(buffer, width, height, static_cast<Int32>(row), device, area, nullptr,
                         page.GetSDFObj()->GetDoc(), 4))
        draw(reader, 0);
      return true;
    }
    // Simulated overprint composes the page with its plates in a buffer of
    // its own, merged and laid over the white paper into the caller's
    // buffer at the end, as the page road does.
    const Int32 rc = setup.render_components == 5 ? 5 : 4;
    const Int64 page_stride = rc == 5 ? (Int64{width} * 5 + 3) & ~Int64{3} : Int64{width} * 4;
    std::vector<Byte> page_buffer;
    try {
      page_buffer.assign(static_cast<size_t>(page_stride) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      throw Common::Exception("buf", __LINE__, "PDF/Render/FlattenAnalysis.cpp", "RasterizeThroughReader",
                              "unable to allocate render buffer");
    }
    if (ctx.Initialize(page_buffer.data(), width, height, static_cast<Int32>(page_stride), device, area, nullptr,
                       page.GetSDFObj()->GetDoc(), rc)) {
      draw(reader, 2);
      PageRenderContext::OutputTarget out;
      out.buffer = buffer;
      out.width = width;
      out.height = height;
      out.stride = static_cast<Int32>(row);
      out.kind = 4;
      ctx.SetOutput(out);
      ctx.FinishStage(0, false);
      ctx.FinishStage(2, false);
    }
    // The context must not keep the local buffer as its output.
    ctx.SetOutput(PageRenderContext::OutputTarget());
    return true;
  }
  // The analysis only tells elements apart: no plates.
  ctx.overprint_active = false;
  // The analysis render's work is capped: the budget's abort byte ends it.
  PageRenderContext::WorkBudget budget;
  budget.limit = settings.WorkLimit();
  const bool drawable = ctx.Initialize(buffer, width, height, static_cast<Int32>(row), device, area,
                                       &budget.abort, page.GetSDFObj()->GetDoc(), 4);
  struct BudgetScope {
    PageRenderContext& c;
    ~BudgetScope() {
      c.work_budget = nullptr;
      c.abort_flag = nullptr;
    }
  } budget_scope{ctx};
  if (!drawable) {
    // Nothing of the page is in view: its text runs are still reached and
    // kept, as every element is numbered.
    try {
      KeepTextRuns(reader, page, oc, settings);
    } catch (const Common::Exception& ex) {
      ctx.ReportError(ex.what());
    }
    return true;
  }
  ctx.work_budget = &budget;
  AnalysisScope scope(ctx, settings, width, height);
  FlattenNumberingReader numbering(reader, &scope.Run());
  draw(numbering, 0);
  if (budget.abort) scope.Discard();
  return budget.abort == 0;
}

void ApplyFlattenerRenderSettings(BuiltInRasterizer& rasterizer) {
  rasterizer.SetAntiAliasing(true);
  rasterizer.SetThinLineAdjustment(false, true);
  // Smoothing without high-quality resampling: resampling sends every
  // image drawn at up to twice its size through the generic renderers,
  // which costs about two fifths of a conversion's time for no visible
  // gain at the flattening resolution.
  rasterizer.SetImageSmoothing(true, false);
  rasterizer.SetCaching(true);
  rasterizer.SetOverprintMode(2);
  // Images decode on the rendering thread: on these renders a second image
  // worker spends more CPU waiting than it saves.
  rasterizer.SetRasterizerOption("threads", "1");
}

}  // namespace PDF
}  // namespace zel
