/*
 * Gathers drawing calls into one path in layout units and paints it into the alpha sink when a
 * state change, an image, a glyph run or a page start or end comes. The fill and stroke setters
 * flush before they store a new value, so a path is painted with the settings it was drawn under;
 * members hold most of these settings until FlushPath hands them to the renderer. Gradients,
 * dashes, images and glyphs add no paint, but still end the pending path.
 */
#include "Layout/FlowOutput/BitmapWritingContentStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Geometry/BezierArc.h"
#include "Common/Geometry/StrokeMath.h"
#include "Common/Matrix2D.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"

namespace zel {
namespace Layout {

namespace {
// Resolutions outside (0, 1e6] dpi are taken as 0 (nothing is drawn).
double SaneResolution(double dpi) noexcept { return std::isfinite(dpi) && dpi > 0 && dpi <= 1e6 ? dpi : 0.0; }
}  // namespace

BitmapWritingContentStream::BitmapWritingContentStream(iAlphaSink* sink, std::optional<ClipRect> clip,
                                                       double resolution)
    : mp_sink(sink),
      m_resolution(static_cast<Int32>(std::nearbyint(SaneResolution(resolution)))),
      m_resolution64(static_cast<UInt32>(std::nearbyint(SaneResolution(resolution) * 64))) {
  // One unit is 1/2880 inch, so 2880 units at 96 dpi come to 96 pixels. A refused resolution gives
  // scale 0, which collapses the drawing to a point.
  const double s = SaneResolution(resolution) * kPixelsPerUnitPerDpi;
  m_path.StartAt(0, 0);
  m_renderer.UsePath(&m_path);
  m_renderer.SetMatrix(AGG::TransAffine(s, 0, 0, s, 0, 0));
  m_renderer.SetSink(mp_sink);
  SetClipRect(clip);
}

BitmapWritingContentStream::~BitmapWritingContentStream() = default;

void BitmapWritingContentStream::SetTransform(const double (&matrix)[6]) {
  AGG::TransAffine m = m_renderer.Matrix();
  m.Multiply(AGG::TransAffine(matrix));
  m_renderer.SetMatrix(m);
}

void BitmapWritingContentStream::SetTransform(const Common::Matrix2D& matrix) {
  const double values[6] = {matrix.m_a, matrix.m_b, matrix.m_c, matrix.m_d, matrix.m_h, matrix.m_v};
  SetTransform(values);
}

void BitmapWritingContentStream::SetClipRect(std::optional<ClipRect> clip) {
  // The old path is drawn before the new rectangle is stored; ResetDrawing then builds the clip
  // box from it.
  FlushIfPending();
  m_clip = clip;
  ResetDrawing();
}

void BitmapWritingContentStream::ApplyStrokeSettings() {
  m_renderer.SetLineWidth(m_line_width);
  m_renderer.SetLineCap(m_cap);
  m_renderer.SetLineJoin(m_join);
  m_renderer.SetMiterLimit(m_miter);
  m_renderer.SetFillColor(m_fill);
  m_renderer.SetStrokeColor(m_stroke);
}

// The matrix, the fill rule and the page count stay as they are.
void BitmapWritingContentStream::ResetDrawing() {
  FlushIfPending();
  m_x = m_y = 0;
  m_segments = 0;
  m_path.StartAt(0, 0);
  m_join = 1;
  m_cap = 0;
  m_miter = 10.0;
  m_pending_clip.reset();
  m_renderer.ClearClipBox();
  if (m_clip) {
    // The box reaches one pixel further on each side: {10, 20, 100, 50} gives 9 to 111 and 19 to
    // 71. Int64 keeps the sums from overflowing, and min and max put the edges in order when an
    // extent is negative.
    const Int64 x1 = Int64{m_clip->x} - 1, y1 = Int64{m_clip->y} - 1;
    const Int64 x2 = Int64{m_clip->x} + m_clip->w + 1, y2 = Int64{m_clip->y} + m_clip->h + 1;
    const double lx = double(std::min(x1, x2)), ly = double(std::min(y1, y2));
    const double hx = double(std::max(x1, x2)), hy = double(std::max(y1, y2));
    m_renderer.SetClipBox(lx, ly, hx, hy);
    auto clamp = [](double v) { return static_cast<Int32>(std::clamp(v, -2147483648.0, 2147483647.0)); };
    m_pending_clip = ClipRect{clamp(lx), clamp(ly), clamp(hx - lx), clamp(hy - ly)};
  }
  m_text_color = 0;
  m_line_width = 0;
  m_fill = 0;
  m_stroke = m_text_color;
  ApplyStrokeSettings();
}

// ---------------------------------------------------------------------------
// Path building

void BitmapWritingContentStream::StartSegment() {
  // Must run before the segment moves the point, so that ClosePath can return to where the figure
  // began.
  if (m_segments == 0) {
    m_start_x = m_x;
    m_start_y = m_y;
  }
  ++m_segments;
}

namespace {
Int32 Step(Int32 a, Int32 b) noexcept {
  // Wraps as the layout's 32-bit points do, without undefined overflow.
  return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}
}  // namespace

void BitmapWritingContentStream::MoveRelative(Int32 dx, Int32 dy) {
  m_x = Step(m_x, dx);
  m_y = Step(m_y, dy);
  m_path.MoveTo(m_x, m_y);
}

void BitmapWritingContentStream::LineRelative(Int32 dx, Int32 dy) {
  StartSegment();
  // The end is summed in double and does not wrap, while the stored point does.
  const double x = double(m_x) + dx, y = double(m_y) + dy;
  m_path.LineTo(x, y);
  m_x = Step(m_x, dx);
  m_y = Step(m_y, dy);
}

void BitmapWritingContentStream::CurveRelative(const CurveRecord& c) {
  StartSegment();
  const double x = m_x, y = m_y;
  // Both control points and the end are offsets from the segment's start, not from one another.
  m_path.CubicTo(x + c.c1x, y + c.c1y, x + c.c2x, y + c.c2y, x + c.ex, y + c.ey);
  m_x = Step(m_x, c.ex);
  m_y = Step(m_y, c.ey);
}

void BitmapWritingContentStream::QuadCurveRelative(const QuadCurveRecord& c) {
  StartSegment();
  const double x = m_x, y = m_y;
  m_path.QuadTo(x + c.cx, y + c.cy, x + c.ex, y + c.ey);
  m_x = Step(m_x, c.ex);
  m_y = Step(m_y, c.ey);
}

void BitmapWritingContentStream::ArcRelative(const ArcRecord& a) {
  StartSegment();
  const double x0 = m_x, y0 = m_y;
  const double x2 = x0 + a.dx, y2 = y0 + a.dy;
  // Types 1 and 2 are small arcs, 1 and 3 sweep; the rotation is in radians.
  const bool large = a.arc_type != 1 && a.arc_type != 2;
  const bool sweep = a.arc_type == 1 || a.arc_type == 3;
  const double rotation = std::isfinite(a.rotation) ? a.rotation : 0.0;
  // With a zero radius, or an end equal to the start, there is no ellipse to follow and only the
  // line below is added.
  if (a.rx != 0 && a.ry != 0 && (a.dx != 0 || a.dy != 0)) {
    AGG::EllipticalArc arc;
    arc.Init(x0, y0, std::fabs(double(a.rx)), std::fabs(double(a.ry)), rotation, large, sweep, x2, y2);
    const double* v = arc.Vertices();
    // The first pair is the start point; then three pairs per cubic piece.
    for (UInt32 i = 2; i + 5 < arc.VertexCount(); i += 6) {
      m_path.CubicTo(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
    }
  }
  // Also follows the cubic pieces, so the path ends exactly on the end point whatever rounding
  // they carry.
  m_path.LineTo(x2, y2);
  m_x = Step(m_x, a.dx);
  m_y = Step(m_y, a.dy);
}

void BitmapWritingContentStream::ClosePath() {
  m_path.ClosePolygon();
  // A count of 0 makes the next segment record a new start. The closed figure stays in the path
  // until a flush paints it.
  m_segments = 0;
  m_x = m_start_x;
  m_y = m_start_y;
}

// ---------------------------------------------------------------------------
// Drawing

void BitmapWritingContentStream::FlushIfPending() {
  if (m_path.PathPending()) FlushPath();
}

// Fills first, so the stroke lies over the fill's edge; a width of 0 or less gives no stroke. The
// path then restarts at the current point, so later segments carry on from there.
void BitmapWritingContentStream::FlushPath() {
  m_renderer.SetSink(mp_sink);
  m_path.DropTrailingMoves();
  ApplyStrokeSettings();
  m_renderer.FillPath();
  if (m_line_width > 0) m_renderer.StrokePath();
  m_path.StartAt(m_x, m_y);
  m_segments = 0;
  // Every path is rasterised on its own; the clip box bounds only the first.
  m_renderer.ClearClipBox();
  m_pending_clip.reset();
}

void BitmapWritingContentStream::SetLineWidth(Int32 width) {
  FlushIfPending();
  m_line_width = width;
}

void BitmapWritingContentStream::SetStrokeGradient(const Gradient&) { FlushIfPending(); }

void BitmapWritingContentStream::SetStrokeColor(UInt32 argb) {
  // An unchanged colour returns before the flush, so segments go on gathering in the same path.
  if (argb == m_stroke) return;
  FlushIfPending();
  m_stroke = argb;
}

void BitmapWritingContentStream::SetFillColor(UInt32 argb) {
  if (argb == m_fill) return;
  FlushIfPending();
  m_fill = argb;
}

void BitmapWritingContentStream::SetFillGradient(const Gradient&) { FlushIfPending(); }

void BitmapWritingContentStream::SetLineStartCap(Int32 cap) {
  FlushIfPending();
  switch (cap) {
    case 2: m_cap = AGG::kButtCap; break;
    case 3: m_cap = AGG::kSquareCap; break;
    case 1: m_cap = AGG::kRoundCap; break;
    // An unknown value keeps the cap set before, though the path has been flushed.
    default: break;
  }
}

// One cap serves both ends, so whichever of the two calls comes last decides.
void BitmapWritingContentStream::SetLineEndCap(Int32 cap) { SetLineStartCap(cap); }

void BitmapWritingContentStream::SetLineJoin(Int32 join) {
  FlushIfPending();
  switch (join) {
    case 2: m_join = AGG::kMiterJoinRevert; break;
    case 3: m_join = AGG::kBevelJoin; break;
    case 1: m_join = AGG::kRoundJoin; break;
    default: break;
  }
}

void BitmapWritingContentStream::SetMiterLimit(double limit) {
  FlushIfPending();
  m_miter = limit;
}

void BitmapWritingContentStream::SetDashPattern(const DashPattern&) { FlushIfPending(); }

void BitmapWritingContentStream::SetWindingRule(Int32 rule) {
  const Int32 wanted = rule == 2 ? 1 : 0;
  // The rule lives in the renderer alone, so it is compared there, and the flush must come before
  // it changes.
  if (wanted == m_renderer.FillRule()) return;
  FlushIfPending();
  m_renderer.SetFillRule(wanted);
}

void BitmapWritingContentStream::OnImage(const ImageRecord&) { FlushIfPending(); }
void BitmapWritingContentStream::EndPage() { FlushIfPending(); }

void BitmapWritingContentStream::BeginPage(Int32 width, Int32 height) {
  FlushIfPending();
  const double d = std::trunc(double(m_resolution64) / 64.0);
  auto pixels = [d](Int32 v) {
    // Rounds up, but lets a tiny excess pass: at 96 dpi 2880 units give 96 pixels and 2881 units,
    // about 96.03, give 97. The dpi is cut to a whole number first.
    const double p = std::nearbyint(double(v) * d * kPixelsPerUnitPerDpi + 0.499999999999999);
    return static_cast<Int32>(std::clamp(p, -2147483648.0, 2147483647.0));
  };
  const Int32 w = pixels(width), h = pixels(height);
  ++m_pages;
  // A resolution of 0 gives a page of 0 by 0 pixels, so the sink is not asked for a view.
  if (mp_sink != nullptr && w > 0 && h > 0) {
    const iAlphaSink::View v = mp_sink->GetView(0, 0, w, h);
    if (v.first != nullptr) {
      // Filled row by row, because the stride may be larger than the width and the bytes between
      // rows are not this view's to write.
      for (Int32 r = 0; r < v.height; ++r) std::memset(v.first + size_t(r) * v.stride, 255, size_t(v.width));
    }
  }
  m_x = m_y = 0;
}

// ---------------------------------------------------------------------------
// Text: the colour and face are kept; glyphs are converted but not drawn
// (only a colour output would draw them).

void BitmapWritingContentStream::SetTextState(const TextStateRecord& state) { m_text_color = state.fill_color; }

void BitmapWritingContentStream::SetFont(const FontDescription&, const Int32 (&)[3], const void* font_object) {
  // The face is not owned; whoever passes it must keep it alive as long as CurrentFace is used.
  mp_face = static_cast<const FT::FreeTypeFace*>(font_object);
}

void BitmapWritingContentStream::ShowGlyphs(const GlyphRunView& run) {
  FlushIfPending();
  // Without a face or glyphs the previous run stays in LastRun, though the path has been flushed.
  if (mp_face == nullptr || run.glyphs == nullptr) return;
  const auto* entries = static_cast<const GlyphEntry*>(run.glyphs);
  m_run.assign(entries, entries + run.count);
  const double r = m_resolution;
  auto to26_6 = [r](Int32 v) {
    // Units times dpi over 2880 are pixels, and 64 steps to a pixel leave the divisor 45: 2880
    // units at 96 dpi give 6144, which is 96 pixels.
    const double p = std::nearbyint(double(v) * r / 45.0);
    return static_cast<Int32>(std::clamp(p, -2147483648.0, 2147483647.0));
  };
  for (GlyphEntry& e : m_run) {
    e.x = to26_6(e.x);
    e.y = to26_6(e.y);
    e.advance = to26_6(e.advance);
  }
  m_run_x = m_x;
  m_run_y = m_y;
}

}  // namespace Layout
}  // namespace zel
