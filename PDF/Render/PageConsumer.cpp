#include "PDF/Render/PageConsumer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GlyphPathElement.h"
#include "PDF/IElementReader.h"
#include "PDF/Render/CellPaint.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/GroupLayer.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathElementRender.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/PatternPaint.h"
#include "PDF/Render/RenderItemCache.h"
#include "PDF/Render/ShadingRender.h"
#include "PDF/Render/SoftMaskRender.h"
#include "PDF/Render/Type3GlyphMemo.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kType3WorkSpent = "Error: Type 3 glyphs of the page do too much work; the rest are not drawn";

// Counts one level of nested content for the page; false (with a report)
// past the cap.
class NestingScope {
 public:
  explicit NestingScope(PageRenderContext& ctx) : m_ctx(ctx) {
    if (ctx.nesting >= PageRenderContext::kMaxNesting) {
      ctx.ReportError("Error: content is nested too deeply");
      return;
    }
    ++ctx.nesting;
    m_entered = true;
  }
  ~NestingScope() {
    if (m_entered) --m_ctx.nesting;
  }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  bool Entered() const noexcept { return m_entered; }

 private:
  PageRenderContext& m_ctx;
  bool m_entered = false;
};

// Marks content as being drawn for the page; false when it already is (it
// would draw itself).
class InProgress {
 public:
  InProgress(PageRenderContext& ctx, const void* what) : m_ctx(ctx), m_what(what) {
    m_entered = what == nullptr || ctx.in_progress.insert(what).second;
    if (!what) m_what = nullptr;
  }
  ~InProgress() {
    if (m_entered && m_what) m_ctx.in_progress.erase(m_what);
  }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;
  bool Entered() const noexcept { return m_entered; }

 private:
  PageRenderContext& m_ctx;
  const void* m_what;
  bool m_entered = false;
};

bool ReadBox(SDF::Obj* array, double* out) {
  if (!array || !array->IsArray() || array->Size() < 4) return false;
  for (UInt32 i = 0; i < 4; ++i) {
    SDF::Obj* item = array->GetAt(i);
    if (!item || !item->IsNumber()) return false;
    out[i] = item->GetNumber();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

// Appends path data mapped through m: every point of every segment, the
// segment codes kept (rectangles become four lines and a close).
void AppendMapped(const std::vector<Byte>& ops, const std::vector<double>& pts, const Common::Matrix2D& m,
                  std::vector<Byte>& out_ops, std::vector<double>& out_pts) {
  size_t p = 0;
  const auto put = [&](double x, double y) {
    m.Mult(x, y);
    out_pts.push_back(x);
    out_pts.push_back(y);
  };
  for (const Byte op : ops) {
    const size_t n = op == 1 || op == 2 ? 2 : op == 3 ? 6 : op == 4 ? 4 : op == 5 ? 4 : 0;
    if (p + n > pts.size()) return;
    if (op == 5) {
      const double x = pts[p], y = pts[p + 1], w = pts[p + 2], h = pts[p + 3];
      put(x, y);
      put(x + w, y);
      put(x + w, y + h);
      put(x, y + h);
      out_ops.insert(out_ops.end(), {1, 2, 2, 2, 6});
    } else if (op >= 1 && op <= 4) {
      for (size_t i = 0; i < n; i += 2) put(pts[p + i], pts[p + i + 1]);
      out_ops.push_back(op);
    } else if (op == 6) {
      out_ops.push_back(6);
    }
    p += n;
  }
}

// The bounding box of a box's corners through m.
Common::Rect MappedBox(const Common::Rect& box, const Common::Matrix2D& m) {
  // The corners through the matrix as Matrix2D::Mult maps them, in line.
  const double xs[4] = {box.x1, box.x2, box.x2, box.x1}, ys[4] = {box.y1, box.y1, box.y2, box.y2};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
    const double y = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
    if (i == 0) {
      x1 = x2 = x;
      y1 = y2 = y;
      continue;
    }
    x1 = std::min(x1, x);
    x2 = std::max(x2, x);
    y1 = std::min(y1, y);
    y2 = std::max(y2, y);
  }
  return Common::Rect(x1, y1, x2, y2);
}

// The fill of one text run's glyphs from the glyph cell cache: each glyph
// painted as its stored coverage rows, moved to its place (CellPaint.h).
class CachedGlyphFill {
 public:
  CachedGlyphFill(PageRenderContext& ctx, GState& gs) : m_painter(ctx, gs, false) {}

  // Paints the glyph whose outline `m` maps to device space; false when it
  // is not one the cache takes (too large, or the clip box cuts into it):
  // the caller then fills it as a path.
  // `box` is the outline's box in device space.
  bool Paint(const PageRenderContext& ctx, const GlyphOutline& outline, const Common::Matrix2D& m,
             const Common::Rect& box) {
    GlyphCellCache* cache = m_painter.Cache();
    if (!cache || outline.points.size() > GlyphCellCache::kMaxNumbers) return false;
    if (!(box.x2 - box.x1 <= GlyphCellCache::kMaxExtent && box.y2 - box.y1 <= GlyphCellCache::kMaxExtent))
      return false;
    if (!InsideClipBox(ctx, box)) return false;
    GlyphCellCache::Placement at;
    if (!GlyphCellCache::Place(m.m_h, m.m_v, at)) return false;
    if (const GlyphCells* cells = cache->Get(outline, m, at, false)) m_painter.Paint(*cells, at.x, at.y);
    return true;
  }
  // A glyph of the run filled as a path has set the fill state up and put
  // it back to rest.
  void PathFilled() noexcept { m_painter.Unprepare(); }

 private:
  CellPainter m_painter;
};

// A Type 3 glyph's path kept by the memo, drawn as the reader's element
// of it would be: the run's state, the glyph's CTM, the fill rule of the
// procedure's fill.
class PlainType3GlyphElement final : public GlyphPathElement {
 public:
  PlainType3GlyphElement(Element& run, const Type3GlyphMemo::Entry& glyph, const Common::Matrix2D& ctm)
      : m_glyph(glyph), m_ctm(ctm) {
    Set(&run, glyph.ops.data(), static_cast<UInt32>(glyph.ops.size()), glyph.points.data(),
        static_cast<UInt32>(glyph.points.size()), false, false, true);
  }
  Common::Matrix2D GetCTM() override { return m_ctm; }
  bool IsWindingFill() override { return m_glyph.nonzero; }
  // The path's box through the CTM from its kept box in glyph space: the
  // same numbers the whole path gives (UnstrokedPathBox).
  bool GetBBox(Common::Rect& box) override {
    box = Common::Rect();
    if (!m_glyph.has_box) return false;
    const Byte ops[2] = {1, 2};
    const double corners[4] = {m_glyph.box.x1, m_glyph.box.y1, m_glyph.box.x2, m_glyph.box.y2};
    return ElementAlgo::PathBBox(ops, 2, corners, 4, false, *GetGState(), m_ctm, box);
  }

 private:
  const Type3GlyphMemo::Entry& m_glyph;
  Common::Matrix2D m_ctm;
};

// Passes every call of a glyph procedure's walk on to its consumer and
// notes what the walk held: how many elements, whether all were one path,
// and that path as the reader gave it.
class GlyphProcedureRecorder final : public IElementConsumer {
 public:
  explicit GlyphProcedureRecorder(IElementConsumer& inner) noexcept : m_inner(inner) {}

  void Prepare(Element& e) override {
    ++m_elements;
    m_inner.Prepare(e);
  }
  void Path(Element& e) override {
    if (m_paths++ == 0) {
      filled = e.IsFilled() && !e.IsStroked() && !e.IsClippingPath();
      nonzero = e.IsWindingFill();
      ctm = e.GetCTM();
      has_box = e.GetBBox(box);
      const Byte* o = e.GetPathTypes();
      const double* p = e.GetPathPoints();
      const Int32 no = e.GetPathTypesCount(), np = e.GetPathPointCount();
      if (o && no > 0) ops.assign(o, o + no);
      if (p && np > 0) points.assign(p, p + np);
    }
    m_inner.Path(e);
  }
  void Image(Element& e) override {
    m_other = true;
    m_inner.Image(e);
  }
  void Shading(Element& e) override {
    m_other = true;
    m_inner.Shading(e);
  }
  void TextBegin(Element& e) override {
    m_other = true;
    m_inner.TextBegin(e);
  }
  bool TextRun(Element& e) override {
    m_other = true;
    return m_inner.TextRun(e);
  }
  void TextEnd(Element* e) override {
    m_other = true;
    m_inner.TextEnd(e);
  }
  void StrayText(Element& e) override {
    m_other = true;
    m_inner.StrayText(e);
  }
  void SaveState(Element& e) override {
    m_other = true;
    m_inner.SaveState(e);
  }
  void RestoreState(Element& e) override {
    m_other = true;
    m_inner.RestoreState(e);
  }
  void MarkedContentBegin(Element& e) override {
    m_other = true;
    m_inner.MarkedContentBegin(e);
  }
  void MarkedContentEnd(Element& e) override {
    m_other = true;
    m_inner.MarkedContentEnd(e);
  }
  bool EntersFormAsGroup(SDF::Obj* form) override { return m_inner.EntersFormAsGroup(form); }
  void Form(Element& e, const FormLevel& level, NestedContent& content) override {
    m_other = true;
    m_inner.Form(e, level, content);
  }

  // The walk held one element, a path that is filled only.
  bool OnePlainFill() const noexcept { return m_elements == 1 && m_paths == 1 && !m_other && filled; }
  // The walk held no element at all.
  bool Nothing() const noexcept { return m_elements == 0 && m_paths == 0 && !m_other; }

  bool filled = false;
  bool nonzero = true;
  Common::Matrix2D ctm;
  bool has_box = false;
  Common::Rect box;
  std::vector<Byte> ops;
  std::vector<double> points;

 private:
  IElementConsumer& m_inner;
  UInt64 m_elements = 0;
  UInt64 m_paths = 0;
  bool m_other = false;
};

// The shape of a glyph procedure's decoded data (read as the reader reads
// it, from the page's kept copy); kOther when it cannot be read.
ProcedureShape ShapeOfProcedure(SDF::Obj* procedure) {
  try {
    Filters::Filter::Ptr data = SDF::OpenContentStream(procedure);
    if (!data) return ProcedureShape::kOther;
    Filters::FilterReader reader(data.get());
    std::vector<Byte> bytes;
    reader.ReadAll(bytes);
    return ClassifyGlyphProcedure(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    return ProcedureShape::kOther;
  }
}

// Lends the render's cache of Type 3 glyph cells to the context as its
// glyph cell cache while Type 3 glyphs are drawn without the "glyph cells"
// option: every fill of a glyph (kept path or procedure walk alike) is
// scan-converted once per shape, linear matrix and quarter-pixel phase.
// The cells hold coverage only; colour, clip box and blending are the
// paint's, and CellPainter refuses the states where cells would not give
// a fill's pixels (patterns, soft masks, clip shapes, overprint
// simulation, the flatten analysis); shapes too large are filled as paths.
class Type3CellLoan {
 public:
  explicit Type3CellLoan(PageRenderContext& ctx) : m_ctx(ctx) {
    if (ctx.glyph_cells) return;
    if (!ctx.type3_cells) ctx.type3_cells = std::make_shared<GlyphCellCache>();
    ctx.glyph_cells = ctx.type3_cells;
    m_lent = true;
  }
  ~Type3CellLoan() {
    if (m_lent) m_ctx.glyph_cells.reset();
  }
  Type3CellLoan(const Type3CellLoan&) = delete;
  Type3CellLoan& operator=(const Type3CellLoan&) = delete;

 private:
  PageRenderContext& m_ctx;
  bool m_lent = false;
};

// Whether the fill of a glyph procedure under the run's state `gs` depends
// on nothing the reader's glyph level would hold apart from the run: no
// soft mask (drawn through the reader), no pattern colour (placed by the
// reader's matrices), no overprint simulation.
bool FillsLikeTheRun(const PageRenderContext& ctx, GState& gs) {
  if (ctx.overprint_active || gs.GetSoftMask()) return false;
  const ColorSpace cs = gs.GetFillColorSpace();
  return !cs.IsValid() || cs.GetType() != ColorSpace::e_pattern;
}

}  // namespace

PageConsumer::~PageConsumer() {
  // A stepped walk destroyed early closes what it opened.
  if (!m_walker) return;
  try {
    CloseSaves(0);
  } catch (...) {
  }
}

bool PageConsumer::GlyphOutsideClip(const Common::Rect& d) const {
  const Common::Rect& c = m_ctx.clip.CurrentRect();
  return d.x2 < c.x1 || d.x1 > c.x2 || d.y2 < c.y1 || d.y1 > c.y2;
}

template <class F>
void PageConsumer::Guarded(F&& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    m_ctx.ReportError((std::string("Error: ") + e.GetMessage()).c_str());
  } catch (const std::exception& e) {
    m_ctx.ReportError((std::string("Error: ") + e.what()).c_str());
  }
}

void PageConsumer::Run() { RunThrough(*this); }

void PageConsumer::RunThrough(IElementConsumer& consumer) {
  const UInt32 saves = m_open_saves;
  ElementWalker walker(m_reader);
  try {
    walker.Walk(consumer);
  } catch (...) {
    CloseSaves(saves);
    throw;
  }
  CloseSaves(saves);
}

bool PageConsumer::Step() {
  if (!m_walker) m_walker.emplace(m_reader);
  return m_walker->Step(*this);
}

void PageConsumer::Close() {
  CloseSaves(0);
  m_walker.reset();
}

void PageConsumer::CloseSaves(UInt32 saves) {
  while (m_open_saves > saves) {
    --m_open_saves;
    m_ctx.clip.Restore(m_ctx.ras);
    m_ctx.hinter->Pop();
  }
}

bool PageConsumer::Culled(Element& e) {
  Common::Rect box;
  if (!e.GetBBox(box)) return false;
  // The corners through the device matrix as Matrix2D::Mult maps them, in
  // line.
  const Common::Matrix2D& m = m_ctx.device;
  const double corners[8] = {box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2};
  double q[8];
  for (int i = 0; i < 8; i += 2) {
    q[i] = m.m_a * corners[i] + m.m_c * corners[i + 1] + m.m_h;
    q[i + 1] = m.m_b * corners[i] + m.m_d * corners[i + 1] + m.m_v;
  }
  const Common::Rect d = RectFromQuad(q);
  if (!(d.x2 - d.x1 > 0) || !(d.y2 - d.y1 > 0)) return false;  // no area: drawn
  const auto misses = [&d](const Common::Rect& c) { return d.x2 < c.x1 || d.x1 > c.x2 || d.y2 < c.y1 || d.y1 > c.y2; };
  const std::vector<Common::Rect>& strips = m_ctx.MarginStrips();
  if (m_ctx.multi_clip && !strips.empty() && std::all_of(strips.begin(), strips.end(), misses)) return true;
  Common::Rect c = m_ctx.clip.CurrentRect();
  // A thin line may be widened or moved up to a pixel onto the clip.
  if (m_ctx.stroke_adjust && (d.x2 - d.x1 <= 1 || d.y2 - d.y1 <= 1)) {
    c.x1 -= 1;
    c.y1 -= 1;
    c.x2 += 1;
    c.y2 += 1;
  }
  return d.x2 < c.x1 || d.x1 > c.x2 || d.y2 < c.y1 || d.y1 > c.y2;
}

void PageConsumer::ChargeWork(Element& e) {
  if (!m_ctx.work_budget) return;
  Common::Rect box;
  if (!e.GetBBox(box)) {
    m_ctx.ChargeWork(m_ctx.clip.CurrentRect());
    return;
  }
  double q[8] = {box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2};
  for (int i = 0; i < 8; i += 2) m_ctx.device.Mult(q[i], q[i + 1]);
  m_ctx.ChargeWork(RectFromQuad(q));
}

void PageConsumer::Prepare(Element&) {
  // The caller's cancel byte is read before every element.
  if (m_ctx.abort_flag && *m_ctx.abort_flag) throw RenderAborted{};
  m_over_limit = false;
  if (m_nested) {
    // Inside a glyph procedure: the render's procedure work is capped.
    if (m_ctx.type3_glyphs && !m_ctx.type3_glyphs->ChargeElement()) m_over_limit = true;
    return;
  }
  if (!m_ctx.FlattenerMode()) return;
  try {
    m_ctx.IncrementZId();
  } catch (const Common::Exception& e) {
    m_over_limit = true;
    m_ctx.ReportError((std::string("Error: ") + e.GetMessage()).c_str());
  }
}

void PageConsumer::CommitBackdrops() {
  if (m_ctx.group_stack) m_ctx.group_stack->CommitPending();
}

void PageConsumer::Path(Element& e) {
  if (m_dropping || m_over_limit) return;
  Guarded([&] { DrawPath(e); });
}

void PageConsumer::DrawPath(Element& e) {
  if (Culled(e)) {
    // A clip that lies outside the clip drops the rest of its group.
    if (e.IsClippingPath()) {
      m_dropping = true;
      m_drop_depth = 0;
    }
    return;
  }
  CommitBackdrops();
  m_ctx.transform = m_ctx.device * e.GetCTM();
  if (!std::isfinite(m_ctx.transform.m_a + m_ctx.transform.m_b + m_ctx.transform.m_c + m_ctx.transform.m_d +
                     m_ctx.transform.m_h + m_ctx.transform.m_v))
    return;
  // Paths of a glyph procedure are drawn on behalf of their text run.
  RenderPathElement(m_ctx, e, false, m_nested, false);
}

void PageConsumer::StrayText(Element&) {
  if (m_dropping) return;
  m_ctx.ReportError("Bad text block");
}

void PageConsumer::Image(Element& e) {
  if (m_dropping || m_over_limit) return;
  Guarded([&] {
    if (Culled(e)) return;
    if (FlattenAnalysisHooks::OpaqueImage(m_ctx, e)) return;
    CommitBackdrops();
    ChargeWork(e);
    RenderImageElement(m_ctx, e);
  });
}

void PageConsumer::Shading(Element& e) {
  if (m_dropping || m_over_limit) return;
  Guarded([&] {
    const PDF::Shading shading = e.GetShading();
    if (!shading.IsValid()) return;
    CommitBackdrops();
    if (m_ctx.work_budget) m_ctx.ChargeWork(m_ctx.clip.CurrentRect());
    GState* gs = e.GetGState();
    const Common::Matrix2D m = m_ctx.device * e.GetCTM();
    const ColorSpace cs = shading.GetColorSpace();
    m_ctx.SetBlendMode(gs ? gs->GetBlendMode() : 0);
    std::optional<SoftMaskScope> mask;
    if (gs && gs->GetSoftMask()) {
      mask.emplace(m_ctx, *gs, nullptr);
      if (!mask->Visible()) return;
    }
    // A shading's opacity byte is cut down, as an image's is.
    ConstAlphaScope alpha(m_ctx.pixf, gs ? TruncatedOpacityByte(gs->GetFillAlpha()) / 255.0 : 1.0);
    RenderShading(m_ctx, shading, m, nullptr, true, gs && gs->GetFillOverprint(), gs, &cs, nullptr);
  });
}

void PageConsumer::SaveState(Element&) {
  if (m_dropping) {
    ++m_drop_depth;
    return;
  }
  Guarded([&] {
    m_ctx.clip.Save();
    m_ctx.hinter->Push();
    ++m_open_saves;
  });
}

void PageConsumer::RestoreState(Element&) {
  if (m_dropping) {
    if (m_drop_depth > 0) {
      --m_drop_depth;
      return;
    }
    m_dropping = false;
  }
  // The walker hands on only restores of saves of this level.
  if (m_open_saves == 0) return;
  --m_open_saves;
  m_ctx.clip.Restore(m_ctx.ras);
  m_ctx.hinter->Pop();
}

void PageConsumer::SkipForm(NestedContent& content) {
  if (m_nested || !m_ctx.FlattenerMode()) return;
  try {
    m_ctx.SkipFormZIds(content);
  } catch (const Common::Exception& e) {
    m_ctx.ReportError((std::string("Error: ") + e.GetMessage()).c_str());
  }
}

void PageConsumer::Form(Element& e, const FormLevel& level, NestedContent& content) {
  if (m_over_limit || !level.visible) return;
  if (m_dropping) {
    SkipForm(content);
    return;
  }
  NestingScope nesting(m_ctx);
  if (!nesting.Entered()) return;
  InProgress progress(m_ctx, level.form);
  if (!progress.Entered()) return;
  const bool group = IsTransparencyGroup(level.form) && GroupNeedsBitmap(level.form, e.GetGState());
  // Set for this form by EntersFormAsGroup, before nested forms reset it.
  const bool empty_group = m_empty_group && IsTransparencyGroup(level.form);
  m_empty_group = false;
  const UInt32 saves = m_open_saves;
  const bool dropping = m_dropping;
  bool clipped = false;
  bool empty = false;
  Guarded([&] {
    double b[4];
    if (!level.form || !ReadBox(level.form->FindObj("BBox"), b)) return;
    const Common::Matrix2D m = m_ctx.device * e.GetCTM() * level.matrix;
    double q[8] = {b[0], b[1], b[2], b[1], b[2], b[3], b[0], b[3]};
    for (int i = 0; i < 8; i += 2) m.Mult(q[i], q[i + 1]);
    m_ctx.clip.Save();
    m_ctx.hinter->Push();
    clipped = true;
    const bool axis_aligned = (q[0] == q[6] && q[2] == q[4] && q[1] == q[3] && q[5] == q[7]) ||
                              (q[0] == q[2] && q[4] == q[6] && q[3] == q[5] && q[1] == q[7]);
    if (axis_aligned) {
      empty = !m_ctx.clip.ClipRect(m_ctx.ras, RectFromQuad(q));
    } else {
      const Byte ops[] = {1, 2, 2, 2, 6};
      m_ctx.ras.Reset();
      m_ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
      m_ctx.clip.ClipPath(ops, 5, q, 8, m_ctx.ras, nullptr);
      const Common::Rect& r = m_ctx.clip.CurrentRect();
      empty = !(r.x2 > r.x1 && r.y2 > r.y1);
    }
  });
  if (empty_group && !empty) {
    // Nothing to draw: the form's elements would take no ids either.
  } else if (!empty) {
    m_ctx.hinter->FormBegin();
    try {
      if (group)
        Guarded([&] {
          CommitBackdrops();
          RenderTransGroup(m_ctx, m_reader, level.form, e.GetGState(), content);
        });
      else
        RenderFormElements(content);
    } catch (...) {
      m_ctx.hinter->FormEnd();
      CloseSaves(saves);
      m_dropping = dropping;
      if (clipped) {
        m_ctx.clip.Restore(m_ctx.ras);
        m_ctx.hinter->Pop();
      }
      throw;
    }
    m_ctx.hinter->FormEnd();
  } else {
    SkipForm(content);
  }
  CloseSaves(saves);
  m_dropping = dropping;
  if (clipped) {
    m_ctx.clip.Restore(m_ctx.ras);
    m_ctx.hinter->Pop();
  }
}

void PageConsumer::RenderFormElements(NestedContent& content) {
  // A plain form's elements belong to this walk: its drop state and open
  // saves carry through them. The render transform is the page's again.
  PageRenderContext::RenderTfmScope tfm(m_ctx, m_ctx.device);
  content.Walk(*this);
}

bool PageConsumer::EntersFormAsGroup(SDF::Obj* form) {
  const bool group = IsTransparencyGroup(form);
  // Asked while the reader still stands on the form element: a group
  // whose content stream holds nothing draws nothing, and gets no bitmap.
  m_empty_group = false;
  if (group) {
    try {
      m_empty_group = m_reader.IsFormEmpty();
    } catch (const std::exception&) {
    }
  }
  return group;
}

void PageConsumer::TextBegin(Element&) {
  m_text_clips = false;
  m_clip_ops.clear();
  m_clip_points.clear();
}

bool PageConsumer::TextRun(Element& run) {
  if (m_dropping && m_ctx.flatten_analysis) FlattenAnalysisHooks::TextRunDropped(m_ctx);
  if (m_dropping && !m_nested && m_ctx.FlattenerMode()) m_ctx.MarkSkippedText();
  if (m_dropping || m_over_limit) return true;
  Guarded([&] { DrawTextRun(run); });
  return true;
}

void PageConsumer::TextEnd(Element*) {
  if (m_dropping || !m_text_clips) return;
  m_text_clips = false;
  Guarded([&] {
    PathIterator p{m_clip_ops.data(), static_cast<UInt32>(m_clip_ops.size()), m_clip_points.data(),
                   static_cast<UInt32>(m_clip_points.size())};
    m_ctx.ras.Reset();
    m_ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
    if (p.op_count == 0) {
      // Clipping text without glyphs clips everything away.
      m_ctx.clip.ClipRect(m_ctx.ras, Common::Rect(0, 0, 0, 0));
      return;
    }
    AddPathFromIterator(m_ctx.ras, p, Common::Matrix2D());
    m_ctx.clip.ClipRasterizer(m_ctx.ras, nullptr);
  });
  m_clip_ops.clear();
  m_clip_points.clear();
}

void PageConsumer::DrawTextRun(Element& run) {
  GState& gs = *run.GetGState();
  const Int32 mode = gs.GetTextRenderMode();
  if (mode >= 0 && mode <= 7) {
    m_run_fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    m_run_stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  }
  const bool fill = m_run_fill, stroke = m_run_stroke;
  const bool clips = mode >= 4 && mode <= 7;
  if (!fill && !stroke && !clips) return;
  Font font = gs.GetFont();
  if (!font.IsValid()) return;
  CommitBackdrops();
  // Type 3 glyphs are drawn by their procedures in every mode but 3 and
  // add nothing to the text object's clip.
  const bool type3 = font.GetType() == Font::e_Type3;
  if (clips && !type3) m_text_clips = true;
  if (m_ctx.flatten_analysis) FlattenAnalysisHooks::TextRun(m_ctx, run, font, mode, m_text_clips);
  const Common::Matrix2D ctm = run.GetCTM();
  const Common::Matrix2D to_device = m_ctx.device * ctm;
  if (type3) {
    DrawType3Run(run, font);
    return;
  }
  const double size = gs.GetFontSize();
  double th = gs.GetHorizontalScale() / 100.0;
  if (!std::isfinite(th)) th = 1;
  RenderItemCache& cache = m_ctx.glyph_cache;
  cache.UseFont(font, 0);
  UInt32 units = cache.UnitsPerEm(font);
  if (units == 0) units = 1000;
  const double s = size / units;
  const Common::Matrix2D tm = run.GetTextMatrix();
  GlyphPathElement glyph;
  std::optional<CachedGlyphFill> cached;
  if (fill && !stroke && !clips && m_ctx.glyph_cells) cached.emplace(m_ctx, gs);
  for (CharCodeIterator it = run.GetCharIterator(), end = run.GetCharIteratorEnd(); it != end; ++it) {
    const GlyphOutline& outline = cache.GetGlyphOutline(font, static_cast<UInt32>(it.char_code));
    if (!outline.has_outline) continue;
    // Outlines come in font units with y down.
    const Common::Matrix2D to_user = tm * Common::Matrix2D(s * th, 0, 0, -s, it.x, it.y);
    const Common::Matrix2D glyph_to_device = to_device * to_user;
    const bool mapped = cached || (!stroke && !clips);
    const Common::Rect device_box = mapped ? MappedBox(outline.box, glyph_to_device) : Common::Rect();
    if (!stroke && !clips && GlyphOutsideClip(device_box)) {
      if (m_ctx.flatten_analysis) FlattenAnalysisHooks::GlyphCulled(m_ctx, device_box);
      continue;
    }
    if (cached && cached->Paint(m_ctx, outline, glyph_to_device, device_box)) continue;
    m_glyph_ops = outline.ops;
    m_glyph_points.resize(outline.points.size());
    for (size_t i = 0; i + 1 < outline.points.size(); i += 2) {
      double x = outline.points[i], y = outline.points[i + 1];
      to_user.Mult(x, y);
      m_glyph_points[i] = x;
      m_glyph_points[i + 1] = y;
    }
    if (fill || stroke) {
      glyph.Set(&run, m_glyph_ops.data(), static_cast<UInt32>(m_glyph_ops.size()), m_glyph_points.data(),
                static_cast<UInt32>(m_glyph_points.size()), false, stroke, fill);
      // The glyph's box in page space, as for every element.
      glyph.Box() = MappedBox(outline.box, ctm * to_user);
      m_ctx.transform = to_device;
      if (m_ctx.flatten_analysis)
        FlattenAnalysisHooks::GlyphFill(m_ctx,
                                        PathIterator{m_glyph_ops.data(), static_cast<UInt32>(m_glyph_ops.size()),
                                                     m_glyph_points.data(), static_cast<UInt32>(m_glyph_points.size())},
                                        to_device);
      if (fill) m_ctx.FillPath(glyph, false);
      if (stroke) m_ctx.StrokePath(glyph, true);
      if (cached) cached->PathFilled();
    }
    if (clips) AppendMapped(m_glyph_ops, m_glyph_points, to_device, m_clip_ops, m_clip_points);
  }
}

void PageConsumer::DrawType3Run(Element& run, Font& font) {
  GState& gs = *run.GetGState();
  // Procedures that fill one path are read once per render; later
  // occurrences are filled from the kept path when the run's state fills
  // as the glyph level's copy of it would.
  if (!m_ctx.type3_glyphs) m_ctx.type3_glyphs = std::make_shared<Type3GlyphMemo>();
  Type3GlyphMemo& memo = *m_ctx.type3_glyphs;
  const Type3CellLoan cells(m_ctx);
  const bool plain_state = FillsLikeTheRun(m_ctx, gs);
  std::optional<Common::Matrix2D> font_matrix;
  const auto glyph_matrix = [&](double x, double y) {
    if (!font_matrix) font_matrix = font.GetType3FontMatrix();
    return Type3GlyphMatrix(gs, run.GetTextMatrix(), *font_matrix, x, y);
  };
  for (CharCodeIterator it = run.GetCharIterator(), end = run.GetCharIteratorEnd(); it != end; ++it) {
    const UInt32 code = static_cast<UInt32>(it.char_code);
    SDF::Obj* stream = font.GetType3GlyphStream(code);
    if (!stream) continue;
    NestingScope nesting(m_ctx);
    if (!nesting.Entered()) return;
    InProgress progress(m_ctx, stream);
    if (!progress.Entered()) continue;
    // A glyph shown inside another glyph's procedure is procedure work.
    if (m_nested && !memo.ChargeElement()) {
      if (memo.TakeSpentReport()) m_ctx.ReportError(kType3WorkSpent);
      return;
    }
    Type3GlyphMemo::Entry* entry = memo.Find(stream);
    if (entry && entry->kind == Type3GlyphMemo::Kind::kEmpty) continue;
    if (entry && entry->kind == Type3GlyphMemo::Kind::kPlainFill && plain_state) {
      DrawPlainType3Glyph(run, *entry, glyph_matrix(it.x, it.y));
      continue;
    }
    if (memo.Spent()) {
      if (memo.TakeSpentReport()) m_ctx.ReportError(kType3WorkSpent);
      return;
    }
    ProcedureShape shape = ProcedureShape::kOther;
    if (entry && entry->kind == Type3GlyphMemo::Kind::kUnknown) {
      shape = ShapeOfProcedure(stream);
      if (shape == ProcedureShape::kOther) entry->kind = Type3GlyphMemo::Kind::kOther;
    }
    const bool learn = shape != ProcedureShape::kOther;
    m_reader.Type3FontBegin(code, it.x, it.y, m_reader.GetCurrentResources());
    struct Leave {
      IPDFElementReader& reader;
      ~Leave() { reader.End(); }
    } leave{m_reader};
    PageConsumer glyph(m_ctx, m_reader, true);
    if (!learn) {
      glyph.Run();
      continue;
    }
    GlyphProcedureRecorder recorder(glyph);
    glyph.RunThrough(recorder);
    // A procedure of no operator but d0 or d1 is kept as drawing nothing
    // when its walk met no element; a path only when the reader's element
    // is the one it stands for: one filled path placed by the matrix
    // computed here.
    entry->kind = Type3GlyphMemo::Kind::kOther;
    if (shape == ProcedureShape::kEmpty) {
      if (recorder.Nothing()) entry->kind = Type3GlyphMemo::Kind::kEmpty;
    } else if (recorder.OnePlainFill() && SameMatrixBits(recorder.ctm, glyph_matrix(it.x, it.y)) &&
               memo.Keep(*entry, recorder.ops.data(), recorder.ops.size(), recorder.points.data(),
                         recorder.points.size(), recorder.nonzero)) {
      // The kept box must give the element's own box.
      PlainType3GlyphElement kept(run, *entry, recorder.ctm);
      Common::Rect box;
      const bool has_box = kept.GetBBox(box);
      if (has_box != recorder.has_box || (has_box && !SameRectBits(box, recorder.box)))
        entry->kind = Type3GlyphMemo::Kind::kOther;
    }
  }
}

void PageConsumer::DrawPlainType3Glyph(Element& run, const Type3GlyphMemo::Entry& glyph,
                                       const Common::Matrix2D& ctm) {
  // The procedure's walk polls the cancel byte before its element.
  if (m_ctx.abort_flag && *m_ctx.abort_flag) throw RenderAborted{};
  Guarded([&] {
    PlainType3GlyphElement e(run, glyph, ctm);
    if (Culled(e)) return;
    CommitBackdrops();
    m_ctx.transform = m_ctx.device * ctm;
    if (!std::isfinite(m_ctx.transform.m_a + m_ctx.transform.m_b + m_ctx.transform.m_c + m_ctx.transform.m_d +
                       m_ctx.transform.m_h + m_ctx.transform.m_v))
      return;
    RenderPathElement(m_ctx, e, false, true, glyph.pieces);
  });
}

}  // namespace PDF
}  // namespace zel
