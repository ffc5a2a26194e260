// The Indexed space: one-byte palette indices mapped to colours of a base
// space through a palette of at most 256 entries.
#pragma once

#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class Indexed : public ColorSpaceImpl {
 public:
  // Reads [/Indexed base hival lookup]; throws for a hival outside 0..255
  // and for a lookup string shorter than the palette.
  explicit Indexed(SDF::Obj* obj);

  Int32 GetType() const override { return ColorSpace::e_indexed; }
  Int32 GetComponentNum() const override { return 1; }
  void InitColor(ColorPt& color) const override { color.Set(0, 0.0); }
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const override;
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
  ColorSpace GetBaseColorSpace() const override { return m_base; }
  void SetBaseColorSpace(const ColorSpace& base) override { m_base = base; }
  Int32 GetHighVal() const override { return m_highval; }
  const Byte* GetLookupTable() const override { return m_lookup.data(); }
  // The palette colour of `index` in the base space; an index above hival
  // leaves `out` unchanged.
  void GetBaseColor(Byte index, ColorPt& out) const override;
  Int32 GetBaseCompNum() const override { return m_base_comps; }

 private:
  enum Target { e_to_gray, e_to_rgb, e_to_cmyk };
  void ConvertPoint(const ColorPt& in, ColorPt& out, Target target) const;
  void ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, Target target) const;

  ColorSpace m_base;
  Int32 m_highval = 0;
  Int32 m_base_comps = 0;
  std::vector<double> m_low;
  std::vector<double> m_range;
  std::vector<Byte> m_lookup;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
