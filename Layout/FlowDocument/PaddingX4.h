// Four-sided insets (Left, Up, Right, Down in layout units): a rectangle
// given by its sides' distances from the pen, or paddings and margins; and
// the pair of outer extents and insets of a box.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

class PaddingX4 : public iSettableProperties {
 public:
  PaddingX4() noexcept = default;
  explicit PaddingX4(Int32 all) noexcept : left(all), up(all), right(all), down(all) {}
  PaddingX4(Int32 l, Int32 u, Int32 r, Int32 d) noexcept : left(l), up(u), right(r), down(d) {}
  PaddingX4(const PaddingX4& o) noexcept : iSettableProperties(), left(o.left), up(o.up), right(o.right), down(o.down) {}
  PaddingX4& operator=(const PaddingX4& o) noexcept {
    left = o.left, up = o.up, right = o.right, down = o.down;
    return *this;
  }
  ~PaddingX4();

  // Keys 11 Left, 12 Up, 13 Right, 14 Down: numbers truncated to int32.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

  Int32& Side(UInt32 side) noexcept { return side == 0 ? left : side == 1 ? up : side == 2 ? right : down; }
  Int32 Side(UInt32 side) const noexcept { return side == 0 ? left : side == 1 ? up : side == 2 ? right : down; }
  bool operator==(const PaddingX4& o) const noexcept {
    return left == o.left && up == o.up && right == o.right && down == o.down;
  }

  // |Left + Right| and |Up + Down|, in 64 bits so no sum overflows.
  Int64 Width() const noexcept;
  Int64 Height() const noexcept;

  // Each inset times factor, rounded halves to even.
  void Scale(double factor) noexcept;

  // Pushes onto the handler a clip under `id` whose path is this rectangle
  // (corner (-Left, -Up), |Left + Right| wide, |Up + Down| high).
  void EmitRectPath(iContentHandler& handler, TextView id) const;

  Int32 left = 0;
  Int32 up = 0;
  Int32 right = 0;
  Int32 down = 0;
};

// Outer extents of a box and its insets.
struct BoxInsets {
  PaddingX4 outer;
  PaddingX4 insets;

  // Width and height left inside when p and the own insets collapse per
  // side: the larger of two non-negative insets, else their sum.
  struct Size {
    Int32 width;
    Int32 height;
  };
  Size CollapsedInnerSize(const PaddingX4& p) const noexcept;
};

// The room a rectangle leaves inside these extents with `insets` collapsed.
BoxInsets::Size AvailableSize(const BoxInsets& region, const PaddingX4& rect,
                              const PaddingX4& insets) noexcept;

}  // namespace Layout
}  // namespace zel
