// The Separation space: one colorant whose tint is converted through the
// tint transform into the alternate space. "All" converts as the tint on
// every plate; the space also tells which process colour its colorant is.
#pragma once

#include <mutex>
#include <string>

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class Separation : public ColorSpaceImpl {
 public:
  // Reads [/Separation name alternate tintTransform].
  explicit Separation(SDF::Obj* obj);

  Int32 GetType() const override { return ColorSpace::e_separation; }
  Int32 GetComponentNum() const override { return 1; }
  void InitColor(ColorPt& color) const override { color.Set(0, 1.0); }
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
  ColorSpace GetAlternateColorSpace() const override { return m_alt; }
  void SetAlternateColorSpace(const ColorSpace& alt) override {
    m_alt = alt;
    m_sample_memo.Forget();
  }
  Function GetTintFunction() const override { return m_tint; }
  bool IsAll() const override { return m_is_all; }
  bool IsNone() const override { return m_is_none; }
  const Int32* GetCmykChannelMap() const override;
  const Int32* GetChannelCmykMap() const override;

  const std::string& GetColorantName() const noexcept { return m_colorant; }

 private:
  void ComputeChannelMap() const;
  // The tint transform's result at `in`, sized for the alternate space.
  void Tint(const ColorPt& in, ColorPt& out) const;

  Function m_tint;
  ColorSpace m_alt;
  bool m_is_all = false;
  bool m_is_none = false;
  std::string m_colorant;
  mutable std::once_flag m_map_once;
  mutable Int32 m_cmyk_map[4] = {0, 0, 0, 0};
  mutable Int32 m_map_count = 0;
  mutable Int32 m_channel = -1;
};

// The process colour a colorant name stands for (0 cyan, 1 magenta,
// 2 yellow, 3 black), compared exactly, or -1.
Int32 ProcessColorIndex(const char* name) noexcept;

}  // namespace Color
}  // namespace PDF
}  // namespace zel
