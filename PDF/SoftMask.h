// The soft mask of a graphics state: four borrowed pointers into the
// document (the mask dictionary, its group form, the group's attributes and
// the subtype), kept only when the dictionary describes a usable mask.
#pragma once

#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ISoftMask {
 public:
  virtual ~ISoftMask() = default;
  virtual SDF::Obj* GetSDFObj() const = 0;
  virtual ColorSpace GetGroupColorSpace() const = 0;
  virtual bool GetGroupBBox(Common::Rect& box) const = 0;
  virtual Common::Matrix2D GetGroupMatrix() const = 0;
  // The "Matrix" of the mask's group form; the identity when absent.
  Common::Matrix2D GetMatrix() const { return GetGroupMatrix(); }
  virtual SDF::Obj* GetTransferFunction() const = 0;
  virtual bool IsAlpha() const = 0;
  virtual bool IsValid() const = 0;
  virtual bool GetBackdropColor(ColorPt& color) const = 0;
  virtual bool GetMatte(std::vector<double>& matte) const = 0;
};

class SoftMask : public ISoftMask {
 public:
  SoftMask() noexcept = default;
  // A mask from a soft-mask dictionary; null or an unusable dictionary
  // gives a mask without dictionary.
  explicit SoftMask(SDF::Obj* mask_dict);

  SDF::Obj* GetSDFObj() const override { return mp_dict; }
  ColorSpace GetGroupColorSpace() const override;
  bool GetGroupBBox(Common::Rect& box) const override;
  Common::Matrix2D GetGroupMatrix() const override;
  SDF::Obj* GetTransferFunction() const override;
  bool IsAlpha() const override;
  bool IsValid() const override { return mp_dict != nullptr; }
  // With "BC" an array: `color` gets its numbers (resized to the array's
  // length), or zeros in the first components of the group space when the
  // counts differ; true. False and `color` untouched without "BC".
  bool GetBackdropColor(ColorPt& color) const override;
  bool GetMatte(std::vector<double>& matte) const override;

  SDF::Obj* GetGroup() const noexcept { return mp_group; }

 private:
  SDF::Obj* mp_dict = nullptr;
  SDF::Obj* mp_group = nullptr;
  SDF::Obj* mp_group_attrs = nullptr;
  SDF::Obj* mp_subtype = nullptr;
};

}  // namespace PDF
}  // namespace zel
