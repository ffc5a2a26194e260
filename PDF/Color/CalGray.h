// The CalGray space: a CIE-based gray with a white point and a gamma.
#pragma once

#include "PDF/Color/CIE.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class CalGray : public ColorSpaceImpl {
 public:
  // Reads [/CalGray dict]; WhitePoint is required.
  explicit CalGray(SDF::Obj* obj);

  Int32 GetType() const override { return ColorSpace::e_cal_gray; }
  Int32 GetComponentNum() const override { return 1; }
  void InitColor(ColorPt& color) const override { color.Set(0, 0.0); }
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;

 private:
  CIEWhite m_white;
  double m_black[3] = {0, 0, 0};
  double m_gamma = 1.0;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
