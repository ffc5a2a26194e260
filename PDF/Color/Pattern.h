// The Pattern space: marks pattern colours and may name the base space of
// uncoloured patterns. Its conversions leave their outputs untouched.
#pragma once

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class Pattern : public ColorSpaceImpl {
 public:
  // [/Pattern base] binds the base; a bare name has none.
  explicit Pattern(SDF::Obj* obj);

  Int32 GetType() const override { return ColorSpace::e_pattern; }
  Int32 GetComponentNum() const override { return 0; }
  void InitColor(ColorPt&) const override {}
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const override {
    lows.clear();
    ranges.clear();
  }
  void Convert2Gray(const ColorPt&, ColorPt&) const override {}
  void Convert2Gray(const Byte*, UInt32, Byte*) const override {}
  void Convert2RGB(const ColorPt&, ColorPt&) const override {}
  void Convert2RGB(const Byte*, UInt32, Byte*) const override {}
  void Convert2CMYK(const ColorPt&, ColorPt&) const override {}
  void Convert2CMYK(const Byte*, UInt32, Byte*) const override {}
  ColorSpace GetBaseColorSpace() const override { return m_base; }
  void SetBaseColorSpace(const ColorSpace& base) override { m_base = base; }

 private:
  ColorSpace m_base;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
