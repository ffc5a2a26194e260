// The process-wide recursive mutex that serialises the library's global
// state: initialisation and termination, the global resource document, the
// colour engine, the configuration, font substitution and temporary-file
// set-up.
//
// Callers read the slot once; when it holds a mutex they lock it for the
// extent of the guarded work, when it is empty (before first use, after
// termination) the work runs unlocked. GlobalLock does exactly that.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace boost {
class recursive_mutex;
}  // namespace boost

namespace zel {
namespace Common {

using GlobalMutexSlot = std::atomic<boost::recursive_mutex*>;

// The address of the slot. The first call in the process creates the
// mutex; when creation fails (boost::thread_resource_error) the next call
// tries again. Later calls return the same address.
GlobalMutexSlot* GlobalRecursiveMutex();

// Scoped lock over the global mutex; holds nothing when the slot is empty.
class GlobalLock {
 public:
  // Reads the slot (through GlobalRecursiveMutex) and locks what it holds.
  GlobalLock();
  ~GlobalLock() { Release(); }
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;

  // Unlocks the mutex when there is one and forgets it; idempotent.
  void Release() noexcept;
  boost::recursive_mutex* GetMutex() const noexcept { return m_mutex; }

 private:
  boost::recursive_mutex* m_mutex = nullptr;
};

// A new scoped lock object owned by the caller.
std::unique_ptr<GlobalLock> AcquireGlobalLock();

// For the library's initialisation: stores a new recursive mutex when the
// slot is empty; returns the slot's mutex.
boost::recursive_mutex* InstallGlobalMutexIfEmpty();

// For the library's termination: locks the mutex, runs `teardown`, then
// unlocks, destroys the mutex and empties the slot. With an empty slot the
// teardown runs unlocked. The slot is emptied also when teardown throws.
void DestroyGlobalMutex(const std::function<void()>& teardown);

}  // namespace Common
}  // namespace zel
