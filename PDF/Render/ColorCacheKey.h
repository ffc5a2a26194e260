// The key of the rasterizer's colour caches: a colour space and a colour in
// it. The colour is destroyed before the space is released (member order),
// and keys order by the space's identity, then by the components the space
// has.
#pragma once

#include <algorithm>
#include <functional>

#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

struct ColorCacheKey {
  ColorSpace cs;
  ColorPt color;

  bool operator<(const ColorCacheKey& o) const noexcept {
    const auto* a = cs.GetImpl();
    const auto* b = o.cs.GetImpl();
    if (a != b) return std::less<const void*>()(a, b);
    const Int32 n = cs.IsValid() ? std::clamp(cs.GetComponentNum(), 0, 32) : 0;
    for (Int32 i = 0; i < n; ++i) {
      if (color[i] != o.color[i]) return color[i] < o.color[i];
    }
    return false;
  }
};

}  // namespace PDF
}  // namespace zel
