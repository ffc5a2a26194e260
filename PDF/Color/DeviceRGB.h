// The DeviceRGB space. Its CMYK results come from the engine's RGB-to-CMYK
// transform when colour management runs, else from the naive formula.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class DeviceRGB : public ColorSpaceImpl {
 public:
  explicit DeviceRGB(SDF::Obj* obj) : ColorSpaceImpl(obj) {}

  Int32 GetType() const override { return ColorSpace::e_device_rgb; }
  Int32 GetComponentNum() const override { return 3; }
  void InitColor(ColorPt& color) const override;
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
