// The ICCBased space: converts through Little CMS transforms from the
// embedded profile to the engine's gray, default RGB and default CMYK
// profiles, and through its alternate space whenever the engine, the
// profile or a transform is missing.
#pragma once

#include <memory>
#include <mutex>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"
#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class ICC : public ColorSpaceImpl {
 public:
  static constexpr Int32 kMaxComponents = 32;

  // Reads [/ICCBased stream] or the stream itself.
  explicit ICC(SDF::Obj* obj);
  ~ICC() override;

  Int32 GetType() const override { return ColorSpace::e_icc; }
  Int32 GetComponentNum() const override { return m_comp_num; }
  void InitColor(ColorPt& color) const override;
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const override;
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
  ColorSpace GetAlternateColorSpace() const override { return m_alt; }

  // The embedded profile, read on first use (null when unusable or when
  // colour management is off).
  virtual CMS::ColorProfile* GetProfile() const;
  CMS::ColorTransform* GetGrayTransform() const;
  CMS::ColorTransform* GetRGBTransform() const;
  CMS::ColorTransform* GetCMYKTransform() const;

  // The component count in a profile header's colour-space signature;
  // throws "ICCBased color profile is malformed".
  static Int32 NumCompsFromProfileHeader(SDF::Obj* stream);

 private:
  enum Target { e_to_gray, e_to_rgb, e_to_cmyk };
  CMS::ColorProfile* LoadProfile() const;
  CMS::ColorTransform* GetTransform(Target target) const;
  ColorPt ToTransformInput(const ColorPt& in) const;
  void SetAltCSFromCompNum();

  SDF::Obj* m_stream = nullptr;
  mutable std::mutex m_mutex;
  mutable bool m_lab_data = false;
  mutable bool m_tried[3] = {false, false, false};
  mutable bool m_profile_tried = false;
  mutable std::unique_ptr<CMS::ColorProfile> m_profile;
  // Shared with other spaces of the same profile data.
  mutable std::shared_ptr<CMS::ColorTransform> m_transforms[3];
  Int32 m_comp_num = 0;
  ColorSpace m_alt;
  double m_min[4] = {0, 0, 0, 0};
  double m_max[4] = {1, 1, 1, 1};
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
