// The DeviceGray space. Its RGB results come from the engine's gray-to-RGB
// transform when colour management runs, else gray is replicated.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class DeviceGray : public ColorSpaceImpl {
 public:
  explicit DeviceGray(SDF::Obj* obj) : ColorSpaceImpl(obj) {}

  Int32 GetType() const override { return ColorSpace::e_device_gray; }
  Int32 GetComponentNum() const override { return 1; }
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
