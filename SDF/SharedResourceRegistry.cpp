#include "SDF/SharedResourceRegistry.h"

#include <vector>

namespace zel {
namespace SDF {

SharedResourceRegistry::~SharedResourceRegistry() { Clear(); }

ResourceHandle SharedResourceRegistry::Add(const Obj* key, std::unique_ptr<SharedResource> resource) {
  auto node = std::make_unique<ResourceHandle>(resource.release());
  ResourceHandle copy(*node);
  m_nodes[key] = std::move(node);
  return copy;
}

ResourceHandle SharedResourceRegistry::Find(const Obj* key) const {
  auto it = m_nodes.find(key);
  return it == m_nodes.end() ? ResourceHandle() : ResourceHandle(*it->second);
}

void SharedResourceRegistry::Forget(const Obj* key) { m_nodes.erase(key); }

void SharedResourceRegistry::Clear() {
  std::vector<SharedResource*> resources;
  resources.reserve(20);
  for (auto& [key, node] : m_nodes) {
    if (node->m_borrowed || !node->mp_resource) continue;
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
