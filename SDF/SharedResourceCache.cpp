#include "SDF/SharedResourceCache.h"

#include <mutex>

#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceRegistry.h"

namespace zel {
namespace SDF {

bool SharedResourceCache::Attach(ResourceHandle& handle, const SharedResource& resource) {
  Obj* obj = resource.GetSDFObj();
  SDFDoc* doc = resource.GetDoc();
  if (!obj || !doc) return false;
  // Resolved before the resource lock: loading takes the object lock.
  const Obj* key = obj->IsIndirect() ? obj->Resolve() : obj;
  std::lock_guard<std::recursive_mutex> lock(doc->GetResourceMutex());
  ResourceHandle found = doc->GetSharedResources().Find(key);
  if (!found.IsEmpty()) handle = found;
  return true;
}

}  // namespace SDF
}  // namespace zel
