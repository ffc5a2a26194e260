// The form XObject of a form element: the stream and its transparency-group
// attributes.
#pragma once

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class FormXObj {
 public:
  FormXObj() noexcept = default;
  explicit FormXObj(SDF::Obj* form) noexcept : mp_form(form) {}

  SDF::Obj* GetSDFObj() const noexcept { return mp_form; }
  bool IsValid() const noexcept { return mp_form != nullptr; }
  // True when the form's "Group" has "S" /Transparency; then `isolated` and
  // `knockout` receive the group's "I" and "K" when present.
  bool GetTransparencyGroup(bool& isolated, bool& knockout) const;

 private:
  SDF::Obj* mp_form = nullptr;
};

}  // namespace PDF
}  // namespace zel
