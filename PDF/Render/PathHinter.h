// The path hinting interface of a page render, as the clip construction and
// the render context call it: a hinter may move device-space coordinates of
// a path onto the pixel grid before the path is scan converted, and reports
// what it did. This header holds the interface only; the page rasterizer's
// hinters implement it (NoOpPathHinter.h is the one that never hints).
//
// Calling order for one path: BeginHinting (the returned scope carries the
// mode bits and clears them when it ends), HintPath or HintStroke, then
// IsPathSuppressed and WasHinted; only when WasHinted is true does the caller
// use GetHintedOps/GetHintedPoints in place of the element's own path.
// SaveClip/RestoreClip pair with the clip stack's save and restore, and
// PushOffset/PopOffset bracket drawing into an off-screen buffer.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class Element;

// Mode bits of one hint call.
enum HintModeBits : UInt32 {
  kHintGridFit = 1,
  kHintDashedStroke = 2,
  kHintPathHintsOff = 8,
};

// The kind of path the last hint call saw.
enum HintPathKind : UInt32 {
  kHintKindRectangle = 1,
  kHintKindStraight = 3,
  kHintKindCurved = 7,
  kHintKindInitial = 21,
};

// A borrowed array; null and 0 when empty.
template <typename T>
struct HintView {
  const T* data = nullptr;
  UInt32 count = 0;
};

// Holds a hinter's mode word for one hint call and clears it at the end.
class HintingScope {
 public:
  explicit HintingScope(UInt32& mode_word) noexcept : m_mode(&mode_word) {}
  HintingScope(HintingScope&& other) noexcept : m_mode(other.m_mode) { other.m_mode = nullptr; }
  HintingScope(const HintingScope&) = delete;
  HintingScope& operator=(const HintingScope&) = delete;
  HintingScope& operator=(HintingScope&&) = delete;
  ~HintingScope() {
    if (m_mode) *m_mode = 0;
  }
  void SetMode(UInt32 bits) noexcept {
    if (m_mode) *m_mode |= bits;
  }
  UInt32 Mode() const noexcept { return m_mode ? *m_mode : 0; }

 private:
  UInt32* m_mode;
};

class PathHinter {
 public:
  virtual ~PathHinter() = default;

  virtual void Reset() {}
  virtual bool HintPath(Element& element, const double* matrix) = 0;
  virtual bool HintStroke(Element& element, const double* matrix, double width) = 0;
  virtual bool HintQuad(double* corners) = 0;
  virtual void SaveClip() = 0;
  virtual void RestoreClip() = 0;
  virtual void PushOffset(const Int32* offset) = 0;
  virtual void PopOffset() = 0;
  virtual HintingScope BeginHinting() = 0;
  virtual bool IsPathSuppressed() { return false; }
  virtual HintView<double> GetHintedPoints() = 0;
  virtual HintView<Byte> GetHintedOps() = 0;
  virtual HintView<double> GetPreparedPoints() = 0;
  virtual HintView<Byte> GetPreparedOps() = 0;
  virtual bool WasHinted() = 0;
  virtual UInt32 GetPathKind() = 0;
  virtual double GetStrokeWidth() = 0;
  virtual const Common::Rect* GetHintedBBox() = 0;
  virtual const Common::Rect* GetPreparedBBox() = 0;
  virtual HintView<double> GetAuxiliarySpan1() { return {}; }
  virtual HintView<Byte> GetAuxiliarySpan2() { return {}; }
  virtual bool IsStrokeHint() = 0;

  virtual void Push() { SaveClip(); }
  virtual void Pop() { RestoreClip(); }
  virtual void SetDeviceClipPolygon(const double* /*corners*/) {}
  virtual void FormBegin() {}
  virtual void FormEnd() {}
  virtual void BandBegin() {}
  virtual void BandEnd() {}
  virtual void TransformChanged() {}
};

}  // namespace PDF
}  // namespace zel
