// The link from a value handle to its shared implementation. Every owning
// handle of one resource is a node of one doubly linked list without a
// stored head; the resource dies when the last node leaves the list. The
// list is changed only under the resource's lock: the resource mutex of its
// document, or no lock for a resource without a document. A borrowed handle
// points at a resource it does not own: it is never linked and never deletes.
#pragma once

#include <mutex>

namespace zel {
namespace SDF {

class SharedResource;

class ResourceHandle {
 public:
  ResourceHandle() noexcept = default;
  // Shares `other`'s resource; an owning copy is linked right after `other`.
  ResourceHandle(const ResourceHandle& other);
  ResourceHandle& operator=(const ResourceHandle& other);
  ~ResourceHandle();

  SharedResource* Get() const noexcept { return mp_resource; }
  bool IsEmpty() const noexcept { return mp_resource == nullptr; }
  bool IsBorrowed() const noexcept { return m_borrowed; }
  // True when this owning handle has neighbours in its resource's list.
  bool IsLinked() const noexcept { return mp_prev || mp_next; }

  // Leaves the resource: unlinks an owning handle, deleting the resource when
  // it was the last owner, and empties the handle. A borrowed handle only
  // forgets its pointer.
  void Release();

  // Makes this empty handle the sole owner of `resource`, without a lock
  // (nothing else can reach a resource that has no owner yet).
  void Adopt(SharedResource* resource) noexcept;
  // Makes this empty handle borrow `resource`.
  void Borrow(SharedResource* resource) noexcept;
  // Links this empty handle right after the owning handle `anchor`; the
  // caller holds the resource's lock.
  void LinkAfter(ResourceHandle& anchor) noexcept;
  // Takes this owning handle out of its list without deleting anything and
  // empties it; true when it was the last owner. The caller holds the lock.
  bool Unlink() noexcept;

  // Turns every other handle of this handle's list into a borrowed one and
  // unlinks and empties this one: used when the owner of the resource goes away first.
  void DetachList() noexcept;

  // The mutex that guards the list of `resource`, or null.
  static std::recursive_mutex* LockOf(const SharedResource* resource);

 private:
  SharedResource* mp_resource = nullptr;
  ResourceHandle* mp_prev = nullptr;
  ResourceHandle* mp_next = nullptr;
  bool m_borrowed = false;
};

using SharedResourceRef = ResourceHandle;

}  // namespace SDF
}  // namespace zel
