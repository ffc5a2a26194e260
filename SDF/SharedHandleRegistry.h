// A registry that lets value handles made for the same object of one
// document share one implementation: each entry keeps the implementation
// and the list of handles attached to it, and the implementation dies with
// the last handle, taking its entry's hold with it so that no later attach
// is handed a freed implementation. Beside it: the document's font-cache
// dictionary and its document lock guard.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "Common/BasicTypes.h"
#include "Common/RecursiveSharedMutex.h"
#include "SDF/Obj.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {

class SharedHandleRegistry;

// One value handle's link to a shared implementation.
class SharedHandle {
 public:
  SharedHandle() noexcept = default;
  // A detached handle is never linked into a list and never deletes.
  explicit SharedHandle(bool detached) noexcept : m_detached(detached) {}
  SharedHandle(const SharedHandle&) = delete;
  SharedHandle& operator=(const SharedHandle&) = delete;
  ~SharedHandle() { Release(); }

  // Leaves the entry's list; the last handle deletes the implementation.
  void Release() noexcept;

  SharedResource* Get() const noexcept { return mp_impl; }
  bool IsDetached() const noexcept { return m_detached; }

 private:
  friend class SharedHandleRegistry;
  SharedResource* mp_impl = nullptr;
  SharedHandleRegistry* mp_registry = nullptr;
  const Obj* mp_key = nullptr;
  SharedHandle* mp_prev = nullptr;
  SharedHandle* mp_next = nullptr;
  bool m_detached = false;
};

class SharedHandleRegistry {
 public:
  SharedHandleRegistry();
  ~SharedHandleRegistry();
  SharedHandleRegistry(const SharedHandleRegistry&) = delete;
  SharedHandleRegistry& operator=(const SharedHandleRegistry&) = delete;

  // Gives `handle` the implementation registered for `obj` (an indirect
  // reference counts as its object), linking it to the entry; the handle
  // stays empty when there is none, and for a null object or one of no
  // document.
  void Attach(SharedHandle& handle, Obj* obj);
  // Registers a new implementation (taken over) for `obj` with `handle` as
  // its first handle; an entry that still has an implementation keeps it
  // and `impl` is deleted, the handle then attached to the existing one.
  void Register(SharedHandle& handle, Obj* obj, std::unique_ptr<SharedResource> impl);
  // The place of the entry's implementation (null when there is no
  // entry); marks it used. The caller holds the registry mutex.
  SharedResource** FindEntry(Obj* obj);
  std::mutex& GetMutex() noexcept { return m_mutex; }
  std::size_t Size() const;

  // The font cache: the private dictionary's Font dictionary (made when
  // missing) by key.
  Obj* GetCachedFont(const char* key);
  void PutCachedFont(const char* key, Obj* font);

  // Takes the document lock exclusively for a scope.
  class LockGuard {
   public:
    explicit LockGuard(SharedHandleRegistry* registry);
    ~LockGuard();
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    SharedHandleRegistry* mp_registry;
    bool m_locked = false;
  };
  UInt32 GetLockCount() const noexcept { return m_lock_count; }

 private:
  friend class SharedHandle;
  struct Entry {
    SharedResource* impl = nullptr;
    bool used = false;
    SharedHandle* head = nullptr;
  };
  static const Obj* KeyOf(Obj* obj);
  void Link(const Obj* key, Entry& entry, SharedHandle& handle);
  void ReleaseHandle(SharedHandle& handle) noexcept;

  mutable std::mutex m_mutex;
  std::map<const Obj*, Entry> m_entries;
  std::unique_ptr<Common::RecursiveSharedMutex> mp_doc_lock;
  UInt32 m_lock_count = 0;
  ObjPtr mp_private;
};

}  // namespace SDF
}  // namespace zel
