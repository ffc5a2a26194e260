// Box geometry of placement: the arithmetic that merges, stacks, aligns and
// measures the extents of laid-out boxes, columns and groups. Extents are a
// pair of four-sided records (outer extents O and insets I, sides indexed
// 0 Left, 1 Up, 2 Right, 3 Down) in layout units; tBoxInsets is any type
// with `outer.Side(d)` and `insets.Side(d)` giving Int32 references, such as
// the style layer's BoxInsets. Sums are taken in 64 bits and saturated back
// to 32 bits, so hostile sizes cannot wrap.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {
namespace box_geometry {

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

// A laid-out box's placement settings as the inset helpers read them.
struct BoxPlacementSettings {
  UInt8 horizontal_kind = 0;
  UInt8 vertical_kind = 0;
  UInt8 horizontal_alignment = 0;  // 1 begin, 2 middle, 3 end, 6 none
  UInt8 vertical_alignment = 0;
  Int32 explicit_insets[4] = {0, 0, 0, 0};  // Left, Up, Right, Down
  Int32 offsets[4] = {0, 0, 0, 0};          // subtracted from the result
};

using SideValues = std::array<Int32, 4>;  // Left, Up, Right, Down

// The four insets of a box of size w x h: kinds 1, 3, 4 and 5 of an axis
// take the explicit insets, the others split the size by the alignment (a
// height of the lowest 32-bit value counts as 0).
inline SideValues PlacementInsets(const BoxPlacementSettings& b, Int32 w, Int32 h) noexcept {
  auto explicit_kind = [](UInt8 k) { return k == 1 || k == 3 || k == 4 || k == 5; };
  SideValues out{};
  if (explicit_kind(b.horizontal_kind)) {
    out[kLeft] = b.explicit_insets[kLeft];
    out[kRight] = b.explicit_insets[kRight];
  } else {
    const AxisSplitResult s = AxisSplit(w, b.horizontal_alignment);
    out[kLeft] = s.before;
    out[kRight] = s.after;
  }
  if (explicit_kind(b.vertical_kind)) {
    out[kUp] = b.explicit_insets[kUp];
    out[kDown] = b.explicit_insets[kDown];
  } else {
    const AxisSplitResult s = AxisSplit(h == -0x7FFFFFFF - 1 ? 0 : h, b.vertical_alignment);
    out[kUp] = s.before;
    out[kDown] = s.after;
  }
  return out;
}

inline SideValues MinusOffsets(SideValues v, const BoxPlacementSettings& b) noexcept {
  for (UInt8 d = 0; d < 4; ++d) v[d] = Saturate(Int64{v[d]} - b.offsets[d]);
  return v;
}

// The splits of both sizes by the alignments, minus the offsets (explicit
// insets are not used).
inline SideValues AlignedBoxInsets(const BoxPlacementSettings& b, Int32 w, Int32 h) noexcept {
  const AxisSplitResult x = AxisSplit(w, b.horizontal_alignment);
  const AxisSplitResult y = AxisSplit(h == -0x7FFFFFFF - 1 ? 0 : h, b.vertical_alignment);
  return MinusOffsets(SideValues{x.before, y.before, x.after, y.after}, b);
}

// True for a rotation (degrees, any range) that turns a box on its side:
// [45, 135) or [225, 315) once reduced into [0, 360).
inline bool TurnsOnItsSide(double degrees) noexcept {
  if (!(degrees == degrees) || degrees > 1e15 || degrees < -1e15) return false;
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  return (r >= 45 && r < 135) || (r >= 225 && r < 315);
}

// PlacementInsets minus the offsets, with width and height exchanged when
// the box's applying transformation turns it on its side.
inline SideValues RotatedBoxInsets(const BoxPlacementSettings& b, Int32 w, Int32 h, bool has_rotation,
                                   double rotation_degrees) noexcept {
  if (has_rotation && TurnsOnItsSide(rotation_degrees)) std::swap(w, h);
  return MinusOffsets(PlacementInsets(b, w, h), b);
}

// The content insets of a laid-out section: in mode 2 the four stored
// lengths, otherwise Left and Right from them and Up and Down from the two
// further values unchanged; lengths pass through points and back.
inline SideValues SectionContentInsets(Int32 mode, const SideValues& lengths, Int32 up, Int32 down) noexcept {
  auto through_points = [](Int32 v) {
    const double r = std::nearbyint(v * 0.025 * 40);
    return r >= 2147483647.0 ? 0x7FFFFFFF : r <= -2147483648.0 ? -0x7FFFFFFF - 1 : static_cast<Int32>(r);
  };
  if (mode == 2) {
    return SideValues{through_points(lengths[kLeft]), through_points(lengths[kUp]), through_points(lengths[kRight]),
                      through_points(lengths[kDown])};
  }
  return SideValues{through_points(lengths[kLeft]), up, through_points(lengths[kRight]), down};
}

}  // namespace box_geometry
}  // namespace Layout
}  // namespace zel
