// A content handler that rasterises layout drawing into an 8-bit coverage
// mask: it gathers the current path, and each change of the drawing state
// fills and strokes what is pending into an alpha sink. The page rasterizer
// uses it to turn small vector drawings into masks.
//
// Colour output (glyph drawing, white page backgrounds on a BGRA canvas)
// has no caller in this system; the stream keeps only the text colour and
// the face of glyph runs, and draws no glyphs.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowOutput/LayoutBitmaps.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace Common {
class Matrix2D;
}
namespace Layout {

class BitmapWritingContentStream final : public NullContentStream {
 public:
  struct ClipRect {
    Int32 x = 0, y = 0, w = 0, h = 0;  // pixels
  };
  // Layout units to pixels per dpi: 1/2880 cut after 15 decimal places.
  static constexpr double kPixelsPerUnitPerDpi = 0.000347222222222;

  BitmapWritingContentStream(iAlphaSink* sink, std::optional<ClipRect> clip, double resolution);
  ~BitmapWritingContentStream() override;
  BitmapWritingContentStream(const BitmapWritingContentStream&) = delete;
  BitmapWritingContentStream& operator=(const BitmapWritingContentStream&) = delete;

  // current = current x given: layout units go to pixels first, then
  // through the given matrix {sx, shy, shx, sy, tx, ty}.
  void SetTransform(const double (&matrix)[6]);
  void SetTransform(const Common::Matrix2D& matrix);
  // Draws what is pending, keeps the rectangle (none: no clip) and resets.
  void SetClipRect(std::optional<ClipRect> clip);
  // Draws what is pending and restores the start state: point (0, 0),
  // both colours 0 and line width 0, so nothing paints until colours are set.
  void ResetDrawing();

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  // Flattened into the path as cubic pieces; the point moves to its end.
  void ArcRelative(const ArcRecord& arc) override;
  void ClosePath() override;
  void SetLineWidth(Int32 width) override;
  void SetStrokeGradient(const Gradient& gradient) override;
  void SetStrokeColor(UInt32 argb) override;
  void SetFillColor(UInt32 argb) override;
  void SetFillGradient(const Gradient& gradient) override;
  void SetLineStartCap(Int32 cap) override;
  void SetLineEndCap(Int32 cap) override;
  void SetLineJoin(Int32 join) override;
  void SetMiterLimit(double limit) override;
  void SetDashPattern(const DashPattern& pattern) override;
  void SetWindingRule(Int32 rule) override;
  void SetTextState(const TextStateRecord& state) override;
  void SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) override;
  void ShowGlyphs(const GlyphRunView& run) override;
  void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
  void OnImage(const ImageRecord& image) override;
  void BeginPage(Int32 width, Int32 height) override;
  void EndPage() override;
  void BeginDocument() override {}
  void EndDocument() override {}

  // State, for callers and tests.
  Int32 CurrentX() const noexcept { return m_x; }
  Int32 CurrentY() const noexcept { return m_y; }
  Int32 PageCount() const noexcept { return m_pages; }
  Int32 LineWidth() const noexcept { return m_line_width; }
  UInt32 FillColor() const noexcept { return m_fill; }
  UInt32 StrokeColor() const noexcept { return m_stroke; }
  UInt32 TextColor() const noexcept { return m_text_color; }
  UInt32 LineCap() const noexcept { return m_cap; }
  UInt32 LineJoin() const noexcept { return m_join; }
  double MiterLimit() const noexcept { return m_miter; }
  // 0 non-zero, 1 even-odd.
  Int32 FillRule() const noexcept { return m_renderer.FillRule(); }
  const FT::FreeTypeFace* CurrentFace() const noexcept { return mp_face; }
  // The last glyph run in 26.6 pixels (offsets and advances) and its origin.
  const std::vector<GlyphEntry>& LastRun() const noexcept { return m_run; }
  const LayoutPathStorage& Path() const noexcept { return m_path; }
  const AGG::TransAffine& Matrix() const noexcept { return m_renderer.Matrix(); }
  // The rasterizer clip box of the next path, when one is set.
  std::optional<ClipRect> PendingClipBox() const noexcept { return m_pending_clip; }

 private:
  void StartSegment();
  void FlushIfPending();
  void FlushPath();
  void ApplyStrokeSettings();

  Int32 m_x = 0, m_y = 0;
  Int32 m_start_x = 0, m_start_y = 0;
  Int32 m_segments = 0;
  iAlphaSink* mp_sink;
  UInt32 m_text_color = 0xFF000000u;
  Int32 m_resolution;
  UInt32 m_resolution64;
  const FT::FreeTypeFace* mp_face = nullptr;
  LayoutPathStorage m_path;
  AGGRendererAlpha m_renderer;
  std::optional<ClipRect> m_clip;
  std::optional<ClipRect> m_pending_clip;
  Int32 m_pages = 0;
  Int32 m_line_width = 0;
  UInt32 m_fill = 0, m_stroke = 0;
  UInt32 m_cap = 0, m_join = 1;
  double m_miter = 10.0;
  std::vector<GlyphEntry> m_run;
  Int32 m_run_x = 0, m_run_y = 0;
};

}  // namespace Layout
}  // namespace zel
