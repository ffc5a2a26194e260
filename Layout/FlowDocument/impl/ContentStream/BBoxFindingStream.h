// A handler that measures instead of drawing: the smallest integer
// rectangle covering every point the drawing operations reach (end points,
// curve midpoints, arc extremes, rectangles, glyph origins, image areas),
// under the named transforms opened in the content. Stroke widths are not
// counted. Other calls are forwarded to the target like any pass-through.
#pragma once

#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"
#include "Layout/FlowDocument/impl/TransformStack.h"

namespace zel {
namespace Layout {

class BBoxFindingStream : public PassThroughContentHandler {
 public:
  struct Box {
    Int32 x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const noexcept = default;
  };

  explicit BBoxFindingStream(bool include_kind_8 = false) noexcept : m_include_kind_8(include_kind_8) {}
  ~BBoxFindingStream() override;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  void ArcRelative(const ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void SetTextState(const TextStateRecord& state) override;
  void ShowGlyphs(const GlyphRunView& run) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnImage(const ImageRecord& image) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void EndTransform(TextView name) override;

  const Box& GetBox() const noexcept { return m_bb; }
  // A point through the top transform, rounded half to even; a rectangle
  // gives the box of its transformed corners (unchanged, unrounded, when no
  // transform is open).
  void TransformPoint(Int32& x, Int32& y) const noexcept;
  Box TransformRect(const Box& r) const noexcept;
  bool IsStarted() const noexcept { return m_started; }
  Int32 CurrentX() const noexcept { return m_x; }
  Int32 CurrentY() const noexcept { return m_y; }

 private:
  void FirstMove();
  void StartIfNeeded() {
    if (!m_started) FirstMove();
  }
  void AddPoint(Int64 x, Int64 y);
  void AddMappedPoint(Int64 x, Int64 y);
  void AddRect(Int64 x, Int64 y, Int64 w, Int64 h);

  Box m_bb;
  Int32 m_x = 0, m_y = 0;
  Int32 m_start_x = 0, m_start_y = 0;
  bool m_started = false;
  double m_text_scale = 1.0;
  bool m_include_kind_8;
  TransformStack m_transforms;
};

}  // namespace Layout
}  // namespace zel
