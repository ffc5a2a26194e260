#include "SDF/SharedResourceCache.h"

#include <mutex>

#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// The object a cache entry is keyed by. Resolving may load the object, which
// takes the object mutex, so callers resolve before the resource mutex.
const Obj* KeyOf(Obj* obj) {
  if (!obj) return nullptr;
  return obj->IsIndirect() ? obj->Resolve() : obj;
}

}  // namespace

SharedResourceCache::~SharedResourceCache() {
  // Detach first: a resource deleted below may hold handles to another
  // cached resource, and those must not reach a resource already gone.
  for (auto& [key, entry] : m_entries) entry->anchor.DetachList();
  m_entries.clear();
}

bool SharedResourceCache::Find(ResourceHandle& ref, Obj* obj) {
  if (!obj) return false;
  SDFDoc* doc = obj->GetDoc();
  if (!doc) return false;
  const Obj* key = KeyOf(obj);
  if (!key) return false;
  SDFDocImpl& impl = doc->GetImpl();
  std::lock_guard<std::recursive_mutex> lock(impl.GetResourceMutex());
  Entry* entry = impl.GetSharedResourceCache().Lookup(key);
  if (!entry) return false;
  entry->usage = 1;
  ref.LinkAfter(entry->anchor);
  return true;
}

bool SharedResourceCache::Register(ResourceHandle& ref, std::unique_ptr<SharedResource>& resource) {
  if (!resource) return false;
  SDFDoc* doc = resource->GetDoc();
  if (!doc) return false;
  KeyOf(resource->GetSDFObj());  // loads the target outside the resource mutex
  SDFDocImpl& impl = doc->GetImpl();
  std::lock_guard<std::recursive_mutex> lock(impl.GetResourceMutex());
  Entry& entry = impl.GetSharedResourceCache().Insert(resource);
  ref.LinkAfter(entry.anchor);
  // A duplicate built meanwhile by another thread is not needed.
  resource.reset();
  return true;
}

SharedResourceCache::Entry& SharedResourceCache::Insert(std::unique_ptr<SharedResource>& resource) {
  const Obj* key = KeyOf(resource->GetSDFObj());
  auto found = m_entries.find(key);
  if (found != m_entries.end()) return *found->second;
  if (m_entries.size() > kEvictionThreshold) EvictOne();
  auto entry = std::make_unique<Entry>();
  entry->anchor.Adopt(resource.get());
  entry->resource = std::move(resource);
  Entry& result = *entry;
  m_entries.emplace(key, std::move(entry));
  return result;
}

SharedResourceCache::Entry* SharedResourceCache::Lookup(const Obj* key) {
  auto found = m_entries.find(key);
  return found == m_entries.end() ? nullptr : found->second.get();
}

void SharedResourceCache::EvictOne() {
  // Every idle entry ages by one; the oldest (the first among equals) goes.
  auto victim = m_entries.end();
  Int64 lowest = 10000000;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    Entry& entry = *it->second;
    if (!entry.IsIdle()) continue;
    if (--entry.usage < lowest) {
      lowest = entry.usage;
      victim = it;
    }
  }
  if (victim == m_entries.end()) return;
  // Take the entry out before its resource dies: the resource's destructor
  // may release handles of other entries.
  std::unique_ptr<Entry> gone = std::move(victim->second);
  m_entries.erase(victim);
  gone->anchor.Unlink();
  gone.reset();
}

void SharedResourceCache::Forget(const Obj* key) {
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  std::unique_ptr<Entry> gone = std::move(found->second);
  m_entries.erase(found);
  if (!gone->anchor.Unlink()) {
    // Other handles remain: they own the resource from now on.
    (void)gone->resource.release();
  }
  gone.reset();
}

}  // namespace SDF
}  // namespace zel
