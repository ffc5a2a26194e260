// Joins a value handle to the document's registered implementation of a
// resource, so every handle of one font, colour space or function shares it.
#pragma once

#include "SDF/ResourceHandle.h"

namespace zel {
namespace SDF {

class SharedResource;

struct SharedResourceCache {
  // Under the document's resource lock, makes `handle` an owner of the
  // implementation registered for the resource's object, when there is one
  // (else the handle stays as it is). False, with the handle untouched, when
  // the resource or its object belongs to no document.
  static bool Attach(ResourceHandle& handle, const SharedResource& resource);
};

}  // namespace SDF
}  // namespace zel
