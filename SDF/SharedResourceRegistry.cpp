#include "SDF/SharedResourceRegistry.h"

#include <vector>

namespace zel {
namespace SDF {

SharedResourceRegistry::~SharedResourceRegistry() { Clear(); }

ResourceHandle SharedResourceRegistry::Add(const Obj* key, std::unique_ptr<SharedResource> resource) {
  if (m_nodes.find(key) == m_nodes.end() && m_nodes.size() > kEvictionThreshold) EvictOne();
  auto node = std::make_unique<ResourceHandle>(resource.release());
  ResourceHandle copy(*node);
  Node& slot = m_nodes[key];
  slot.handle = std::move(node);
  slot.usage = 1;
  slot.used = false;
  return copy;
}

void SharedResourceRegistry::EvictOne() {
  // Every idle entry ages by one; the oldest (the first among equals) goes.
  auto victim = m_nodes.end();
  Int64 lowest = 10000000;
  for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
    const ResourceHandle& h = *it->second.handle;
    if (h.IsEmpty() || h.IsBorrowed() || !h.IsLastOwner()) continue;
    if (--it->second.usage < lowest) {
      lowest = it->second.usage;
      victim = it;
    }
  }
  if (victim == m_nodes.end()) return;
  // Out of the map before the resource dies: its destructor may release
  // handles of other entries.
  std::unique_ptr<ResourceHandle> gone = std::move(victim->second.handle);
  m_nodes.erase(victim);
  gone.reset();
}

ResourceHandle SharedResourceRegistry::Find(const Obj* key) const {
  auto it = m_nodes.find(key);
  if (it == m_nodes.end()) return ResourceHandle();
  it->second.usage = 1;
  it->second.used = true;
  return ResourceHandle(*it->second.handle);
}

bool SharedResourceRegistry::WasUsed(const Obj* key) const {
  auto it = m_nodes.find(key);
  return it != m_nodes.end() && it->second.used;
}

void SharedResourceRegistry::Forget(const Obj* key) { m_nodes.erase(key); }

void SharedResourceRegistry::Clear() {
  std::vector<SharedResource*> resources;
  resources.reserve(20);
  for (auto& [key, slot] : m_nodes) {
    ResourceHandle* node = slot.handle.get();
    if (!node || node->m_borrowed || !node->mp_resource) continue;
    resources.push_back(node->mp_resource);
    // Every link of the resource's list, both ways from the node.
    for (ResourceHandle* h = node->mp_next; h;) {
      ResourceHandle* next = h->mp_next;
      h->mp_resource = nullptr;
      h->mp_prev = h->mp_next = nullptr;
      h = next;
    }
    for (ResourceHandle* h = node->mp_prev; h;) {
      ResourceHandle* prev = h->mp_prev;
      h->mp_resource = nullptr;
      h->mp_prev = h->mp_next = nullptr;
      h = prev;
    }
    node->mp_resource = nullptr;
    node->mp_prev = node->mp_next = nullptr;
  }
  m_nodes.clear();
  for (auto it = resources.rbegin(); it != resources.rend(); ++it) delete *it;
}

}  // namespace SDF
}  // namespace zel
