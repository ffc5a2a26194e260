// The DeviceN space: several colorants converted through the tint
// transform into the alternate space, or, when the attributes describe
// every colorant (a Colorants dictionary, or an NChannel space of the four
// process colours), by mixing the colorants one by one.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"

namespace zel {
namespace PDF {
namespace Color {

class Separation;

// One colorant of a mixing DeviceN space.
struct DeviceNColorant {
  DeviceNColorant();
  ~DeviceNColorant();
  DeviceNColorant(DeviceNColorant&&) noexcept;
  DeviceNColorant& operator=(DeviceNColorant&&) noexcept;

  // The component of the space whose value this colorant takes.
  Int32 m_component = 0;
  // Built from the colorant's Separation array, or none for a bare process colour.
  std::unique_ptr<Separation> m_separation;
  double m_solidity = 0.0;
  // The full-tint CMYK of a bare process colour; unset for a colorant with
  // a separation, whose equivalent FullTintCMYK works out when asked (it
  // may need the RGB-to-CMYK transform, costly to build and rarely used).
  ColorPt m_cmyk;

  // The colorant's full-tint CMYK equivalent.
  ColorPt FullTintCMYK() const;
};

class DeviceN : public ColorSpaceImpl {
 public:
  static constexpr Int32 kMaxComponents = 32;
  // More colorant records than this in a PDF/A-1 document is a finding.
  static constexpr Int32 kMaxConformingColorants = 8;

  // Reads [/DeviceN names alternate tintTransform attributes?].
  explicit DeviceN(SDF::Obj* obj);
  ~DeviceN() override;

  Int32 GetType() const override { return ColorSpace::e_device_n; }
  Int32 GetComponentNum() const override { return m_component_num; }
  void InitColor(ColorPt& color) const override { color.Set(0, 0.0); }
  void Convert2Gray(const ColorPt& in, ColorPt& out) const override;
  using ColorSpaceImpl::Convert2Gray;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const override;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const override;
  ColorSpace GetAlternateColorSpace() const override { return m_alt; }
  void SetAlternateColorSpace(const ColorSpace& alt) override { m_alt = alt; }
  bool IsNone() const override { return m_is_none; }
  const Int32* GetCmykChannelMap() const override;
  const Int32* GetChannelCmykMap() const override;

  // The colorant records (empty when the space converts through its tint transform).
  const std::vector<DeviceNColorant>& GetColorants() const noexcept { return m_colorants; }
  const std::vector<std::string>& GetColorantNames() const noexcept { return m_names; }

 private:
  enum Target { e_to_gray, e_to_rgb, e_to_cmyk };
  void BuildColorants(SDF::Obj* devicen);
  void ConvertPoint(const ColorPt& in, ColorPt& out, Target target) const;
  void Mix(const ColorPt& in, ColorPt& out, Target target) const;
  void ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, Target target) const;
  void ComputeChannelMaps() const;

  Function m_tint;
  ColorSpace m_alt;
  Int32 m_component_num = 0;
  bool m_is_none = false;
  std::vector<std::string> m_names;
  std::vector<DeviceNColorant> m_colorants;

  mutable std::once_flag m_map_once;
  mutable Int32 m_cmyk_channel_map[4] = {0, 0, 0, 0};
  mutable Int32 m_process_count = 0;
  mutable std::vector<Int32> m_channel_cmyk_map;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
