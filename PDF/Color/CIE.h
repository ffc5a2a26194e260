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

// Readers of the parameters of a CIE-based colour space. Each takes the
// colour-space array (its element 1 is the parameter dictionary), sets its
// default, then reads the entry's numbers when the entry is present; a
// short array or a missing element 1 fails in the object model.

// "WhitePoint", default (1, 1, 1); required: a missing entry fails. The
// white also gets its per-channel scale.
void ReadWhitePoint(SDF::Obj* cs, CIEWhite& white);
// "BlackPoint" (3 numbers), default (0, 0, 0).
bool ReadBlackPoint(SDF::Obj* cs, double black[3]);
// "Range" (4 numbers), default -100 100 -100 100.
bool ReadLabRange(SDF::Obj* cs, double& amin, double& amax, double& bmin, double& bmax);
// "Gamma" as 3 numbers, default (1, 1, 1).
bool ReadGammaTriple(SDF::Obj* cs, double gamma[3]);
// "Gamma" as one number, default 1.
bool ReadGamma(SDF::Obj* cs, double& gamma);
// "Matrix" (9 numbers), default the identity 1 0 0 0 1 0 0 0 1.
bool ReadCalMatrix(SDF::Obj* cs, double matrix[9]);

}  // namespace Color
}  // namespace PDF
}  // namespace zel
