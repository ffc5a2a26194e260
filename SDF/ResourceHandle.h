// The link from a value handle of the PDF layer (font, colour space,
// shading, function...) to the SharedResource behind it. Every owning
// handle of one resource is a link of a doubly linked list; the resource
// is destroyed when the last link leaves the list, so the list itself is
// the reference count. A borrowed handle points at the resource without
// owning it: it is never linked and never deletes. Linking and unlinking
// happen under the resource's document resource mutex.
#pragma once

#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {

class SharedResourceRegistry;

class ResourceHandle {
 public:
  ResourceHandle() noexcept = default;
  // The first owner of a new resource (taken over), or a borrowed view.
  explicit ResourceHandle(SharedResource* resource, bool borrowed = false) noexcept
      : mp_resource(resource), m_borrowed(borrowed) {}
  ResourceHandle(const ResourceHandle& other);
  // Handles are copied and dropped for every graphics-state copy: the
  // cases that change nothing (the same resource, an empty or borrowed
  // handle) are answered here without a call or a lock.
  ResourceHandle& operator=(const ResourceHandle& other) {
    if (other.mp_resource == mp_resource && other.m_borrowed == m_borrowed) return *this;
    return Assign(other);
  }
  ~ResourceHandle() { Release(); }

  // Leaves the resource's list, destroying the resource when this was its
  // last owner; then the handle is empty. Borrowed and empty handles stay.
  void Release() {
    if (m_borrowed || !mp_resource) return;
    ReleaseOwned();
  }

  SharedResource* Get() const noexcept { return mp_resource; }
  bool IsEmpty() const noexcept { return mp_resource == nullptr; }
  bool IsBorrowed() const noexcept { return m_borrowed; }
  // True when no other owning handle shares the resource.
  bool IsLastOwner() const noexcept { return !mp_prev && !mp_next; }

 private:
  friend class SharedResourceRegistry;
  ResourceHandle& Assign(const ResourceHandle& other);
  void ReleaseOwned();
  void LinkAfter(ResourceHandle& h) noexcept;
  // Unlinks; true when no owner is left.
  bool Unlink() noexcept;

  SharedResource* mp_resource = nullptr;
  ResourceHandle* mp_prev = nullptr;
  ResourceHandle* mp_next = nullptr;
  bool m_borrowed = false;
};

}  // namespace SDF
}  // namespace zel
