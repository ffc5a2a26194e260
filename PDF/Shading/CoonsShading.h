// ShadingType 6: Coons patch meshes.
#pragma once

#include "PDF/Shading/PatchShading.h"

namespace zel {
namespace PDF {
namespace Shd {

class CoonsShading : public PatchShading {
 public:
  explicit CoonsShading(SDF::Obj* obj) : PatchShading(obj) {}
  Type GetType() const override { return e_coons_shading; }
  void Parse() override { ParsePatches(false); }
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
