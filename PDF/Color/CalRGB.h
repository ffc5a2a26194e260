// The CalRGB space: CIE-based RGB with a white point, per-component gammas
// (sampled into tables) and a matrix to CIE XYZ.
#pragma once

#include "PDF/Color/CIE.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Forms/SpotColors.h"

namespace zel {
namespace PDF {
namespace Color {

class CalRGB : public ColorSpaceImpl {
 public:
  // Reads [/CalRGB dict]; WhitePoint is required.
  explicit CalRGB(SDF::Obj* obj);

  Int32 GetType() const override { return ColorSpace::e_cal_rgb; }
  Int32 GetComponentNum() const override { return 3; }
  void InitColor(ColorPt& color) const override {
    color.Set(0, 0.0);
    color.Set(1, 0.0);
    color.Set(2, 0.0);
  }
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;

 private:
  void ToXYZ(const ColorPt& in, double& X, double& Y, double& Z) const noexcept;
  void ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const;

  CIEWhite m_white;
  double m_inv_white[3];
  double m_black[3] = {0, 0, 0};
  double m_gamma[3] = {1, 1, 1};
  // The gamma tables, gamma[c][i] = (i / 256) ^ gamma_c, and the matrix.
  CalRGBDecodeState m_decode;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
