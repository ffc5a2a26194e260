// A path hinter that never hints: every path is drawn as the element gives
// it. Its hint call only prepares the device bounding box of the path (the
// box of its points through the matrix, curves by their control points).
// The clip construction and the render-through-clip drivers run over it
// until the page render context owns a real hinter; it also serves tests.
#pragma once

#include "Common/Rect.h"
#include "PDF/Render/PathHinter.h"

namespace zel {
namespace PDF {

class NoOpPathHinter : public PathHinter {
 public:
  bool HintPath(Element& element, const double* matrix) override;
  bool HintStroke(Element&, const double*, double) override { return false; }
  bool HintQuad(double*) override { return true; }
  void SaveClip() override {}
  void RestoreClip() override {}
  void PushOffset(const Int32*) override {}
  void PopOffset() override {}
  HintingScope BeginHinting() override {
    m_mode = 0;
    return HintingScope(m_mode);
  }
  HintView<double> GetHintedPoints() override { return {}; }
  HintView<Byte> GetHintedOps() override { return {}; }
  HintView<double> GetPreparedPoints() override { return {}; }
  HintView<Byte> GetPreparedOps() override { return {}; }
  bool WasHinted() override { return false; }
  UInt32 GetPathKind() override { return kHintKindInitial; }
  double GetStrokeWidth() override { return 0; }
  const Common::Rect* GetHintedBBox() override { return &m_box; }
  const Common::Rect* GetPreparedBBox() override { return &m_box; }
  bool IsStrokeHint() override { return false; }

  // Mode bits the last hint call was given, kept for tests.
  UInt32 Mode() const noexcept { return m_mode; }

 private:
  UInt32 m_mode = 0;
  Common::Rect m_box;
};

}  // namespace PDF
}  // namespace zel
