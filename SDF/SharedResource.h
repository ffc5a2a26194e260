// The base of the shared implementations behind the value handles of the
// PDF layer (fonts, colour spaces, functions, shadings): each knows the
// object it was made from and the document it belongs to. Handles share one
// resource through ResourceHandle.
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
  virtual ~SharedResource() = default;
  // The object the resource was made from.
  virtual Obj* GetSDFObj() const = 0;
  // The document the resource belongs to, or null.
  virtual SDFDoc* GetDoc() const = 0;
};

}  // namespace SDF
}  // namespace zel
