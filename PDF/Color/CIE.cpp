/*
 * Holds the white-point scaling and the parameter readers that the CIE-based spaces use. The
 * readers fill in defaults first and let ReadNumbers overwrite them, so an absent optional entry
 * leaves the default and returns false.
 */
#include "PDF/Color/CIE.h"

#include <cmath>

#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

// CIE XYZ to linear sRGB, rows R, G, B.
constexpr double kXYZToRGB[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

}  // namespace

// Must run before XYZToRGB for a new white, as it sets the scales. For white (1, 1, 1) the R row
// sums to 1.204782, so norm[0] is about 0.83.
void CIEWhite::Set(double wx, double wy, double wz) noexcept {
  x = wx;
  y = wy;
  z = wz;
  for (int k = 0; k < 3; ++k) norm[k] = 1.0 / (kXYZToRGB[k][0] * wx + kXYZToRGB[k][1] * wy + kXYZToRGB[k][2] * wz);
}

void CIEWhite::XYZToRGB(double X, double Y, double Z, ColorPt& out) const noexcept {
  for (int k = 0; k < 3; ++k) {
    const double v = (kXYZToRGB[k][0] * X + kXYZToRGB[k][1] * Y + kXYZToRGB[k][2] * Z) * norm[k];
    // Clamping comes before the root because colours outside the sRGB range can give negative
    // values. A quarter of the white point gives 0.25 and is stored as 0.5.
    out.Set(k, std::sqrt(Clamp01(v)));
  }
}

namespace {

// `count` numbers of the array `key` of the colour space's dictionary; false
// when the key is missing (a failure when `required`).
bool ReadNumbers(SDF::Obj* cs, const char* key, double* out, UInt32 count, bool required) {
  SDF::Obj* dict = cs->GetAt(1);
  // Get fails on a missing required key, while FindObj gives null for an optional one.
  SDF::Obj* array = required ? dict->Get(key)->second : dict->FindObj(key);
  if (!array) return false;
  for (UInt32 i = 0; i < count; ++i) out[i] = array->GetAt(i)->GetNumber();
  return true;
}

}  // namespace

void ReadWhitePoint(SDF::Obj* cs, CIEWhite& white) {
  double w[3] = {1, 1, 1};
  ReadNumbers(cs, "WhitePoint", w, 3, true);
  white.Set(w[0], w[1], w[2]);
}

bool ReadBlackPoint(SDF::Obj* cs, double black[3]) {
  black[0] = black[1] = black[2] = 0;
  return ReadNumbers(cs, "BlackPoint", black, 3, false);
}

bool ReadLabRange(SDF::Obj* cs, double& amin, double& amax, double& bmin, double& bmax) {
  double r[4] = {-100, 100, -100, 100};
  const bool present = ReadNumbers(cs, "Range", r, 4, false);
  amin = r[0], amax = r[1], bmin = r[2], bmax = r[3];
  return present;
}

bool ReadGammaTriple(SDF::Obj* cs, double gamma[3]) {
  gamma[0] = gamma[1] = gamma[2] = 1;
  return ReadNumbers(cs, "Gamma", gamma, 3, false);
}

bool ReadGamma(SDF::Obj* cs, double& gamma) {
  gamma = 1;
  SDF::Obj* g = cs->GetAt(1)->FindObj("Gamma");
  if (!g) return false;
  gamma = g->GetNumber();
  return true;
}

bool ReadCalMatrix(SDF::Obj* cs, double matrix[9]) {
  // Indexes 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
  for (int i = 0; i < 9; ++i) matrix[i] = i % 4 == 0 ? 1 : 0;
  return ReadNumbers(cs, "Matrix", matrix, 9, false);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
