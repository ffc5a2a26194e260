// A handler that forwards every call to a target, counting the calls it
// forwards. The target is chosen per call through Target(), so derived
// handlers can route calls; it is never owned. The list operations replay
// element by element through the handler's own operations, so each element
// is counted and routed like a direct call.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class PassThroughContentHandler : public iContentHandler {
 public:
  PassThroughContentHandler() noexcept = default;
  explicit PassThroughContentHandler(iContentHandler* target) noexcept { SetTarget(target); }
  ~PassThroughContentHandler() override;

  // nullptr selects the shared null handler.
  void SetTarget(iContentHandler* target) noexcept {
    mp_target = target != nullptr ? target : &NullContentStream::Shared();
  }
  iContentHandler* GetTarget() const noexcept { return mp_target; }
  UInt32 GetCallCount() const noexcept { return m_call_count; }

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
  void BeginPage(Int32 width, Int32 height) override;
  void EndPage() override;
  void BeginDocument() override;
  void EndDocument() override;
  void AddLink(const LinkRecord& link) override;
  void PushClipPath(ElementListView path) override;
  void PushNamedClip(TextView name, ElementListView path) override;
  void OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) override;
  void PopClip(TextView name) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void EndTransform(TextView name) override;
  void OnTextPair(TextView first, TextView second) override;
  void AddElements(ElementListView list) override;
  void OnTrace(TextView text) override;
  void OnRegion(Int32 flags, const RectRecord& rect) override;
  void OnInternalData(const InternalDataRecord& data) override;
  void OnObstructingElements(void* object, ElementListView list) override;
  void OnFootnoteReference(void* reference, Int32 number) override;
  void PushOffset(bool relative, double key) override;
  void PopOffset(bool relative, double key) override;
  void OnFlush() override;

  // The handler the next call goes to; the target by default.
  virtual iContentHandler* Target();

 protected:
  iContentHandler& Counted() {
    ++m_call_count;
    return *Target();
  }
  // Exchanges the forwarding state (target and call count) with another
  // handler, for derived handlers that exchange whole objects.
  void SwapForwarding(PassThroughContentHandler& other) noexcept;

 private:
  iContentHandler* mp_target = &NullContentStream::Shared();
  UInt32 m_call_count = 0;
};

}  // namespace Layout
}  // namespace zel
