// A setting of a variable font to apply to a face: one of its named
// instances, or design coordinates for some of its axes. A static font
// ignores it.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel::FT {

struct FaceVariation {
  // FreeType's instance number: 1 for the first named instance; 0 for none.
  UInt32 named_instance = 0;
  // (axis tag, design value), applied after the named instance. Axes not
  // listed keep their current value; values are clamped to the axis range
  // and tags the font lacks are ignored.
  std::vector<std::pair<UInt32, double>> axes;

  bool Empty() const noexcept { return named_instance == 0 && axes.empty(); }
  bool operator==(const FaceVariation& o) const noexcept {
    return named_instance == o.named_instance && axes == o.axes;
  }

  static constexpr UInt32 Tag(char a, char b, char c, char d) noexcept {
    return (static_cast<UInt32>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<UInt32>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<UInt32>(static_cast<unsigned char>(c)) << 8) | static_cast<UInt32>(static_cast<unsigned char>(d));
  }
};

}  // namespace zel::FT
