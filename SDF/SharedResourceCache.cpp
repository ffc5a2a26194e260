#include "SDF/SharedResourceCache.h"

#include <mutex>

#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceRegistry.h"

namespace zel {
namespace SDF {

bool SharedResourceCache::Attach(ResourceHandle& handle, const SharedResource& resource) {
  if (!resource.GetDoc()) return false;
  return Attach(handle, resource.GetSDFObj());
}

bool SharedResourceCache::Attach(ResourceHandle& handle, Obj* obj) {
  SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
  if (!doc) return false;
  // Resolved before the resource lock: loading takes the object lock.
  const Obj* key = obj->IsIndirect() ? obj->Resolve() : obj;
  std::lock_guard<std::recursive_mutex> lock(doc->GetResourceMutex());
  ResourceHandle found = doc->GetSharedResources().Find(key);
  if (found.IsEmpty()) return true;
  // A borrowed handle sees the implementation without joining its owners.
  if (handle.IsBorrowed()) handle = ResourceHandle(found.Get(), true);
  else handle = found;
  return true;
}

ResourceHandle SharedResourceCache::Register(Obj* obj, std::unique_ptr<SharedResource> built) {
  SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
  if (!doc) return ResourceHandle(built.release());
  const Obj* key = obj->IsIndirect() ? obj->Resolve() : obj;
  std::lock_guard<std::recursive_mutex> lock(doc->GetResourceMutex());
  SharedResourceRegistry& registry = doc->GetSharedResources();
  ResourceHandle found = registry.Find(key);
  return found.IsEmpty() ? registry.Add(key, std::move(built)) : found;
}

}  // namespace SDF
}  // namespace zel
