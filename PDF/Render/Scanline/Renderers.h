// The renderers of the pixel format: one clip box (RendererBase) or a list
// of clip boxes (RendererMultiClip), and the span colour buffer that span
// generators fill.
//
// Clip boxes are inclusive on all four sides. The span blends cut a span to
// the box's columns only; their callers skip rows outside the box. The
// horizontal-line blend tests the row and cuts to the box itself.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace AGG {

struct ClipBox {
  Int32 x1, y1, x2, y2;
};

class RendererBase {
 public:
  RendererBase() = default;
  explicit RendererBase(PDF::PixFmt* pixf) noexcept { Attach(pixf); }

  // Attaches a pixel format; the box becomes the whole buffer.
  void Attach(PDF::PixFmt* pixf) noexcept;
  void SetClipBox(const ClipBox& box) noexcept { m_box = box; }
  // The box clipped to the buffer (corners ordered); false when empty.
  bool ClipBoxToBuffer(Int32 x1, Int32 y1, Int32 x2, Int32 y2) noexcept;
  const ClipBox& Box() const noexcept { return m_box; }
  bool RowVisible(Int32 y) const noexcept { return y >= m_box.y1 && y <= m_box.y2; }
  PDF::PixFmt& Pixf() const noexcept { return *m_pixf; }

  // One colour over x1..x2 of row y with one cover, cut to the box.
  void BlendHLine(Int32 x1, Int32 y, Int32 x2, const Byte* color, UInt32 cover);
  // Colour records from x with one cover each (or `cover` for all), cut to
  // the box's columns.
  void BlendColorHSpan(Int32 x, Int32 y, Int32 len, const Byte* colors, const Byte* covers, UInt32 cover);
  void BlendColorHSpanNoCovers(Int32 x, Int32 y, Int32 len, const Byte* colors, UInt32 cover) {
    BlendColorHSpan(x, y, len, colors, nullptr, cover);
  }
  // One colour with one cover per pixel, cut to the box's columns.
  void BlendSolidHSpan(Int32 x, Int32 y, Int32 len, const Byte* color, const Byte* covers);

 private:
  PDF::PixFmt* m_pixf = nullptr;
  ClipBox m_box{0, 0, -1, -1};
};

class RendererMultiClip {
 public:
  RendererMultiClip() = default;
  explicit RendererMultiClip(PDF::PixFmt* pixf) noexcept : m_ren(pixf) {}

  void Attach(PDF::PixFmt* pixf) noexcept { m_ren.Attach(pixf); }
  // Appends a box, kept as given; throws "Bad Allocation".
  void AddClipBox(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void ResetClipping() noexcept {
    m_boxes.clear();
    m_current = 0;
  }
  UInt32 BoxCount() const noexcept { return static_cast<UInt32>(m_boxes.size()); }
  RendererBase& Base() noexcept { return m_ren; }
  PDF::PixFmt& Pixf() const noexcept { return m_ren.Pixf(); }
  const ClipBox& Bounds() const noexcept { return m_bounds; }

  // Runs f(base renderer) once per box whose rows reach y (y2 >= y), the box
  // loaded into the base renderer; once with the base's own box when the
  // list is empty.
  template <class F>
  void ForEachBox(Int32 y, F&& f) {
    if (m_boxes.empty()) {
      f(m_ren);
      return;
    }
    for (m_current = 0; m_current < m_boxes.size(); ++m_current) {
      const ClipBox& b = m_boxes[m_current];
      if (b.y2 < y) continue;
      m_ren.SetClipBox(b);
      f(m_ren);
    }
  }

 private:
  RendererBase m_ren;
  std::vector<ClipBox> m_boxes;
  size_t m_current = 0;
  ClipBox m_bounds{0, 0, -1, -1};
};

// A buffer of 33-byte colours that grows in steps of 256 colours; its
// contents are not kept when it grows.
class SpanAllocator {
 public:
  static constexpr UInt32 kStep = 256;

  // At least len colours; throws "Bad Allocation".
  Byte* Allocate(UInt32 len);
  UInt32 Capacity() const noexcept { return m_capacity; }

 private:
  std::unique_ptr<Byte[]> m_colors;
  UInt32 m_capacity = 0;
};

}  // namespace AGG
}  // namespace zel
