/*
 * Decodes the three components through gamma tables and a matrix to XYZ, then goes on to RGB or
 * CMYK. The constructor prepares the tables, the matrix and the inverse white, and the conversions
 * only read them, so the buffer versions can reuse the single-colour ones pixel by pixel.
 */
#include "PDF/Color/CalRGB.h"

#include <cmath>
#include <cstring>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

CalRGB::CalRGB(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  ReadWhitePoint(obj, m_white);
  ReadBlackPoint(obj, m_black);
  ReadGammaTriple(obj, m_gamma);
  ReadCalMatrix(obj, m_decode.matrix);
  m_inv_white[0] = 1.0 / m_white.x, m_inv_white[1] = 1.0 / m_white.y, m_inv_white[2] = 1.0 / m_white.z;
  // The divisor is 256, so the last entry stays below 1 for a positive gamma: with gamma 1, entry
  // 128 is 0.5 and entry 255 is about 0.996.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) m_decode.gamma[c][i] = std::pow(i / 256.0, m_gamma[c]);
}

void CalRGB::ToXYZ(const ColorPt& in, double& X, double& Y, double& Z) const noexcept {
  const double abc[3] = {in.Get(0), in.Get(1), in.Get(2)};
  double xyz[3];
  DecodeCalRGB(m_decode, abc, xyz);
  X = xyz[0], Y = xyz[1], Z = xyz[2];
}

void CalRGB::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  // Weighs the raw components, without gamma or matrix, so pure red gives 0.299.
  out.Set(0, Clamp01(0.299 * in.Get(0) + 0.587 * in.Get(1) + 0.114 * in.Get(2)));
}

void CalRGB::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  double X, Y, Z;
  ToXYZ(in, X, Y, Z);
  m_white.XYZToRGB(X, Y, Z, out);
}

void CalRGB::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  double X, Y, Z;
  ToXYZ(in, X, Y, Z);
  CMS::CMSBase* engine = CMS::GetColorManagement();
  if (CMS::ColorTransform* t = engine ? engine->GetXYZ2CMYKTransform() : nullptr) {
    // XYZ is taken relative to the white point and halved, then capped per channel. The white
    // point itself gives 0.5 three times and is handed over as (0.481, 0.5, 0.41245).
    const ColorPt xyz(Clamp(X * m_inv_white[0] * 0.5, 0.0, 0.481), Clamp(Y * m_inv_white[1] * 0.5, 0.0, 1.0),
                      Clamp(Z * m_inv_white[2] * 0.5, 0.0, 0.41245));
    HandOverColor(out, t, xyz);
    return;
  }
  ColorPt rgb;
  m_white.XYZToRGB(X, Y, Z, rgb);
  NaiveRGBToCMYK(rgb.Get(0), rgb.Get(1), rgb.Get(2), out);
}

void CalRGB::ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const {
  const int comps = to_rgb ? 3 : 4;
  // Bytes past the last whole pixel are ignored: 7 input bytes make 2 pixels, which is 6 bytes of
  // RGB or 8 of CMYK.
  const UInt32 pixels = in_len / 3;
  ColorPt result;
  Byte bytes[4] = {0, 0, 0, 0};
  const Byte* prev = nullptr;
  for (UInt32 p = 0; p < pixels; ++p, in += 3, out += comps) {
    // A run of equal pixels is converted once.
    if (!prev || std::memcmp(prev, in, 3) != 0) {
      const ColorPt point(in[0] * kInv255, in[1] * kInv255, in[2] * kInv255);
      if (to_rgb)
        Convert2RGB(point, result);
      else
        Convert2CMYK(point, result);
      for (int k = 0; k < comps; ++k) bytes[k] = ToByteRounded(result.Get(k));
      // This points into the input, so the output must not overlap it, or the comparison would
      // read converted bytes.
      prev = in;
    }
    std::memcpy(out, bytes, static_cast<std::size_t>(comps));
  }
}

void CalRGB::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, true); }
void CalRGB::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, false); }

}  // namespace Color
}  // namespace PDF
}  // namespace zel
