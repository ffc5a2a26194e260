// Intrusive reference counting.
//
// A RefCountedObject carries its own atomic count; owners hold it through a
// RefCountedPtr. The last Release replaces the count by kDeadRefCount before
// the object is destroyed, so a late AddRef on a dying object fails (returns
// null) instead of bringing it back.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Common/BasicTypes.h"

namespace zel {

// Count of an object that is being or has been destroyed (0xFFED2979).
inline constexpr Int32 kDeadRefCount = -1234567;

class RefCountedObject {
 public:
  RefCountedObject() noexcept : m_count(0) {}
  // A copy is a new object: it starts unowned, whatever the source's count.
  RefCountedObject(const RefCountedObject&) noexcept : m_count(0) {}
  RefCountedObject& operator=(const RefCountedObject&) noexcept { return *this; }
  virtual ~RefCountedObject();

  // Name of the concrete class, for callers that check the kind behind an
  // interface.
  virtual const char* RefCountedClassName() const noexcept = 0;

  // The current count (for diagnostics: it may change at once).
  Int32 GetRefCount() const noexcept { return m_count.load(); }

 private:
  friend RefCountedObject* AddRef(RefCountedObject* obj) noexcept;
  friend RefCountedObject* Release(RefCountedObject* obj) noexcept;

  std::atomic<Int32> m_count;
};

// Takes a reference: returns obj, or null when obj is null or already dead.
RefCountedObject* AddRef(RefCountedObject* obj) noexcept;

// Gives back one reference. Destroys the object when this was the last one
// and returns null then; otherwise returns obj.
RefCountedObject* Release(RefCountedObject* obj) noexcept;

// Owning handle: one reference on the target (or nothing).
template <class T>
class RefCountedPtr {
 public:
  RefCountedPtr() noexcept = default;
  RefCountedPtr(std::nullptr_t) noexcept {}
  // Takes a new reference on p (null when p is dead).
  explicit RefCountedPtr(T* p) noexcept : m_ptr(TakeRef(p)) {}
  RefCountedPtr(const RefCountedPtr& other) noexcept : m_ptr(TakeRef(other.m_ptr)) {}
  RefCountedPtr(RefCountedPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefCountedPtr(const RefCountedPtr<U>& other) noexcept : m_ptr(TakeRef(other.Get())) {}
  ~RefCountedPtr() { Reset(); }

  // The new reference is taken before the old one is given back, so that
  // assigning a handle to itself keeps the object alive.
  RefCountedPtr& operator=(const RefCountedPtr& other) noexcept {
    T* fresh = TakeRef(other.m_ptr);
    T* old = std::exchange(m_ptr, fresh);
    if (old) Release(old);
    return *this;
  }
  RefCountedPtr& operator=(RefCountedPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
      if (old) Release(old);
    }
    return *this;
  }
  RefCountedPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Wraps a reference the caller already holds, without taking another.
  static RefCountedPtr Adopt(T* p) noexcept {
    RefCountedPtr out;
    out.m_ptr = p;
    return out;
  }
  // Hands the held reference to the caller; the handle becomes empty.
  T* Detach() noexcept { return std::exchange(m_ptr, nullptr); }

  void Reset() noexcept {
    T* old = std::exchange(m_ptr, nullptr);
    if (old) Release(old);
  }

  T* Get() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  T& operator*() const noexcept { return *m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }

  friend bool operator==(const RefCountedPtr& a, const RefCountedPtr& b) noexcept {
    return a.m_ptr == b.m_ptr;
  }
  friend bool operator==(const RefCountedPtr& a, std::nullptr_t) noexcept {
    return a.m_ptr == nullptr;
  }

 private:
  static T* TakeRef(T* p) noexcept { return p ? static_cast<T*>(AddRef(p)) : nullptr; }

  T* m_ptr = nullptr;
};

}  // namespace zel
