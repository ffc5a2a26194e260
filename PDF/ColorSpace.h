// Colour-space handles: a value handle over a shared colour-space
// description made from a PDF colour-space object (a name, an array or an
// ICC stream). This is the part the content reader needs: the family, the
// component count, the initial colour and the base or alternate space.
// Colour conversion belongs to the colour layer and is added there.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpaceImpl;

class ColorSpace {
 public:
  enum Type : Int32 {
    e_device_gray = 0,
    e_device_rgb = 1,
    e_device_cmyk = 2,
    e_cal_gray = 3,
    e_cal_rgb = 4,
    e_lab = 5,
    e_icc = 6,
    e_indexed = 7,
    e_pattern = 8,
    e_separation = 9,
    e_device_n = 10,
    e_null = 11,
  };

  // A null handle.
  ColorSpace() noexcept = default;
  // The colour space of a colour-space object; a null object gives a null
  // handle. Never throws: an object that names no known family becomes a
  // space of family e_null with one component.
  explicit ColorSpace(SDF::Obj* obj);

  static ColorSpace CreateDeviceGray();
  static ColorSpace CreateDeviceRGB();
  static ColorSpace CreateDeviceCMYK();
  static ColorSpace CreatePattern();

  // The family of a colour-space object without building a space.
  static Type GetTypeFromObj(SDF::Obj* obj);

  bool IsValid() const noexcept { return static_cast<bool>(mp_impl); }
  explicit operator bool() const noexcept { return IsValid(); }
  Type GetType() const;
  Int32 GetComponentNum() const;
  // Sets `color` to the initial colour of the space.
  void InitColor(ColorPt& color) const;
  ColorSpace GetBaseColorSpace() const;
  void SetBaseColorSpace(const ColorSpace& base);
  ColorSpace GetAlternateColorSpace() const;
  void SetAlternateColorSpace(const ColorSpace& alt);
  // The object the space was made from (null for the process-wide device spaces).
  SDF::Obj* GetSDFObj() const;
  // The highest index of an Indexed space (0 otherwise).
  Int32 GetHighVal() const;

  // Same shared description.
  bool IsSame(const ColorSpace& other) const noexcept { return mp_impl == other.mp_impl; }
  ColorSpaceImpl* GetImpl() const noexcept { return mp_impl.get(); }

 private:
  explicit ColorSpace(std::shared_ptr<ColorSpaceImpl> impl) noexcept : mp_impl(std::move(impl)) {}
  friend class ColorSpaceImpl;
  std::shared_ptr<ColorSpaceImpl> mp_impl;
};

// The shared description behind ColorSpace handles.
class ColorSpaceImpl {
 public:
  ColorSpaceImpl(ColorSpace::Type type, Int32 components, SDF::Obj* obj) noexcept
      : m_type(type), m_components(components), mp_obj(obj) {}

  static std::shared_ptr<ColorSpaceImpl> FromObj(SDF::Obj* obj, Int32 depth);

  ColorSpace::Type m_type;
  Int32 m_components;
  SDF::Obj* mp_obj;
  // Base of Indexed and Pattern spaces; alternate of Separation and DeviceN.
  ColorSpace m_base;
  Int32 m_high_val = 0;
};

}  // namespace PDF
}  // namespace zel
