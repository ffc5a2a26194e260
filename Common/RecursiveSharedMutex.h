// The document lock: a reader/writer lock that is recursive per thread.
//
// Each thread keeps its own read and write counts for each mutex, so
// - both kinds of lock may be taken again by the thread that holds them;
// - the holder of the exclusive lock may also take read locks, which only count;
// - a thread that holds only read locks may not take the exclusive lock (no
//   upgrade): that throws, since two such threads would wait on each other.
// Writers are preferred: while a writer waits, no new thread gets a read lock.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class RecursiveSharedMutex {
 public:
  // One thread's hold on one mutex.
  struct LockCount {
    Int32 m_read_count = 0;
    Int32 m_write_count = 0;
  };

  RecursiveSharedMutex();
  // Drops the calling thread's counts; other threads' counts go when those
  // threads end.
  ~RecursiveSharedMutex();
  RecursiveSharedMutex(const RecursiveSharedMutex&) = delete;
  RecursiveSharedMutex& operator=(const RecursiveSharedMutex&) = delete;

  // Exclusive, blocking, recursive. Throws when the thread holds read locks only.
  void lock();
  // Shared, blocking, recursive; only counts while the thread holds the
  // exclusive lock or another read lock.
  void lock_shared();
  // Give back one exclusive or one read lock; throw when the thread holds none.
  void unlock();
  void unlock_shared();

  // As lock and lock_shared, giving up after timeout_ms milliseconds; true when
  // the lock is held. A time-out of 0 or less makes one attempt.
  bool timed_lock(Int32 timeout_ms);
  bool try_lock();
  bool timed_lock_shared(Int32 timeout_ms);

  // The calling thread's counts for this mutex (both 0 when it holds nothing).
  LockCount GetThreadLockCount() const;

 private:
  class SharedMutex;

  std::unique_ptr<SharedMutex> m_shared;
  // Key of this mutex in each thread's counts; never reused, so a new mutex
  // starts at zero for every thread even at the address of a destroyed one.
  const UInt64 m_id;
};

}  // namespace Common
}  // namespace zel
