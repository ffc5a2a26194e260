// Transparency-group forms: the form's content is drawn by a private render
// context into a transparent bitmap covering the current clip rectangle,
// then composited onto the page through the clip with the group's opacity,
// blend mode and soft mask, so overlapping elements of the group are
// blended with each other before the group meets the page.
#pragma once

#include <cstddef>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class GState;
class IPDFElementReader;
class NestedContent;
class PageRenderContext;

// The opacity byte of a group: 255 above 1, else floor(a 255 + 0.5); 0 for
// what is not a non-negative number.
UInt32 GroupOpacityByte(double opacity) noexcept;

// Whether the form carries a transparency group (/Group with /S
// /Transparency).
bool IsTransparencyGroup(SDF::Obj* form);

// Whether the group must be drawn apart: isolated and knockout groups, and groups with
// an opacity below 1, a blend mode or a soft mask. Any other group draws
// onto the page exactly as its elements would one by one.
bool GroupNeedsBitmap(SDF::Obj* form, GState* gs);

// The smallest box [x0, x1) x [y0, y1) of a bitmap of `bytes` bytes a pixel
// (alpha last) that holds every pixel whose alpha is not 0; an empty box
// (x0 = x1, y0 = y1 = 0) when there is none.
void PaintedBox(const Byte* pixels, Int32 width, Int32 height, Int64 stride, UInt32 bytes, Int32& x0, Int32& y0,
                Int32& x1, Int32& y1) noexcept;

// The smallest box of a bitmap of `bytes` bytes a pixel that holds every
// pixel with any byte not 0; empty as for PaintedBox when every byte is 0.
void TouchedBox(const Byte* pixels, Int32 width, Int32 height, Int64 stride, UInt32 bytes, Int32& x0, Int32& y0,
                Int32& x1, Int32& y1) noexcept;

// Group bitmaps of a page kept for the groups after them: every byte of a
// buffer held here is 0, so a buffer handed out needs no clearing but for
// the part it grows by. A few buffers are kept, up to a byte budget.
class GroupBufferPool {
 public:
  // A buffer of at least `size` bytes, all 0 (a spare larger than asked for
  // keeps its size, so that its bytes need no rewriting).
  std::vector<Byte> Take(std::size_t size);
  // Keeps `buffer`, every byte of which the caller has set to 0, or frees
  // it when the pool is full.
  void Give(std::vector<Byte>&& buffer);
  std::size_t Count() const noexcept { return m_spare.size(); }

  // Buffers of any content, for bitmaps whose every byte is written before
  // it is read: a buffer of at least `size` bytes, its bytes unspecified.
  std::vector<Byte> TakeScratch(std::size_t size);
  void GiveScratch(std::vector<Byte>&& buffer);
  std::size_t ScratchCount() const noexcept { return m_scratch.size(); }

  // Per list.
  static constexpr std::size_t kMaxBuffers = 4;
  static constexpr std::size_t kMaxBytes = std::size_t{96} << 20;

 private:
  std::vector<std::vector<Byte>> m_spare;
  std::vector<std::vector<Byte>> m_scratch;
};

// Draws `content` (the entered group form) and composites it with `gs`, the
// graphics state of the form element. A knockout group is drawn isolated.
void RenderTransGroup(PageRenderContext& ctx, IPDFElementReader& reader, SDF::Obj* form, GState* gs,
                      NestedContent& content);

}  // namespace PDF
}  // namespace zel
