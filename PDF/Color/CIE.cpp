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

void CIEWhite::Set(double wx, double wy, double wz) noexcept {
  x = wx;
  y = wy;
  z = wz;
  for (int k = 0; k < 3; ++k) norm[k] = 1.0 / (kXYZToRGB[k][0] * wx + kXYZToRGB[k][1] * wy + kXYZToRGB[k][2] * wz);
}

void CIEWhite::XYZToRGB(double X, double Y, double Z, ColorPt& out) const noexcept {
  for (int k = 0; k < 3; ++k) {
    const double v = (kXYZToRGB[k][0] * X + kXYZToRGB[k][1] * Y + kXYZToRGB[k][2] * Z) * norm[k];
    out.Set(k, std::sqrt(Clamp01(v)));
  }
}

void ReadNumbers(SDF::Obj* dict, const char* key, double* out, UInt32 count, bool required) {
  SDF::Obj* array = required ? dict->Get(key)->second : dict->FindObj(key);
  if (!array) return;
  for (UInt32 i = 0; i < count; ++i) out[i] = array->GetAt(i)->GetNumber();
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
