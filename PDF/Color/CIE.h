// The CIE-to-RGB rule shared by CalGray, CalRGB and Lab: CIE XYZ to linear
// sRGB primaries, each channel normalised so that the space's white point
// maps to 1, then encoded by a square root.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace SDF {
class Obj;
}

namespace PDF {
namespace Color {

struct CIEWhite {
  double x = 1, y = 1, z = 1;
  // Per channel R, G, B: 1 / (row of the sRGB matrix · white point).
  double norm[3] = {1, 1, 1};

  void Set(double wx, double wy, double wz) noexcept;
  // R, G, B of the rule into components 0 to 2 of `out`.
  void XYZToRGB(double X, double Y, double Z, ColorPt& out) const noexcept;
};

// Reads `count` numbers of the array `key` of `dict` into `out`; a missing
// key leaves `out` alone unless `required`, which fails in the object model.
void ReadNumbers(SDF::Obj* dict, const char* key, double* out, UInt32 count, bool required);

}  // namespace Color
}  // namespace PDF
}  // namespace zel
