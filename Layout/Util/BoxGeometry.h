// Box geometry of placement: the arithmetic that merges, stacks, aligns and
// measures the extents of laid-out boxes, columns and groups. Extents are a
// pair of four-sided records (outer extents O and insets I, sides indexed
// 0 Left, 1 Up, 2 Right, 3 Down) in layout units; tBoxInsets is any type
// with `outer.Side(d)` and `insets.Side(d)` giving Int32 references, such as
// the style layer's BoxInsets. Sums are taken in 64 bits and saturated back
// to 32 bits, so hostile sizes cannot wrap.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {
namespace box_geometry {

inline constexpr UInt8 kLeft = 0, kUp = 1, kRight = 2, kDown = 3;

inline UInt8 Opposite(UInt8 d) noexcept { return static_cast<UInt8>((d + 2) & 3); }

inline Int32 Saturate(Int64 v) noexcept {
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<Int32>(v);
}
inline Int64 Abs64(Int64 v) noexcept { return v < 0 ? -v : v; }

// Merges an outer extent and inset into side d: negative insets keep the
// far end and the smaller inset; otherwise the larger extent wins and the
// inset covers the rest up to the far end.
template <typename tBoxInsets>
void MergeSide(tBoxInsets& b, UInt8 d, Int32 o, Int32 i) noexcept {
  Int32& O = b.outer.Side(d);
  Int32& I = b.insets.Side(d);
  const Int64 end = std::max<Int64>(Int64{o} + i, Int64{O} + I);
  if (i < 0 || I < 0) {
    O = Saturate(end);
    I = std::min(I, i);
  } else {
    O = std::max(o, O);
    I = Saturate(end - O);
  }
}

// Stacks a child after this extent along d.
template <typename tBoxInsets>
void StackChild(tBoxInsets& b, UInt8 d, const tBoxInsets& c) noexcept {
  const UInt8 across1 = static_cast<UInt8>(d ^ 1);
  const UInt8 across2 = static_cast<UInt8>(3 - d);
  MergeSide(b, across1, c.outer.Side(across1), c.insets.Side(across1));
  MergeSide(b, across2, c.outer.Side(across2), c.insets.Side(across2));
  const UInt8 p = Opposite(d);
  b.outer.Side(d) = Saturate(Int64{b.outer.Side(d)} + c.outer.Side(p) + c.outer.Side(d) +
                             std::max(c.insets.Side(p), b.insets.Side(d)));
  b.insets.Side(d) = c.insets.Side(d);
}

// Merges a child placed at offset (x, y).
template <typename tBoxInsets>
void MergeChildAt(tBoxInsets& b, const tBoxInsets& c, Int32 x, Int32 y) noexcept {
  MergeSide(b, kRight, Saturate(Int64{c.outer.Side(kRight)} + x), c.insets.Side(kRight));
  MergeSide(b, kLeft, Saturate(Int64{c.outer.Side(kLeft)} - x), c.insets.Side(kLeft));
  MergeSide(b, kUp, Saturate(Int64{c.outer.Side(kUp)} - y), c.insets.Side(kUp));
  MergeSide(b, kDown, Saturate(Int64{c.outer.Side(kDown)} + y), c.insets.Side(kDown));
}

// Merges both sides of d's axis.
template <typename tBoxInsets>
void MergeAxis(tBoxInsets& b, UInt8 d, const tBoxInsets& c) noexcept {
  const UInt8 s = static_cast<UInt8>(d & 3);
  const UInt8 p = Opposite(s);
  MergeSide(b, s, c.outer.Side(s), c.insets.Side(s));
  MergeSide(b, p, c.outer.Side(p), c.insets.Side(p));
}

// The offset along d at which child k sits inside container c for an
// alignment kind (1 start, 3 end, others centred when it does not fit).
template <typename tBoxInsets>
Int32 AlignedOffset(const tBoxInsets& c, UInt8 d, const tBoxInsets& k, Int32 kind) noexcept {
  const UInt8 p = Opposite(d);
  const Int64 start = Int64{k.outer.Side(p)} - c.outer.Side(p);
  const Int64 free = (Int64{c.outer.Side(d)} + c.outer.Side(p)) - (Int64{k.outer.Side(p)} + k.outer.Side(d));
  Int64 result = start + (free >> 1);
  if (free < 0) {
    if (kind == 1) result = start;
    if (kind == 3) result = start + free;
  }
  const Int64 near = std::min<Int64>(Int64{c.insets.Side(p)} + k.insets.Side(p),
                                     std::max(c.insets.Side(p), k.insets.Side(p)));
  const Int64 inset_start = start + near;
  if (k.outer.Side(d) + inset_start > Int64{c.outer.Side(d)} - c.insets.Side(d)) return Saturate(result);
  if (inset_start >= result) return Saturate(inset_start);
  return Saturate(std::min<Int64>(result, inset_start + free + std::max(c.insets.Side(d), k.insets.Side(d))));
}

// The room that container c leaves along d's axis for element e.
template <typename tBoxInsets>
Int64 FreeSpace(const tBoxInsets& c, UInt8 d, const tBoxInsets& e) noexcept {
  const UInt8 p = Opposite(d);
  auto collapse = [](Int32 a, Int32 b) { return std::min<Int64>(Int64{a} + b, std::max(a, b)); };
  const bool horizontal = (d & 1) == 0;
  const Int64 own = horizontal ? Abs64(Int64{e.outer.Side(kLeft)} + e.outer.Side(kRight))
                               : Abs64(Int64{e.outer.Side(kUp)} + e.outer.Side(kDown));
  return Int64{c.outer.Side(d)} + c.outer.Side(p) - collapse(c.insets.Side(d), e.insets.Side(d)) -
         collapse(c.insets.Side(p), e.insets.Side(p)) - own;
}

// Column k of n in an area: `out` starts as the area's extents and is cut
// to the column; the answer is the pen move along the column direction.
// Nothing happens (move 0) with fewer than two columns.
struct ColumnPlacement {
  Int32 move = 0;
  Int32 width = 0;
  bool placed = false;
};

template <typename tBoxInsets>
ColumnPlacement PlaceColumn(const tBoxInsets& area, tBoxInsets& out, Int32 n, Int32 k, Int32 gap, UInt8 dir) noexcept {
  ColumnPlacement r;
  if (n < 2) return r;
  r.placed = true;
  out = area;
  const UInt8 d = static_cast<UInt8>(dir & 3);
  const UInt8 p = Opposite(d);
  const bool horizontal = (d & 1) == 0;
  const Int64 total = horizontal ? Abs64(Int64{area.outer.Side(kLeft)} + area.outer.Side(kRight))
                                 : Abs64(Int64{area.outer.Side(kUp)} + area.outer.Side(kDown));
  const bool negate = d == kLeft || d == kUp;
  Int64 move;
  if (k >= 0 && k < n) {
    const Int64 nn = n;
    const Int64 gap2 = std::min<Int64>(gap, (total - 2 * nn) / nn);
    const Int64 rest = total - (nn - 1) * gap2;
    const Int64 width = 2 * ((rest + 2 * nn - 1) / (2 * nn));
    const Int64 extra = k == n - 1 ? rest - nn * width : 0;
    const Int64 offset = std::clamp<Int64>(Int64{k} * (gap2 + width), -0x7FFFFFFF, 0x7FFFFFFF);
    out.outer.Side(p) = Saturate(Int64{out.outer.Side(p)} - offset);
    out.insets.Side(p) = Saturate(std::max<Int64>(Int64{out.insets.Side(p)} - Abs64(offset), 0));
    const Int64 m = total - offset - width - extra;
    out.outer.Side(d) = Saturate(Int64{out.outer.Side(d)} - m);
    out.insets.Side(d) = Saturate(std::max<Int64>(Int64{out.insets.Side(d)} - Abs64(m), 0));
    move = offset;
    r.width = Saturate(width);
  } else {
    out.outer.Side(p) = Saturate(Int64{out.outer.Side(p)} - total);
    out.insets.Side(p) = Saturate(std::max<Int64>(Int64{out.insets.Side(p)} - total, 0));
    move = total;
  }
  r.move = Saturate(negate ? -move : move);
  return r;
}

// Merges a child's extent into a group's along d by the group's placement
// mode on that axis: 1-4 take the larger total span, 6 overlays, others stack.
template <typename tBoxInsets>
void CombineChildExtent(tBoxInsets& g, UInt8 d, const tBoxInsets& c, Int32 mode, bool keep_insets) noexcept {
  const UInt8 s = static_cast<UInt8>(d & 3);
  const UInt8 p = Opposite(s);
  if (mode >= 1 && mode <= 4) {
    const Int64 span = Int64{c.outer.Side(s)} + c.outer.Side(p) + c.insets.Side(s) + c.insets.Side(p);
    g.outer.Side(s) = Saturate(std::max<Int64>(g.outer.Side(s), span));
  } else if (mode == 6) {
    if (g.outer.Side(s) == 0 && g.outer.Side(p) == 0 && g.insets.Side(s) == 0 && g.insets.Side(p) == 0) {
      g.outer.Side(s) = c.outer.Side(s);
      g.outer.Side(p) = c.outer.Side(p);
      if (keep_insets) {
        g.insets.Side(s) = c.insets.Side(s);
        g.insets.Side(p) = c.insets.Side(p);
      }
    } else {
      MergeAxis(g, s, c);
    }
  } else {
    g.outer.Side(s) = Saturate(Int64{g.outer.Side(s)} + c.outer.Side(p) + c.outer.Side(s) +
                               std::max(c.insets.Side(p), g.insets.Side(s)));
    g.insets.Side(s) = c.insets.Side(s);
  }
}

// Raises a minimum size to hold a placement's outer extents and insets.
template <typename tBoxInsets>
void RaiseMinimumSize(Int32& min_width, Int32& min_height, const tBoxInsets& pl) noexcept {
  min_width = Saturate(std::max<Int64>(min_width, Int64{pl.outer.Side(kLeft)} + pl.outer.Side(kRight) +
                                                      pl.insets.Side(kLeft) + pl.insets.Side(kRight)));
  min_height = Saturate(std::max<Int64>(min_height, Int64{pl.outer.Side(kUp)} + pl.outer.Side(kDown) +
                                                        pl.insets.Side(kUp) + pl.insets.Side(kDown)));
}

// Splits the size of one axis around the reference point by alignment:
// 2 middle (halves of the magnitude), 6 none (signed halves), 1 begin
// (all before), others all after.
struct AxisSplitResult {
  Int32 before;
  Int32 after;
};
inline AxisSplitResult AxisSplit(Int32 v, UInt8 alignment) noexcept {
  const Int64 m = Abs64(v);
  switch (alignment) {
    case 2: return {Saturate(m >> 1), Saturate(m - m / 2)};
    case 6: return {Saturate(Int64{v} / 2), Saturate(Int64{v} - Int64{v} / 2)};
    case 1: return {Saturate(m), 0};
    default: return {0, Saturate(m)};
  }
}

}  // namespace box_geometry
}  // namespace Layout
}  // namespace zel
