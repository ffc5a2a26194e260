/*
 * Builds Separation colour spaces as objects of a document and, independently of that, converts
 * CalRGB components to XYZ through sampled gamma curves and a matrix.
 */
#include "PDF/Forms/SpotColors.h"

#include <cmath>

#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name, const ColorPt& cmyk) {
  SDF::Obj* fn = doc.CreateIndirectDict();
  fn->PutNew<SDF::Number>("FunctionType", 2);
  SDF::PutDomainAndRange(fn, 1, 4);
  SDF::Obj* c0 = fn->PutNew<SDF::Array>("C0");
  SDF::Obj* c1 = fn->PutNew<SDF::Array>("C1");
  for (int i = 0; i < 4; ++i) {
    c0->PushBackNew<SDF::Number>(0);
    c1->PushBackNew<SDF::Number>(cmyk.Get(i));
  }
  // Exponent 1 makes the function C0 + t * (C1 - C0): with C1 at (0, 1, 0.4, 0), tint 0.5 gives
  // (0, 0.5, 0.2, 0).
  fn->PutNew<SDF::Number>("N", 1);
  SDF::Obj* cs = doc.CreateIndirectArray();
  cs->PushBackNew<SDF::Name>("Separation");
  cs->PushBackNew<SDF::Name>(name.c_str());
  cs->PushBackNew<SDF::Name>("DeviceCMYK");
  cs->PushBack(fn);
  return cs;
}

SDF::Obj* CreateSeparationColorSpace(SDF::SDFDoc& doc, const std::string& name) {
  // With C1 equal to C0, each tint maps to no ink in DeviceCMYK.
  return CreateSeparationColorSpace(doc, name, ColorPt(0, 0, 0, 0));
}

void DecodeCalRGB(const CalRGBDecodeState& state, const double abc[3], double xyz[3]) {
  double d[3];
  for (int c = 0; c < 3; ++c) {
    const double v = abc[c];
    // NaN gives entry 0, infinities the ends.
    double i = std::floor(std::fabs(256 * v));
    if (v < 0) i = -i;
    // The comparisons come before the cast, as converting an out-of-range double to int is
    // undefined. 0.5 gives 128, 1.0 gives 256 and is held at 255, and negatives give 0.
    const int index = i > 254 ? 255 : i > 0 ? static_cast<int>(i) : 0;
    d[c] = state.gamma[c][index];
  }
  const double* m = state.matrix;
  xyz[0] = m[0] * d[0] + m[3] * d[1] + m[6] * d[2];
  xyz[1] = m[1] * d[0] + m[4] * d[1] + m[7] * d[2];
  xyz[2] = m[2] * d[0] + m[5] * d[1] + m[8] * d[2];
}

}  // namespace PDF
}  // namespace zel
