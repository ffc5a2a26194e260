// The base of implementations shared by value handles (functions, colour
// spaces, shadings, fonts): it answers the object it was built from and that
// object's document. Handles and their sharing live in ResourceHandle.h.
#pragma once

namespace zel {
namespace SDF {

class Obj;
class SDFDoc;

class SharedResource {
 public:
  SharedResource() = default;
  SharedResource(const SharedResource&) = delete;
  SharedResource& operator=(const SharedResource&) = delete;
  virtual ~SharedResource();

  virtual Obj* GetSDFObj() const = 0;
  // The document of GetSDFObj(), or null for a resource without one.
  virtual SDFDoc* GetDoc() const = 0;
};

}  // namespace SDF
}  // namespace zel
