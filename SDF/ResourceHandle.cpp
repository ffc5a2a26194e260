#include "SDF/ResourceHandle.h"

#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {

namespace {

// Locks an optional mutex for a scope.
class OptionalLock {
 public:
  explicit OptionalLock(std::recursive_mutex* m) : mp_mutex(m) {
    if (mp_mutex) mp_mutex->lock();
  }
  ~OptionalLock() {
    if (mp_mutex) mp_mutex->unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  std::recursive_mutex* mp_mutex;
};

}  // namespace

std::recursive_mutex* ResourceHandle::LockOf(const SharedResource* resource) {
  if (!resource) return nullptr;
  SDFDoc* doc = resource->GetDoc();
  return doc ? &doc->GetImpl().GetResourceMutex() : nullptr;
}

ResourceHandle::ResourceHandle(const ResourceHandle& other)
    : mp_resource(other.mp_resource), m_borrowed(other.m_borrowed) {
  if (mp_resource && !m_borrowed) {
    OptionalLock lock(LockOf(mp_resource));
    LinkAfter(const_cast<ResourceHandle&>(other));
  }
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other) {
  if (this == &other) return *this;
  if (other.m_borrowed && (m_borrowed || !mp_resource)) {
    mp_resource = other.mp_resource;
    m_borrowed = true;
    return *this;
  }
  std::recursive_mutex* mine = m_borrowed ? nullptr : LockOf(mp_resource);
  std::recursive_mutex* theirs = other.m_borrowed ? nullptr : LockOf(other.mp_resource);
  OptionalLock first(mine);
  OptionalLock second(theirs != mine ? theirs : nullptr);
  SharedResource* old = nullptr;
  if (mp_resource && !m_borrowed) {
    SharedResource* resource = mp_resource;
    if (Unlink()) old = resource;
  }
  mp_resource = other.mp_resource;
  m_borrowed = other.m_borrowed;
  if (mp_resource && !m_borrowed) LinkAfter(const_cast<ResourceHandle&>(other));
  // Deleted last: a resource may release handles of its own (a stitching
  // function's parts) whose lists must not be half-linked meanwhile.
  delete old;
  return *this;
}

ResourceHandle::~ResourceHandle() {
  if (!m_borrowed) Release();
}

void ResourceHandle::Release() {
  if (!mp_resource) return;
  if (m_borrowed) {
    mp_resource = nullptr;
    m_borrowed = false;
    return;
  }
  SharedResource* resource = mp_resource;
  OptionalLock lock(LockOf(resource));
  if (Unlink()) delete resource;
}

void ResourceHandle::Adopt(SharedResource* resource) noexcept {
  mp_resource = resource;
  mp_prev = mp_next = nullptr;
  m_borrowed = false;
}

void ResourceHandle::Borrow(SharedResource* resource) noexcept {
  mp_resource = resource;
  mp_prev = mp_next = nullptr;
  m_borrowed = true;
}

void ResourceHandle::LinkAfter(ResourceHandle& anchor) noexcept {
  mp_resource = anchor.mp_resource;
  m_borrowed = false;
  mp_prev = &anchor;
  mp_next = anchor.mp_next;
  if (mp_next) mp_next->mp_prev = this;
  anchor.mp_next = this;
}

void ResourceHandle::DetachList() noexcept {
  // The list holds no head: walk out from this node in both directions.
  for (ResourceHandle* h = mp_next; h;) {
    ResourceHandle* next = h->mp_next;
    h->mp_prev = h->mp_next = nullptr;
    h->m_borrowed = true;
    h = next;
  }
  for (ResourceHandle* h = mp_prev; h;) {
    ResourceHandle* prev = h->mp_prev;
    h->mp_prev = h->mp_next = nullptr;
    h->m_borrowed = true;
    h = prev;
  }
  mp_prev = mp_next = nullptr;
  mp_resource = nullptr;
}

bool ResourceHandle::Unlink() noexcept {
  const bool last = !mp_prev && !mp_next;
  if (mp_prev) mp_prev->mp_next = mp_next;
  if (mp_next) mp_next->mp_prev = mp_prev;
  mp_prev = mp_next = nullptr;
  mp_resource = nullptr;
  return last;
}

}  // namespace SDF
}  // namespace zel
