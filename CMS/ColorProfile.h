// A colour profile of the colour-management engine: what a colour space
// needs to know about an ICC profile before it builds transforms from it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace CMS {

class ColorProfile {
 public:
  // What the profile describes (its ICC device class).
  enum DeviceClass : Int32 {
    e_input = 0,
    e_display = 1,
    e_output = 2,
    e_color_space = 3,
    e_link = 4,
    e_abstract = 5,
    e_named_color = 6,
    e_unknown_class = 7,
  };
  // The colour model of the profile's data (not its connection space).
  enum ColorModel : Int32 {
    e_gray = 0,
    e_rgb = 1,
    e_cmyk = 2,
    e_lab = 3,
    e_other_model = 4,
  };

  ColorProfile() = default;
  ColorProfile(const ColorProfile&) = delete;
  ColorProfile& operator=(const ColorProfile&) = delete;
  virtual ~ColorProfile();

  virtual bool IsValid() const = 0;
  // Channels of the profile's data colour space.
  virtual Int32 GetNumComps() const = 0;
  // The ICC version: 2 and 0x10 for a version 2.1 profile.
  virtual void GetVersion(Int32& major, Int32& minor) const = 0;
  virtual Int32 GetDeviceClass() const = 0;
  virtual Int32 GetColorModel() const = 0;
};

}  // namespace CMS
}  // namespace zel
