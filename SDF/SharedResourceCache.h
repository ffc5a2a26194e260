// A document's cache of shared resources: one implementation per object, so
// that every handle bound to an object shares it. Entries are keyed by the
// object (an indirect reference by its target). Each entry owns its resource
// and heads the resource's handle list with a handle of its own, so handles
// never delete a cached resource; the cache deletes it when it evicts an idle
// entry (one without other handles) or when the document goes.
#pragma once

#include <map>
#include <memory>

#include "Common/BasicTypes.h"
#include "SDF/ResourceHandle.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {

class Obj;

class SharedResourceCache {
 public:
  // Above this many entries each insertion evicts one idle entry.
  static constexpr UInt32 kEvictionThreshold = 20;

  struct Entry {
    std::unique_ptr<SharedResource> resource;
    ResourceHandle anchor;  // the entry's own link into the handle list
    Int64 usage = 1;
    bool IsIdle() const noexcept { return !anchor.IsLinked(); }
  };

  SharedResourceCache() = default;
  SharedResourceCache(const SharedResourceCache&) = delete;
  SharedResourceCache& operator=(const SharedResourceCache&) = delete;
  // Deletes every resource; handles still pointing at them become borrowed.
  ~SharedResourceCache();

  // Binds the empty handle `ref` to the resource cached for `obj`; false
  // (and `ref` untouched) for a null object, an object without a document or
  // an object that has no entry.
  static bool Find(ResourceHandle& ref, Obj* obj);
  // Caches `resource` in the document of its object and links the empty
  // handle `ref` to the entry. When an entry exists for the object already,
  // `ref` shares that one and `resource` is deleted. Without a document it
  // returns false and hands `resource` back untouched.
  static bool Register(ResourceHandle& ref, std::unique_ptr<SharedResource>& resource);

  // The entry for the resource's object, made when missing (evicting first
  // as above). The caller holds the document's resource mutex. When an entry
  // exists, `resource` stays with the caller.
  Entry& Insert(std::unique_ptr<SharedResource>& resource);
  // The entry for a resolved object, or null; the caller holds the mutex.
  Entry* Lookup(const Obj* key);
  // Drops the entry of an object that is going away: an idle entry with its
  // resource; the handles of a busy one keep the resource alive alone.
  void Forget(const Obj* key);

  UInt32 Size() const noexcept { return static_cast<UInt32>(m_entries.size()); }

 private:
  void EvictOne();

  std::map<const Obj*, std::unique_ptr<Entry>> m_entries;
};

}  // namespace SDF
}  // namespace zel
