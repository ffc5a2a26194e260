// Per-pixel blend kernels: one source pixel composited onto a backdrop
// pixel with one of the PDF blend modes.
//
// A pixel is n colour channels followed by its alpha, all 8-bit and
// premultiplied. Every kernel has the shape (backdrop, source, n): it
// rewrites the backdrop's n colour channels and never its alpha, which the
// caller maintains. Results are exact integer formulas; the long-span
// vector paths (16 channels at a time) give the same bytes as the scalar
// ones. The non-separable kernels (Hue, Saturation, Color, Luminosity) take
// 3 or 4 channels (for 4, the complemented CMY channels serve as RGB).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace Rast {

using BlendFn = void (*)(Byte* d, const Byte* s, UInt32 n);

// Blend codes of the pixel format (the compositing-operator numbering).
enum BlendCode : UInt32 {
  kBlendNormal = 3,
  kBlendMultiply = 14,
  kBlendScreen = 15,
  kBlendOverlay = 16,
  kBlendDarken = 17,
  kBlendLighten = 18,
  kBlendColorDodge = 19,
  kBlendColorBurn = 20,
  kBlendHardLight = 21,
  kBlendSoftLight = 22,
  kBlendDifference = 23,
  kBlendExclusion = 24,
  kBlendLuminosity = 28,
  kBlendHue = 29,
  kBlendSaturation = 30,
  kBlendColor = 31,
  kBlendGroupPlates = 32,  // Normal, with the group plate merge
};

void CompositeNormal1(Byte* d, const Byte* s, UInt32 n);
void CompositeNormal3(Byte* d, const Byte* s, UInt32 n);
void CompositeNormal4(Byte* d, const Byte* s, UInt32 n);
void CompositeNormalN(Byte* d, const Byte* s, UInt32 n);
void BlendMultiply(Byte* d, const Byte* s, UInt32 n);
void BlendScreen(Byte* d, const Byte* s, UInt32 n);
void BlendOverlay(Byte* d, const Byte* s, UInt32 n);
void BlendDarken(Byte* d, const Byte* s, UInt32 n);
void BlendLighten(Byte* d, const Byte* s, UInt32 n);
void BlendColorDodge(Byte* d, const Byte* s, UInt32 n);
void BlendColorBurn(Byte* d, const Byte* s, UInt32 n);
void BlendHardLight(Byte* d, const Byte* s, UInt32 n);
void BlendDifference(Byte* d, const Byte* s, UInt32 n);
void BlendExclusion(Byte* d, const Byte* s, UInt32 n);
// SoftLight in doubles. A transparent backdrop gives the source; a
// transparent source gives Normal's result.
void CompositeSoftLight(Byte* d, const Byte* s, UInt32 n);
// The non-separable modes for n = 3 or 4, with the same two guards.
void BlendHue(Byte* d, const Byte* s, UInt32 n);
void BlendSaturation(Byte* d, const Byte* s, UInt32 n);
void BlendColor(Byte* d, const Byte* s, UInt32 n);
void BlendLuminosity(Byte* d, const Byte* s, UInt32 n);
// Stands in where nothing is to be composited.
void CompositeNothing(Byte* d, const Byte* s, UInt32 n);

// The scalar forms of the kernels that have vector paths, for comparison.
void CompositeNormalNScalar(Byte* d, const Byte* s, UInt32 n);
void BlendMultiplyScalar(Byte* d, const Byte* s, UInt32 n);
void BlendScreenScalar(Byte* d, const Byte* s, UInt32 n);
void BlendDifferenceScalar(Byte* d, const Byte* s, UInt32 n);

// The routine of a blend code for n colour channels.
BlendFn SelectBlendCallback(UInt32 code, UInt32 n) noexcept;

// True for the Normal routines of 1, 3 and 4 channels (the fast path's test).
bool IsPlainNormal(BlendFn f) noexcept;

// The blend code of a graphics-state blend mode number (0 Compatible,
// 1 Normal, 2 Multiply, ... 16 Color; anything else Normal).
UInt32 BlendCodeOfMode(Int32 mode) noexcept;

}  // namespace Rast
}  // namespace PDF
}  // namespace zel
