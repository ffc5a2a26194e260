// A colour space whose conversion results pass through PDF transfer
// functions (one for every component, or four: red, green, blue and gray,
// which serve cyan, magenta, yellow and black in CMYK results). The
// functions are sampled once into 256-entry tables.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class ColorSpaceWithTransfer : public ColorSpaceImpl {
 public:
  // Wraps `base` (owned). `transfer` is a function, /Identity, or an array
  // of 1 or 4 of them; `key` is what GetSDFObj answers.
  ColorSpaceWithTransfer(std::unique_ptr<ColorSpaceImpl> base, SDF::Obj* transfer, SDF::Obj* key);
  ~ColorSpaceWithTransfer() override;

  SDF::Obj* GetSDFObj() const override { return m_key_obj; }

  Int32 GetType() const override { return m_base->GetType(); }
  Int32 GetComponentNum() const override { return m_base->GetComponentNum(); }
  void InitColor(ColorPt& color) const override { m_base->InitColor(color); }
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const override {
    m_base->InitComponentRanges(lows, ranges);
  }
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  void Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
  ColorSpace GetAlternateColorSpace() const override { return m_base->GetAlternateColorSpace(); }
  void SetAlternateColorSpace(const ColorSpace& alt) override { m_base->SetAlternateColorSpace(alt); }
  ColorSpace GetBaseColorSpace() const override { return m_base->GetBaseColorSpace(); }
  void SetBaseColorSpace(const ColorSpace& base) override { m_base->SetBaseColorSpace(base); }
  Int32 GetHighVal() const override { return m_base->GetHighVal(); }
  const Byte* GetLookupTable() const override { return m_base->GetLookupTable(); }
  void GetBaseColor(Byte index, ColorPt& out) const override { m_base->GetBaseColor(index, out); }
  Int32 GetBaseCompNum() const override { return m_base->GetBaseCompNum(); }
  Function GetTintFunction() const override { return m_base->GetTintFunction(); }
  bool IsAll() const override { return m_base->IsAll(); }
  bool IsNone() const override { return m_base->IsNone(); }
  const Int32* GetCmykChannelMap() const override { return m_base->GetCmykChannelMap(); }
  const Int32* GetChannelCmykMap() const override { return m_base->GetChannelCmykMap(); }

  // Table k (0 to 3) at byte i: the function's output for i / 255 as a byte.
  Byte TableAt(Int32 k, Byte i) const noexcept { return m_tables[static_cast<std::size_t>(k) * 256 + i]; }
  Int32 GetFunctionCount() const noexcept { return static_cast<Int32>(m_transfer_funcs.size()); }

  // The tables over a buffer of `len` bytes: RGB triples (every byte through
  // the one table when there is one function), CMYK quadruples, and CMYK
  // taken as subtractive: complemented, through the tables, complemented back.
  void ApplyTransferRGB(Byte* buf, UInt64 len) const noexcept;
  void ApplyTransferCMYK(Byte* buf, UInt64 len) const noexcept;
  void ApplyTransferSubtractive(Byte* buf, UInt64 len) const noexcept;

 private:
  // The table of output component `k` of an RGB result; 3 is gray.
  const Byte* Table(Int32 k) const noexcept {
    return m_tables.data() + (m_transfer_funcs.size() == 1 ? 0 : static_cast<std::size_t>(k) * 256);
  }

  std::unique_ptr<ColorSpaceImpl> m_base;
  Int32 m_base_comps;
  SDF::Obj* m_key_obj;
  std::vector<Function> m_transfer_funcs;
  std::array<Byte, 1024> m_tables{};
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
