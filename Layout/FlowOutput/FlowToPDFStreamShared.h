// What the PDF content writer's source files share: the unit, the colour
// rule, the font cache entry and the document's write lock.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <cmath>
#include <limits>
#include <vector>

#include "Common/Clock.h"
#include "Common/RecursiveSharedMutex.h"
#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/CommentExport.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/ColorSpace.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/InterruptedException.h"
#include "PDF/Render/PackedColorPaint.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace flow_pdf {

constexpr double kU = FlowToPDFStream::kUnit;

inline bool Visible(UInt32 argb) noexcept { return (argb >> 24) != 0; }

// Packed colours go through the paint setters: pure black in DeviceGray,
// everything else in DeviceRGB, the alpha byte as the opacity.
inline void ApplyColour(GState* gs, UInt32 argb, bool fill) {
  if (fill)
    SetFillPacked(*gs, argb, ColorSpace::CreateDeviceRGB());
  else
    SetStrokePacked(*gs, argb, ColorSpace::CreateDeviceRGB());
}

inline bool Finite(double v) noexcept { return std::isfinite(v); }
// A whole integer in C notation (decimal, 0x hexadecimal, leading-0
// octal) within 32 bits; false, leaving `value`, when the text is not one.
inline bool ReadWholeInteger(const std::string& text, Int32& value) noexcept {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != 0 || v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<Int32>(v);
  return true;
}

}  // namespace flow_pdf

// Comments filed from "{{comment}}" signals and the boxes of their text.
struct FlowToPDFStream::CommentState {
  // Records by thread key: the root comment's id for a reply, else its own.
  Layout::CommentExport::RecordMap threads;
  // Boxes of commented text on the page being written, by comment id.
  Layout::CommentExport::RectMap boxes;
  Int32 pending_box = kNoCommentBox;
};

struct FlowToPDFStream::FontEntry {
  Font font;
  // Codes are characters (UTF-16), not glyph identifiers: a font made
  // from a request alone.
  bool characters = false;
  // For a request font standing for the box font: the substitute face that
  // decides synthetic bold and italic, once it is known to cover the request.
  std::shared_ptr<FT::FreeTypeFace> style_face;
  // The font's widths by code, looked up once each (NaN: not yet).
  std::vector<double> widths;
  // Glyph codes whose text has been seen to: the font maps them itself, or
  // their characters were listed in its supplement.
  std::vector<bool> text_seen;

  double Width(UInt32 code) {
    if (code >= widths.size()) {
      if (code > 0xFFFF) return font.GetWidth(code);
      widths.resize(std::max<std::size_t>(code + 1, widths.size() * 2), std::numeric_limits<double>::quiet_NaN());
    }
    double& w = widths[code];
    if (std::isnan(w)) w = font.GetWidth(code);
    return w;
  }
};

// The document's write lock, taken by bounded polling: one immediate try,
// then timed tries of 10 ms after sleeps of 100, 50 and then 5 ms. The wait
// is bounded and ends in PDF::InterruptedException: the writer has no
// cancel flag to end a wait, so a lock held for good (a reader that never
// lets go) would otherwise hang the layout run.
class FlowToPDFStream::DocWriteLock {
 public:
  DocWriteLock(SDF::SDFDoc& doc, UInt32 attempts) : m_mutex(doc.GetDocLock()) {
    if (m_mutex.try_lock()) return;
    for (UInt32 i = 1; i < attempts; ++i) {
      Common::SleepMilliseconds(i == 1 ? 100 : i == 2 ? 50 : 5);
      if (m_mutex.timed_lock(10)) return;
    }
    // The document's write lock could not be had in time.
    ThrowInterrupted();
  }
  ~DocWriteLock() { m_mutex.unlock(); }
  DocWriteLock(const DocWriteLock&) = delete;
  DocWriteLock& operator=(const DocWriteLock&) = delete;

 private:
  Common::RecursiveSharedMutex& m_mutex;
};

}  // namespace PDF
}  // namespace zel
