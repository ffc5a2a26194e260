// Small kernels and buffer tools of group, knockout and soft-mask
// compositing: integer rectangles, the dirty-rectangle list, the replay of
// serialized scanline shapes, layer copies, the knockout composite against
// a backdrop, shape alpha under a mask, the plate row view and a scope that
// restores clip levels. Byte products are rounded: mul(x, y) = x * y / 255.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Scanline.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
class ScanlineStorage;
}
namespace PDF {

class ClipStack;

struct IntRect {
  Int32 x = 0, y = 0, width = 0, height = 0;
};

// x = max, y = max, width and height at least 0.
IntRect IntersectIntRects(const IntRect& a, const IntRect& b) noexcept;

// Rectangles (inclusive corners) clamped to an output, with their bounds.
class DirtyRects {
 public:
  struct Box {
    Int32 x1, y1, x2, y2;
  };
  DirtyRects(Int32 width, Int32 height) noexcept : m_width(width), m_height(height) {}
  // Orders each pair, clamps to 0..width-1 and 0..height-1; an empty
  // result is ignored.
  void Add(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  const std::vector<Box>& Boxes() const noexcept { return m_boxes; }
  const Box& Bounds() const noexcept { return m_bounds; }

 private:
  Int32 m_width, m_height;
  std::vector<Box> m_boxes;
  Box m_bounds{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
};

// A serialized scanline shape being read, in the form the scanline storage
// writes: little-endian 32-bit integers (header min x, min y, max x, max y;
// per row its byte size, y, span count, per span x and length, then one
// cover byte for a solid run of -length pixels or length cover bytes),
// coordinates read with an offset.
struct ShapeStream {
  const Byte* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  Int32 dx = 0, dy = 0;
};

// The header into the corners; true when rows follow.
bool ReadShapeBounds(ShapeStream& s, Int32& min_x, Int32& min_y, Int32& max_x, Int32& max_y);
// One row into `sl` (reset for the shape's x range beforehand); false at
// the end, on data cut short or on a row whose byte size disagrees with its
// spans. Spans are cut to [x_lo, x_hi); a row that would need more cover
// bytes than `sl` holds fails.
bool ReadShapeRow(ShapeStream& s, AGG::Scanline& sl, Int32 x_lo = INT32_MIN, Int32 x_hi = INT32_MAX);

// A serialized shape read back into `out` (emptied first), moved by (dx, dy)
// and cut to [0, w) x [0, h): how a group takes over its page's clip. False
// when the data is cut short; the rows read before stay.
bool ReplayShape(const Byte* data, size_t size, Int32 dx, Int32 dy, Int32 w, Int32 h, AGG::ScanlineStorage& out);

// A layer of pixels copied into its target(s) when changed; a pixel whose
// alpha (last byte) is 0 is written as zeros.
struct Layer {
  const Byte* pixels = nullptr;
  Int32 width = 0, height = 0, stride = 0, bytes_per_pixel = 4;
  Byte* target = nullptr;
  Byte* second_target = nullptr;
  Int32 target_stride = 0;
  bool changed = false;
};
void CopyLayerRows(Layer& layer);

// A group drawn over a backdrop (group pixels of n bytes, alpha last, with
// a mask byte per pixel: the group's own alpha) against the backdrop pixels
// at the same places: where the mask is 0 the pixel becomes 0; elsewhere,
// over a backdrop pixel whose alpha is not 0, its alpha becomes the mask m
// and each colour byte c becomes min(m, max(0, c - mul(255 - m, backdrop
// byte))), so that it holds the group's own share. True when any pixel had
// a non-zero mask.
bool CompositeKnockoutGroup(Byte* group, const Byte* plates, const Byte* mask, Int32 width, Int32 height,
                            Int32 n, Int32 group_stride, Int32 plate_stride, Int32 mask_stride);

// Shape alpha (stored as the complement, 0 opaque) united under coverage
// and an optional soft mask row, at opacity o; `colour_alpha` is the
// destination's BGRA alpha that must be non-zero.
void MergeShapeAlpha(Byte* alpha, const Byte* colour_alpha, const Byte* coverage, const Byte* soft_mask,
                     Int32 count, UInt32 opacity);

// A 5-bytes-per-pixel row view of a plate buffer; `valid` false and an
// empty view when the stride does not fit.
struct PlateRows {
  Byte* data = nullptr;
  Int64 stride = 0;
};
PlateRows PlateRowView(Byte* buffer, Int32 width, Int64 stride, bool& valid) noexcept;

// Pops `count` clip levels when the scope ends, with `ras` or a converter
// of its own.
class RestoreClipLevels {
 public:
  RestoreClipLevels(ClipStack& clip, AGG::ScanlineRasterizer* ras, UInt32 count) noexcept
      : m_clip(clip), m_ras(ras), m_count(count) {}
  ~RestoreClipLevels();
  RestoreClipLevels(const RestoreClipLevels&) = delete;
  RestoreClipLevels& operator=(const RestoreClipLevels&) = delete;

 private:
  ClipStack& m_clip;
  AGG::ScanlineRasterizer* m_ras;
  UInt32 m_count;
};

}  // namespace PDF
}  // namespace zel
