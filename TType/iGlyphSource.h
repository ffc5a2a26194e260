// What the OpenType conversion needs of a font: its units per em, and per
// character code an outline and an advance width. The PDF font layer
// implements it over its fonts; tests implement it over built outlines.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace CFF {

// A glyph outline: operators 1 move, 2 line, 3 cubic curve, 4 quadratic
// curve, 6 close, and two doubles per point (x, then y growing downward). A
// close precedes every move but the first and ends every contour.
struct GlyphPath {
  std::vector<Byte> ops;
  std::vector<double> coords;
  void Clear() noexcept {
    ops.clear();
    coords.clear();
  }
};

class iGlyphSource {
 public:
  virtual ~iGlyphSource() = default;
  virtual UInt16 GetUnitsPerEm() = 0;
  // The outline of a character code in font units; false when the code has
  // none (the path's contents are then undefined).
  virtual bool GetGlyphPath(UInt32 code, GlyphPath& path) = 0;
  // The advance width of a character code in thousandths of an em.
  virtual double GetWidth(UInt32 code) = 0;
};

}  // namespace CFF
}  // namespace zel
