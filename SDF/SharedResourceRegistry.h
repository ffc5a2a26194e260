// The document's registry of shared resources (fonts, colour spaces,
// functions and shadings), keyed by the object each was made from (the
// direct object: an indirect reference stands for its target), so that
// every value handle made for one object shares one implementation. The registry holds
// one owning handle per resource, so a resource lives while the registry
// or any value handle refers to it. Clearing it (document teardown) empties
// every handle that still points at a registered resource before deleting
// the resources, so no handle is left dangling.
#pragma once

#include <map>
#include <memory>

#include "Common/BasicTypes.h"
#include "SDF/ResourceHandle.h"

namespace zel {
namespace SDF {

class Obj;

class SharedResourceRegistry {
 public:
  SharedResourceRegistry() = default;
  ~SharedResourceRegistry();
  SharedResourceRegistry(const SharedResourceRegistry&) = delete;
  SharedResourceRegistry& operator=(const SharedResourceRegistry&) = delete;

  // Above this many entries each new registration evicts one idle entry.
  static constexpr std::size_t kEvictionThreshold = 20;

  // Registers `resource` (taken over) for `key`, replacing the registry's
  // hold on an earlier one, and answers a handle to it. A registration that
  // adds an entry to more than kEvictionThreshold entries first evicts the
  // idle entry (one that no other handle refers to) unused the longest.
  ResourceHandle Add(const Obj* key, std::unique_ptr<SharedResource> resource);
  // A handle to the resource registered for `key`, or an empty handle; a
  // found entry counts as freshly used and is marked used.
  ResourceHandle Find(const Obj* key) const;
  // True when a lookup found the entry of `key` since it was registered.
  bool WasUsed(const Obj* key) const;
  // Drops the registry's hold on the resource of `key` (it lives on while
  // other handles own it).
  void Forget(const Obj* key);
  // Drops the registry's hold on every resource; resources that handles
  // still own live on with them.
  void ReleaseAll() { m_nodes.clear(); }
  // Empties every handle of every registered resource, then deletes the
  // resources, the last collected first.
  void Clear();
  std::size_t Size() const noexcept { return m_nodes.size(); }

 private:
  void EvictOne();

  // Handles are kept by pointer: a handle's address is part of its list.
  struct Node {
    std::unique_ptr<ResourceHandle> handle;
    // Lowered for each registration that finds the entry idle; reset by Find.
    mutable Int64 usage = 1;
    mutable bool used = false;
  };
  std::map<const Obj*, Node> m_nodes;
};

}  // namespace SDF
}  // namespace zel
