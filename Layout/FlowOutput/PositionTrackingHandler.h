// A pass-through handler that knows where the current point stands. Relative
// moves are held back and merged: the target receives one MoveRelative just
// before the next call that depends on the point (a line, a glyph run, a
// clip ...), or when the owner calls FlushPendingMove. Pagination reads the
// position reached after replaying content through it; the float buffers
// build on it.
#pragma once

#include <memory>

#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"

namespace zel {
namespace Layout {

class PositionTrackingHandler : public PassThroughContentHandler {
 public:
  // Something the tracker keeps alive for its owner.
  class Companion {
   public:
    virtual ~Companion() = default;
  };

  explicit PositionTrackingHandler(iContentHandler* target = nullptr, Int32 x = 0, Int32 y = 0) noexcept
      : PassThroughContentHandler(target), m_x(x), m_y(y) {}
  ~PositionTrackingHandler() override;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  void ArcRelative(const ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void ClosePath() override;
  void SetStrokeGradient(const Gradient& gradient) override;
  void SetFillGradient(const Gradient& gradient) override;
  void OnTextSignal(TextView text) override;
  void ShowGlyphs(const GlyphRunView& run) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnImage(const ImageRecord& image) override;
  void OnRefPosition(Int32 value) override;
  void EndPage() override;
  void AddLink(const LinkRecord& link) override;
  void PushClipPath(ElementListView path) override;
  void PushNamedClip(TextView name, ElementListView path) override;
  void OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) override;
  void PopClip(TextView name) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void AddElements(ElementListView list) override;
  void OnTrace(TextView text) override;
  void OnRegion(Int32 flags, const RectRecord& rect) override;
  void OnInternalData(const InternalDataRecord& data) override;

  // Delivers the pending move, if any move was received since the last
  // delivery (a sum of (0, 0) included).
  void FlushPendingMove();

  Int32 X() const noexcept { return m_x; }
  Int32 Y() const noexcept { return m_y; }
  // The current point, pending part included.
  Int32 CurrentX() const noexcept { return m_x + m_pending_dx; }
  Int32 CurrentY() const noexcept { return m_y + m_pending_dy; }
  Int32 PendingDx() const noexcept { return m_pending_dx; }
  Int32 PendingDy() const noexcept { return m_pending_dy; }
  UInt32 PendingMoveCount() const noexcept { return m_pending_count; }
  void SetCompanion(std::unique_ptr<Companion> companion) noexcept { m_companion = std::move(companion); }

 protected:
  void SetPosition(Int32 x, Int32 y) noexcept {
    m_x = x;
    m_y = y;
  }
  void ClearPendingMove() noexcept {
    m_pending_dx = 0;
    m_pending_dy = 0;
  }

 private:
  Int32 m_x = 0;
  Int32 m_y = 0;
  Int32 m_pending_dx = 0;
  Int32 m_pending_dy = 0;
  UInt32 m_pending_count = 0;
  std::unique_ptr<Companion> m_companion;
};

}  // namespace Layout
}  // namespace zel
