// The Lab space: CIE L*a*b* with a white point and a range for a* and b*.
// Converts through Little CMS transforms from a Lab profile with its own
// white point when colour management runs, else by the CIE formulas.
#pragma once

#include <memory>
#include <mutex>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"
#include "PDF/Color/CIE.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class Lab : public ColorSpaceImpl {
 public:
  // Reads [/Lab dict]; WhitePoint is required.
  explicit Lab(SDF::Obj* obj);
  ~Lab() override;

  Int32 GetType() const override { return ColorSpace::e_lab; }
  Int32 GetComponentNum() const override { return 3; }
  void InitColor(ColorPt& color) const override {
    color.Set(0, 0.0);
    color.Set(1, 0.0);
    color.Set(2, 0.0);
  }
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const override;
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;

  // The transforms from the space's Lab profile, made once (null when
  // colour management is off or a profile or transform is missing).
  CMS::ColorTransform* GetRGBTransform() const;
  CMS::ColorTransform* GetCMYKTransform() const;
  CMS::ColorTransform* GetGrayTransform() const;

 private:
  enum Target { e_to_gray, e_to_rgb, e_to_cmyk };
  CMS::ColorTransform* GetTransform(Target target) const;
  // The Lab colour as transform input in [0, 1].
  ColorPt ToTransformInput(const ColorPt& in) const;
  void FormulaRGB(const ColorPt& in, ColorPt& out) const;
  void ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const;

  CIEWhite m_white;
  double m_black[3] = {0, 0, 0};
  double m_range[4] = {-100, 100, -100, 100};
  mutable bool m_tried[3] = {false, false, false};
  mutable std::mutex m_mutex;
  mutable std::unique_ptr<CMS::ColorProfile> m_profile;
  // Shared with other spaces of the same profile data.
  mutable std::shared_ptr<CMS::ColorTransform> m_transforms[3];
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
