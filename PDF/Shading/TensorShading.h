// ShadingType 7: tensor-product patch meshes.
#pragma once

#include "PDF/Shading/PatchShading.h"

namespace zel {
namespace PDF {
namespace Shd {

class TensorShading : public PatchShading {
 public:
  explicit TensorShading(SDF::Obj* obj) : PatchShading(obj) {}
  Type GetType() const override { return e_tensor_shading; }
  void Parse() override { ParsePatches(true); }
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
