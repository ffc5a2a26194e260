// The path hinting interface of a page render: before a filled, stroked or
// clipping path is scan converted, a hinter moves selected device-space
// coordinates onto the pixel grid and reports what it did.
//
// Calling order for one path: BeginHinting (keep the scope alive and set the
// mode bits through it), then HintPath (fills, clips) or HintStroke
// (strokes), then IsPathSuppressed and WasHinted; when WasHinted is true the
// caller draws GetHintedOps/GetHintedPoints (and a stroke caller takes
// GetStrokeWidth) instead of the element's own path. The scope's end clears
// the mode word, on every exit. Hinting never fails: a path that does not
// qualify is left alone and WasHinted stays false.
//
// State kept for the whole page (EnhancedPathHinter): Reset at page start;
// SaveClip/RestoreClip pair exactly with the clip stack's save and restore;
// PushOffset/PopOffset bracket every off-screen buffer (group, pattern cell).
// Views stay valid until the next hint call.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class Element;
class PathHinter;

// Bits of the mode word, set for one hint call through a HintingScope.
enum HintModeBits : UInt32 {
  kHintGridFit = 1,        // grid fitting on: thin rectangles and small paths are hinted
  kHintDashedStroke = 2,   // the stroke is dashed (informational)
  kHintPathHintsOff = 8,   // path hints off: prepare only, report no change
};

// What kind of path the last hint call saw.
enum HintPathKind : UInt32 {
  kHintKindRectangle = 1,  // one axis-aligned rectangle
  kHintKindStraight = 3,   // straight segments only (also several rectangles)
  kHintKindCurved = 7,     // curves, or left alone
  kHintKindInitial = 21,   // no hint call yet
};

// A borrowed array: null pointer and count 0 when empty.
template <typename T>
struct HintView {
  const T* data = nullptr;
  UInt32 count = 0;
};

// Sets the hinter's mode word for one hint call and clears it when it ends.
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

  // Adds mode bits (HintModeBits).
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

  // Start of a page render: forget every per-page decision.
  virtual void Reset() {}
  // Hints a filled or clipping path; `matrix` is six doubles a, b, c, d, e, f
  // mapping the element's path to device pixels.
  virtual bool HintPath(Element& element, const double* matrix) = 0;
  // Hints a thin stroke of device width `width`.
  virtual bool HintStroke(Element& element, const double* matrix, double width) = 0;
  // Snaps the four corners (eight doubles, x and y alternating) in place.
  virtual bool HintQuad(double* corners) = 0;
  // Mirror the clip stack's save and restore; always paired.
  virtual void SaveClip() = 0;
  virtual void RestoreClip() = 0;
  // A whole-pixel device offset (two int32, x and y) of an off-screen buffer.
  virtual void PushOffset(const Int32* offset) = 0;
  virtual void PopOffset() = 0;
  // Clears the mode word and the hint result; the scope sets the mode bits.
  virtual HintingScope BeginHinting() = 0;
  // True when the caller must draw nothing for the path.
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
  // Hairline legs of the last filled path: points (x, y doubles) and ops
  // (1 move to, 2 line to), in the element's own coordinates. A caller
  // strokes them only when the ops view has at least two entries.
  virtual HintView<double> GetAuxiliarySpan1() { return {}; }
  virtual HintView<Byte> GetAuxiliarySpan2() { return {}; }
  // True when the last hint call was HintStroke.
  virtual bool IsStrokeHint() = 0;

  // Notices from the page renderer. A level push or pop of the render
  // state is a clip save or restore; the others need no action here.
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
