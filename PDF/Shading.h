// Shading handles: a shading dictionary (or stream) and its colour space.
// The shading types and colour evaluation belong to the colour layer.
#pragma once

#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

class Shading {
 public:
  Shading() noexcept = default;
  explicit Shading(SDF::Obj* shading);

  bool IsValid() const noexcept { return mp_obj != nullptr; }
  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  // The "ShadingType" number, 0 when absent.
  Int32 GetType() const;
  // The shading's space: the cached one, else one made from "ColorSpace".
  ColorSpace GetColorSpace() const;
  void SetColorSpace(const ColorSpace& cs) { m_cs = cs; }

 private:
  SDF::Obj* mp_obj = nullptr;
  ColorSpace m_cs;
};

}  // namespace PDF
}  // namespace zel
