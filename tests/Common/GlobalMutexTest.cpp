/*
 * Exercises a recursive mutex that the whole process shares through one slot: its creation by
 * competing threads, locking within and across threads, and the teardown that empties the slot.
 * The slot's address stays the same throughout, and only the pointer in it changes. Because this
 * state outlives a test, the last one installs a mutex again before it returns.
 */
#include <gtest/gtest.h>

#include <boost/thread/recursive_mutex.hpp>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Common/GlobalMutex.h"

namespace zel {
namespace Common {
namespace {

TEST(GlobalMutex, ThreadsShareOneSlotAndOneMutex) {
  std::vector<GlobalMutexSlot*> slots(8);
  std::vector<boost::recursive_mutex*> mutexes(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < slots.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own element of vectors sized beforehand, so no lock is needed,
      // and the join makes the results visible to the checks.
      slots[i] = GlobalRecursiveMutex();
      mutexes[i] = slots[i]->load();
    });
  for (auto& t : threads) t.join();
  // Without this, eight null pointers would pass as one shared mutex.
  ASSERT_NE(nullptr, mutexes[0]);
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[0], slots[i]);
    EXPECT_EQ(mutexes[0], mutexes[i]);
  }
}

TEST(GlobalMutex, RecursiveOnOneThreadExclusiveAcrossThreads) {
  GlobalLock outer;
  ASSERT_NE(nullptr, outer.GetMutex());
  {
    auto inner = AcquireGlobalLock();  // does not block
    EXPECT_EQ(outer.GetMutex(), inner->GetMutex());
  }
  std::atomic<bool> other_got_it{false};
  // The attempt has to come from another thread, because a recursive mutex lets its owner in
  // again. It uses try_lock, since a blocking lock would never return while this thread waits in
  // join. The inner lock is already gone here, so outer alone keeps the mutex.
  std::thread other([&] {
    boost::recursive_mutex* m = GlobalRecursiveMutex()->load();
    other_got_it = m->try_lock();
    if (other_got_it) m->unlock();
  });
  other.join();
  EXPECT_FALSE(other_got_it);
  outer.Release();
  // Unlocking twice would release a mutex this thread no longer owns, so the lock forgets its
  // mutex at the first release.
  outer.Release();  // a second release does nothing
  EXPECT_EQ(nullptr, outer.GetMutex());
  std::thread again([&] {
    boost::recursive_mutex* m = GlobalRecursiveMutex()->load();
    other_got_it = m->try_lock();
    if (other_got_it) m->unlock();
  });
  again.join();
  EXPECT_TRUE(other_got_it);
}

TEST(GlobalMutex, TerminationEmptiesSlotAndInitialisationRefills) {
  GlobalMutexSlot* slot = GlobalRecursiveMutex();
  ASSERT_NE(nullptr, slot->load());

  bool held_during_teardown = false;
  DestroyGlobalMutex([&] {
    // The teardown runs under the mutex: another thread cannot take it.
    boost::recursive_mutex* m = slot->load();
    std::thread probe([&] {
      held_during_teardown = m != nullptr && !m->try_lock();
    });
    probe.join();
  });
  EXPECT_TRUE(held_during_teardown);
  EXPECT_EQ(nullptr, slot->load());
  EXPECT_EQ(slot, GlobalRecursiveMutex());  // no new mutex on later calls

  {
    auto lock = AcquireGlobalLock();
    // With an empty slot a lock can still be created, but it holds nothing.
    EXPECT_EQ(nullptr, lock->GetMutex());
  }
  bool ran = false;
  DestroyGlobalMutex([&] { ran = true; });  // empty slot: runs unlocked
  EXPECT_TRUE(ran);

  boost::recursive_mutex* fresh = InstallGlobalMutexIfEmpty();
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(fresh, slot->load());
  // A filled slot is left as it is, so the second call returns the mutex that is already there.
  EXPECT_EQ(fresh, InstallGlobalMutexIfEmpty());

  // A throwing teardown still empties the slot and releases the lock.
  EXPECT_THROW(DestroyGlobalMutex([] { throw std::runtime_error("teardown"); }),
               std::runtime_error);
  EXPECT_EQ(nullptr, slot->load());
  // Fills the slot again for tests that run later in the same process.
  ASSERT_NE(nullptr, InstallGlobalMutexIfEmpty());
}

}  // namespace
}  // namespace Common
}  // namespace zel
