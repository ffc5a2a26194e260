// An integer rectangle in layout units (1/40 pt): origin, width, height.
// Empty when the width or the height is not positive.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

struct IntRect {
  Int32 x = 0;
  Int32 y = 0;
  Int32 width = 0;
  Int32 height = 0;

  bool IsEmpty() const noexcept { return width <= 0 || height <= 0; }
  Int64 Right() const noexcept { return Int64{x} + width; }
  Int64 Bottom() const noexcept { return Int64{y} + height; }

  // True when both are non-empty and their interiors meet (touching edges
  // do not count).
  bool Overlaps(const IntRect& o) const noexcept {
    return !IsEmpty() && !o.IsEmpty() && x < o.Right() && o.x < Right() && y < o.Bottom() &&
           o.y < Bottom();
  }
  bool operator==(const IntRect& o) const noexcept {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

}  // namespace Layout
}  // namespace zel
