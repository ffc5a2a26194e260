#include "Common/GlobalMutex.h"

#include <boost/thread/recursive_mutex.hpp>
#include <mutex>

namespace zel {
namespace Common {
namespace {

GlobalMutexSlot g_slot{nullptr};
std::once_flag g_slot_once;

// Creating the mutex may throw boost::thread_resource_error from the
// attribute or mutex initialisation; the unique_ptr frees it then.
void CreateIntoSlot() {
  auto mutex = std::make_unique<boost::recursive_mutex>();
  g_slot.store(mutex.release(), std::memory_order_release);
}

}  // namespace

GlobalMutexSlot* GlobalRecursiveMutex() {
  // call_once leaves the flag unset when the callable throws, so a failed
  // creation is retried by the next call.
  std::call_once(g_slot_once, CreateIntoSlot);
  return &g_slot;
}

GlobalLock::GlobalLock() {
  boost::recursive_mutex* mutex = GlobalRecursiveMutex()->load(std::memory_order_acquire);
  if (mutex != nullptr) mutex->lock();
  m_mutex = mutex;
}

void GlobalLock::Release() noexcept {
  if (m_mutex != nullptr) m_mutex->unlock();
  m_mutex = nullptr;
}

std::unique_ptr<GlobalLock> AcquireGlobalLock() { return std::make_unique<GlobalLock>(); }

boost::recursive_mutex* InstallGlobalMutexIfEmpty() {
  GlobalMutexSlot* slot = GlobalRecursiveMutex();
  boost::recursive_mutex* current = slot->load(std::memory_order_acquire);
  if (current != nullptr) return current;
  auto fresh = std::make_unique<boost::recursive_mutex>();
  if (slot->compare_exchange_strong(current, fresh.get(), std::memory_order_acq_rel))
    return fresh.release();
  return current;  // another thread installed one first
}

void DestroyGlobalMutex(const std::function<void()>& teardown) {
  GlobalMutexSlot* slot = GlobalRecursiveMutex();
  boost::recursive_mutex* mutex = slot->load(std::memory_order_acquire);
  if (mutex == nullptr) {
    if (teardown) teardown();
    return;
  }
  std::unique_ptr<boost::recursive_mutex> owned;
  {
    std::unique_lock<boost::recursive_mutex> lock(*mutex);
    struct EmptySlot {
      GlobalMutexSlot* slot;
      boost::recursive_mutex* mutex;
      std::unique_ptr<boost::recursive_mutex>& owned;
      ~EmptySlot() {
        boost::recursive_mutex* expected = mutex;
        if (slot->compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
          owned.reset(mutex);
      }
    } empty_slot{slot, mutex, owned};
    if (teardown) teardown();
  }
  // `owned` destroys the mutex after the lock above is released.
}

}  // namespace Common
}  // namespace zel
