/*
 * Keeps the list of owning handles behind ResourceHandle correct on copy, assignment and release.
 * Each change to the list runs under the mutex of the resource's document, and the handle that
 * finds itself without neighbours deletes the resource. A resource without a document is handled
 * without a lock.
 */
#include "SDF/ResourceHandle.h"

#include <mutex>

#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {
// The lock of a resource: its document's resource mutex; none without one.
std::recursive_mutex* LockOf(const SharedResource* resource) {
  if (!resource) return nullptr;
  SDFDoc* doc = resource->GetDoc();
  return doc ? &doc->GetImpl().GetResourceMutex() : nullptr;
}

std::unique_lock<std::recursive_mutex> Lock(std::recursive_mutex* m) {
  return m ? std::unique_lock<std::recursive_mutex>(*m) : std::unique_lock<std::recursive_mutex>();
}
}  // namespace

// Inserts directly behind h, so no list head is needed: copying a in the list a, b gives a, c, b.
void ResourceHandle::LinkAfter(ResourceHandle& h) noexcept {
  mp_prev = &h;
  mp_next = h.mp_next;
  if (h.mp_next) h.mp_next->mp_prev = this;
  h.mp_next = this;
}

bool ResourceHandle::Unlink() noexcept {
  // Must be read before the pointers are cleared below.
  const bool last = !mp_prev && !mp_next;
  if (mp_prev) mp_prev->mp_next = mp_next;
  if (mp_next) mp_next->mp_prev = mp_prev;
  mp_prev = nullptr;
  mp_next = nullptr;
  return last;
}

ResourceHandle::ResourceHandle(const ResourceHandle& other)
    : mp_resource(other.mp_resource), m_borrowed(other.m_borrowed) {
  if (!m_borrowed && mp_resource) {
    auto lock = Lock(LockOf(mp_resource));
    LinkAfter(const_cast<ResourceHandle&>(other));
  }
}

// The handle is not already an owner (or a borrower) of the resource
// (operator= answers that case, which needs no lock).
ResourceHandle& ResourceHandle::Assign(const ResourceHandle& other) {
  // Neither side is in a list here, so no lock is needed.
  if (other.m_borrowed && (m_borrowed || !mp_resource)) {
    mp_resource = other.mp_resource;
    m_borrowed = true;
    return *this;
  }
  std::recursive_mutex* mine = m_borrowed ? nullptr : LockOf(mp_resource);
  std::recursive_mutex* theirs = LockOf(other.mp_resource);
  auto first = Lock(mine);
  auto second = Lock(theirs != mine ? theirs : nullptr);
  SharedResource* dead = nullptr;
  if (!m_borrowed && mp_resource && Unlink() && mp_resource != other.mp_resource) dead = mp_resource;
  mp_resource = other.mp_resource;
  m_borrowed = other.m_borrowed;
  if (!m_borrowed && mp_resource) LinkAfter(const_cast<ResourceHandle&>(other));
  delete dead;
  return *this;
}

void ResourceHandle::ReleaseOwned() {
  SharedResource* resource = mp_resource;
  // The mutex belongs to the document, so it can still be unlocked after the resource is deleted.
  auto lock = Lock(LockOf(resource));
  const bool last = Unlink();
  mp_resource = nullptr;
  if (last) delete resource;
}

}  // namespace SDF
}  // namespace zel
