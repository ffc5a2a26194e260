// A scratch document: a pool for objects that must not belong to a real
// document (it adds nothing to SDFDoc).
#pragma once

#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

class ObjSet : public SDFDoc {
 public:
  ObjSet() = default;
  const char* GetClassName() const override { return "ObjSet"; }
};

}  // namespace SDF
}  // namespace zel
