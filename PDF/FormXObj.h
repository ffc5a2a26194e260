// The form XObject of a form element: the stream, its bounding box and
// matrix, and its transparency-group attributes. Renderers and the
// converter read these through IFormXObj rather than the dictionary.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class IFormXObj {
 public:
  virtual ~IFormXObj() = default;
  // The "BBox" rectangle; true when it is an array of exactly four
  // elements. Without "BBox": the zero rectangle and false.
  virtual bool GetBBox(Rect& box) const = 0;
  // True when "Group" is a dictionary with "S" /Transparency; then the
  // group's boolean "I" and "K" go to `isolated` and `knockout`. Outputs
  // are left alone otherwise.
  virtual bool GetGroupAttributes(bool& isolated, bool& knockout) const = 0;
  // The space of the group's "CS"; DeviceCMYK without a group or a "CS".
  virtual ColorSpace GetGroupColorSpace() const = 0;
  // With a colour-management engine and a group "CS" of DeviceRGB: 4, of
  // DeviceCMYK: 5; `default_kind` otherwise.
  virtual Int32 GetGroupColorKind(Int32 default_kind) const = 0;
  // "Matrix", or the identity when there is none (SDF/MatrixReader.h).
  virtual Common::Matrix2D GetMatrix() const = 0;
};

class FormXObj : public IFormXObj {
 public:
  FormXObj() noexcept = default;
  explicit FormXObj(SDF::Obj* form) noexcept : mp_form(form) {}
  FormXObj(const FormXObj&) noexcept = default;
  FormXObj& operator=(const FormXObj&) noexcept = default;

  SDF::Obj* GetSDFObj() const noexcept { return mp_form; }
  bool IsValid() const noexcept { return mp_form != nullptr; }

  bool GetBBox(Rect& box) const override;
  // The "BBox" rectangle when its first four elements are numbers (any
  // further ones ignored): true. Otherwise, a missing entry or a damaged
  // array, the zero rectangle and false, where GetBBox would throw.
  bool ReadBBox(Rect& box) const;
  bool GetGroupAttributes(bool& isolated, bool& knockout) const override;
  ColorSpace GetGroupColorSpace() const override;
  Int32 GetGroupColorKind(Int32 default_kind) const override;
  Common::Matrix2D GetMatrix() const override;

 private:
  SDF::Obj* Group() const;

  SDF::Obj* mp_form = nullptr;  // not owned
};

}  // namespace PDF
}  // namespace zel
