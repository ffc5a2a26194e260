// Joins a value handle to the document's registered implementation of a
// resource, so every handle of one font, colour space or function shares it.
#pragma once

#include <memory>

#include "SDF/ResourceHandle.h"

namespace zel {
namespace SDF {

class Obj;
class SharedResource;

struct SharedResourceCache {
  // Under the document's resource lock, makes `handle` an owner of the
  // implementation registered for the resource's object, when there is one
  // (else the handle stays as it is); a borrowed handle only points at it. False, with the handle untouched, when
  // the resource or its object belongs to no document.
  static bool Attach(ResourceHandle& handle, const SharedResource& resource);
  // The same for a resource about to be made from `obj` (may be null; an
  // indirect reference stands for its target): the handle takes the
  // registered implementation when there is one, and the caller builds its
  // own when the handle stays empty.
  static bool Attach(ResourceHandle& handle, Obj* obj);
  // Registers `built`, made from `obj`, in its document and answers a
  // handle to the registered implementation: `built`, or the one another
  // thread registered meanwhile. For an object of no document, a handle of
  // `built` alone.
  static ResourceHandle Register(Obj* obj, std::unique_ptr<SharedResource> built);
};

}  // namespace SDF
}  // namespace zel
