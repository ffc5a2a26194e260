// A small drawing recorded first and placed afterwards: basic content
// (paths, drawing state, text, boxes, images) kept as a packed element list
// that starts with one leading move, so that the whole content can be
// moved, mirrored, scaled, rotated or transformed in place before it is
// replayed into another handler.
//
// Rect records are turned into their path records before any transform but
// a translation, and arc radii follow the scale, so every transform moves
// every point it draws. Image records are left as they are.
//
// A recording may also carry named clips (a path pushed under a name, and
// the pop of that name). They are replayed into full content handlers only;
// a handler of the basic level gets the drawing without them. Transforms
// move the clip paths with the drawing.
#pragma once

#include <memory>

#include "Common/Matrix2D.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {

class ContentBufferSink;

class iBasicContentBuffer : public iBasicContentHandler {
 public:
  struct Box {
    Int32 x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const noexcept = default;
  };
  ~iBasicContentBuffer() override;
  virtual Box BoundingBox() const = 0;
  virtual void Translate(Int32 dx, Int32 dy) = 0;
  virtual void MirrorY(Int32 a) = 0;
  virtual void MirrorX(Int32 a) = 0;
  virtual void Rotate(Int32 cx, Int32 cy, double angle) = 0;
  virtual void Replay(iBasicContentHandler& handler) const = 0;
  // The same, with the named clips when there are any.
  virtual void Replay(iContentHandler& handler) const = 0;
  // The path is relative to the current point and copied.
  virtual void PushNamedClip(TextView name, ElementListView path) = 0;
  virtual void PopClip(TextView name) = 0;
  virtual void ScaleY(Int32 a, double factor) = 0;
  virtual void ScaleX(Int32 a, double factor) = 0;
  virtual void Scale(Int32 cx, Int32 cy, double factor) = 0;
  virtual void ScaleXY(Int32 cx, Int32 cy, double fx, double fy) = 0;
  virtual void Transform(const Common::Matrix2D& matrix) = 0;
};

class BasicContentBuffer final : public iBasicContentBuffer {
 public:
  // Records the leading MoveRelative (0, 0).
  BasicContentBuffer();
  // No recording at all, for a buffer that receives one by Swap.
  struct Empty {};
  explicit BasicContentBuffer(Empty) noexcept;
  ~BasicContentBuffer() override;
  BasicContentBuffer(const BasicContentBuffer&) = delete;
  BasicContentBuffer& operator=(const BasicContentBuffer&) = delete;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  void ArcRelative(const ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void ClosePath() override;
  void AddPathElements(ElementListView list) override;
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
  void SetBlendMode(Int32 blend) override;
  void OnTextSignal(TextView text) override;
  void BeginStructure(TextView marker) override;
  void EndStructure(TextView marker) override;
  void SetTextState(const TextStateRecord& state) override;
  void SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) override;
  void ShowGlyphs(const GlyphRunView& run) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnImage(const ImageRecord& image) override;
  void OnRefPosition(Int32 value) override;
  void AddBasicElements(ElementListView list) override;

  Box BoundingBox() const override;
  void Translate(Int32 dx, Int32 dy) override;
  void MirrorY(Int32 a) override;
  void MirrorX(Int32 a) override;
  // Applies the rotation matrix of minus the angle (radians) about (cx, cy).
  void Rotate(Int32 cx, Int32 cy, double angle) override;
  void Replay(iBasicContentHandler& handler) const override;
  void Replay(iContentHandler& handler) const override;
  void PushNamedClip(TextView name, ElementListView path) override;
  void PopClip(TextView name) override;
  bool HasClips() const noexcept { return m_has_clips; }
  void ScaleY(Int32 a, double factor) override;
  void ScaleX(Int32 a, double factor) override;
  void Scale(Int32 cx, Int32 cy, double factor) override;
  void ScaleXY(Int32 cx, Int32 cy, double fx, double fy) override;
  // The linear part about the origin, then the offsets rounded.
  void Transform(const Common::Matrix2D& matrix) override;

  void Clear();
  void Swap(BasicContentBuffer& other) noexcept;
  ElementListView SavedStream() const;
  UInt32 DrawnCount() const noexcept { return m_drawn_count; }

 private:
  void Drawn() noexcept;
  // Replaces every Rect record, clip paths' included, by the records of
  // its seven calls.
  void ExpandRects();
  // One pass for the axis-parallel maps: x' = sx x, y' = sy y.
  void ScaleRecords(double sx, double sy, bool swap_arcs, bool scale_radii);
  // Two passes through absolute positions for a general linear map.
  void MapRecords(const Common::Matrix2D& linear);

  std::unique_ptr<ContentBufferSink> m_impl;
  UInt32 m_drawn_count = 0;
  bool m_has_clips = false;
};

}  // namespace Layout
}  // namespace zel
