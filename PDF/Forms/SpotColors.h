// Two colour-space helpers: a Separation space whose tint maps linearly
// onto a CMYK colour, and the decoding step of CalRGB (gamma tables, then
// the matrix).
#pragma once

#include <string>

#include "Common/ColorPt.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name, const ColorPt& cmyk);
SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name);

// Gamma curves sampled at i / 256 and the colour-space matrix
// (XA YA ZA XB YB ZB XC YC ZC).
struct CalRGBDecodeState {
  double gamma[3][256] = {};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
void DecodeCalRGB(const CalRGBDecodeState& state, const double abc[3], double xyz[3]);

}  // namespace PDF
}  // namespace zel
