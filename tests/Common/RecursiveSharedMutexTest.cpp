/*
 * Checks a lock that one thread may take repeatedly, shared or exclusive, with a count of each
 * kind per thread. Helpers run a call on a fresh thread, poll for a condition, or hold the
 * exclusive lock until told to let go. The tests cover recursion, reads taken under a write, the
 * refused step from read to write, time-outs, preference for waiting writers, and counts that
 * belong to a single mutex. A final stress run mixes readers and writers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "Common/RecursiveSharedMutex.h"

namespace zel::Common {
namespace {

using namespace std::chrono_literals;

// Compared in full with the thrown message, so a change of wording in the library has to be
// repeated here.
const char kUpgradeText[] =
    "Calling PDFDoc.Lock() is not allowed when owning a read lock obtained by calling "
    "PDFDoc.LockRead(). Possible workarounds are to unlock the read lock before calling this "
    "function using PDFDoc.UnlockRead() or obtain a write lock originally using PDFDoc.Lock().";

// Runs f on a fresh thread and returns its result.
template <class F>
auto OnOtherThread(F f) {
  // A new thread holds no locks, which makes it an independent contender. get() waits for the
  // result and rethrows on the caller's side whatever f threw.
  return std::async(std::launch::async, f).get();
}

// Polls until pred holds; a generous deadline keeps a loaded machine from
// failing the test.
template <class P>
bool Eventually(P pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A writer thread that blocks in lock() until the test lets it go.
class Writer {
 public:
  explicit Writer(RecursiveSharedMutex& m) : m_thread([this, &m] {
    m.lock();
    // Set only once lock() has returned, so false means the thread is still waiting or has not got
    // that far.
    m_locked = true;
    while (!m_release) std::this_thread::sleep_for(1ms);
    m.unlock();
    m_done = true;
  }) {}
  ~Writer() {
    // The flag must be set before the join, or the thread would keep the lock and the join would
    // never return.
    m_release = true;
    m_thread.join();
  }
  bool Locked() const { return m_locked; }
  void Release() { m_release = true; }
  bool Done() const { return m_done; }

 private:
  // The flags must stay declared before m_thread: members are built in this order, and the thread
  // uses the flags as soon as it starts.
  std::atomic<bool> m_locked{false}, m_release{false}, m_done{false};
  std::thread m_thread;
};

// Reads the counts of the calling thread only; holds of other threads do not show.
void ExpectCounts(const RecursiveSharedMutex& m, Int32 reads, Int32 writes) {
  const auto c = m.GetThreadLockCount();
  EXPECT_EQ(reads, c.m_read_count);
  EXPECT_EQ(writes, c.m_write_count);
}

TEST(RecursiveSharedMutex, RecursiveExclusive) {
  RecursiveSharedMutex m;
  m.lock();
  m.lock();  // does not block
  ExpectCounts(m, 0, 2);
  m.unlock();
  // One of the two exclusive holds is left, so other threads are still shut out from reading and
  // writing.
  EXPECT_FALSE(OnOtherThread([&] { return m.timed_lock_shared(0); }));
  EXPECT_FALSE(OnOtherThread([&] { return m.try_lock(); }));
  m.unlock();
  ExpectCounts(m, 0, 0);
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = m.timed_lock_shared(0);
    m.unlock_shared();
    return got;
  }));
}

TEST(RecursiveSharedMutex, ReadsUnderWriteOnlyCountAndSurviveTheUnlock) {
  RecursiveSharedMutex m;
  m.lock();
  m.lock_shared();
  EXPECT_TRUE(m.timed_lock_shared(0));
  ExpectCounts(m, 2, 1);
  m.unlock();  // downgrade: the thread keeps a shared hold
  ExpectCounts(m, 2, 0);

  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = m.timed_lock_shared(0);
    if (got) m.unlock_shared();
    return got;
  }));

  Writer writer(m);
  // Gives the writer time to reach lock(). On a slow machine the check may prove less, but it
  // cannot fail wrongly.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(writer.Locked());
  m.unlock_shared();
  EXPECT_FALSE(writer.Locked());  // one read lock is still held
  m.unlock_shared();
  EXPECT_TRUE(Eventually([&] { return writer.Locked(); }));
  writer.Release();
  EXPECT_TRUE(Eventually([&] { return writer.Done(); }));
}

// A reader that waited for exclusive access would wait for its own read lock and never wake, so
// the attempt throws at once. try_lock reports timed_lock as the function, which is why that name
// appears twice.
TEST(RecursiveSharedMutex, NoUpgradeFromRead) {
  RecursiveSharedMutex m;
  m.lock_shared();
  struct Case {
    const char* function;
    void (*call)(RecursiveSharedMutex&);
  } cases[] = {
      {"lock", [](RecursiveSharedMutex& mm) { mm.lock(); }},
      {"timed_lock", [](RecursiveSharedMutex& mm) { mm.timed_lock(1000); }},
      {"timed_lock", [](RecursiveSharedMutex& mm) { mm.try_lock(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    try {
      c.call(m);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(kUpgradeText, e.GetMessage());
      EXPECT_STREQ("m_lock_count->m_read_count==0", e.GetCondition());
      EXPECT_STREQ(c.function, e.GetFunction());
    }
    // The refused attempt must leave the read count at 1, so that the one unlock_shared below
    // balances it.
    ExpectCounts(m, 1, 0);
  }
  // The read lock is intact: it still shuts writers out.
  EXPECT_FALSE(OnOtherThread([&] { return m.try_lock(); }));
  m.unlock_shared();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = m.try_lock();
    if (got) m.unlock();
    return got;
  }));
}

// Shared and exclusive holds are counted apart, so holding one kind does not permit releasing the
// other.
TEST(RecursiveSharedMutex, UnlockWithoutMatchingLock) {
  struct Case {
    const char* name;
    void (*setup)(RecursiveSharedMutex&);
    void (*call)(RecursiveSharedMutex&);
    const char* condition;
    const char* function;
    const char* message;
  } cases[] = {
      {"unlock, nothing held", [](RecursiveSharedMutex&) {},
       [](RecursiveSharedMutex& m) { m.unlock(); },
       "m_lock_count.get() && m_lock_count->m_write_count", "unlock",
       "This thread does not have an exclusive lock."},
      {"unlock, read held", [](RecursiveSharedMutex& m) { m.lock_shared(); },
       [](RecursiveSharedMutex& m) { m.unlock(); },
       "m_lock_count.get() && m_lock_count->m_write_count", "unlock",
       "This thread does not have an exclusive lock."},
      {"unlock_shared, nothing held", [](RecursiveSharedMutex&) {},
       [](RecursiveSharedMutex& m) { m.unlock_shared(); },
       "m_lock_count.get() && m_lock_count->m_read_count", "unlock_shared",
       "This thread does not have a read lock."},
      {"unlock_shared, write held", [](RecursiveSharedMutex& m) { m.lock(); },
       [](RecursiveSharedMutex& m) { m.unlock_shared(); },
       "m_lock_count.get() && m_lock_count->m_read_count", "unlock_shared",
       "This thread does not have a read lock."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecursiveSharedMutex m;
    c.setup(m);
    // Taken after setup, so the comparison below shows that a refused unlock changes no count.
    const auto before = m.GetThreadLockCount();
    try {
      c.call(m);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(c.message, e.GetMessage());
      EXPECT_STREQ(c.condition, e.GetCondition());
      EXPECT_STREQ(c.function, e.GetFunction());
    }
    ExpectCounts(m, before.m_read_count, before.m_write_count);
  }
}

TEST(RecursiveSharedMutex, UnlockOnOtherThreadThrows) {
  RecursiveSharedMutex m;
  m.lock();
  // Ownership belongs to the thread, not the mutex: the other thread has no exclusive count to
  // give back, and the owner keeps its own.
  EXPECT_THROW(OnOtherThread([&] { m.unlock(); }), Exception);
  ExpectCounts(m, 0, 1);
  m.unlock();
}

TEST(RecursiveSharedMutex, TryLockAgainstReaderLeavesReadersAdmitted) {
  RecursiveSharedMutex m;
  m.lock_shared();
  // The attempt gives up while the reader stays. Its claim as a waiting writer must vanish with
  // it, or writer preference would turn the next reader away.
  EXPECT_FALSE(OnOtherThread([&] { return m.try_lock(); }));
  // No writer is left waiting, so a new reader gets in at once.
  EXPECT_TRUE(OnOtherThread([&] {
    const bool got = m.timed_lock_shared(0);
    if (got) m.unlock_shared();
    return got;
  }));
  m.unlock_shared();
}

TEST(RecursiveSharedMutex, TimedOperations) {
  RecursiveSharedMutex m;
  {
    Writer writer(m);
    ASSERT_TRUE(Eventually([&] { return writer.Locked(); }));
    EXPECT_FALSE(m.timed_lock_shared(0));
    EXPECT_FALSE(m.try_lock());
    // A negative time-out makes a single attempt, like zero.
    EXPECT_FALSE(m.timed_lock(-5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.timed_lock_shared(30));
    EXPECT_FALSE(m.timed_lock(30));
    // Time-outs are in milliseconds. Both refused calls must wait out their full 30, so together
    // they take at least 60.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    ExpectCounts(m, 0, 0);
  }
  // A timed attempt that waits gets the lock once it is freed.
  {
    // Held by pointer so that the test can end the writer at a chosen moment, while the other
    // thread is waiting.
    auto writer = std::make_unique<Writer>(m);
    ASSERT_TRUE(Eventually([&] { return writer->Locked(); }));
    auto waiter = std::async(std::launch::async, [&] {
      const bool got = m.timed_lock_shared(10000);
      if (got) m.unlock_shared();
      return got;
    });
    std::this_thread::sleep_for(10ms);
    // The destructor joins the writer thread, so the lock is free by the time this returns.
    writer.reset();
    EXPECT_TRUE(waiter.get());
  }

  // The exclusive holder's timed_lock returns at once, whatever the time-out.
  m.lock();
  EXPECT_TRUE(m.timed_lock(0));
  EXPECT_TRUE(m.timed_lock(-1));
  EXPECT_TRUE(m.try_lock());
  // The first lock() and the three attempts each add one, so four unlocks are needed.
  ExpectCounts(m, 0, 4);
  for (int i = 0; i < 4; ++i) m.unlock();
  ExpectCounts(m, 0, 0);
}

TEST(RecursiveSharedMutex, WriterPreference) {
  RecursiveSharedMutex m;
  m.lock_shared();  // reader A

  // Each thread takes the next number while it holds the lock, so the numbers show who got in
  // first.
  std::atomic<int> order{0};
  std::atomic<int> writer_turn{0}, reader_turn{0};
  std::thread writer([&] {
    m.lock();
    writer_turn = ++order;
    m.unlock();
  });
  // The writer waits once new readers are refused.
  ASSERT_TRUE(Eventually([&] {
    return !OnOtherThread([&] {
      const bool got = m.timed_lock_shared(0);
      if (got) m.unlock_shared();
      return got;
    });
  }));

  // A repeated read by a thread that already reads is granted even now.
  EXPECT_TRUE(m.timed_lock_shared(0));
  // Drops only the repeated hold; reader A's first one still keeps the writer out.
  m.unlock_shared();

  std::thread reader([&] {  // reader B arrives after the writer
    m.lock_shared();
    reader_turn = ++order;
    m.unlock_shared();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(0, reader_turn.load());
  EXPECT_EQ(0, writer_turn.load());

  // The last read goes. The writer must get turn 1 although reader B was also waiting, and B
  // follows with turn 2.
  m.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(1, writer_turn.load());
  EXPECT_EQ(2, reader_turn.load());
}

TEST(RecursiveSharedMutex, CountsBelongToOneMutex) {
  RecursiveSharedMutex a, b;
  a.lock_shared();
  b.lock();  // a read lock on another mutex is no upgrade
  ExpectCounts(a, 1, 0);
  ExpectCounts(b, 0, 1);
  b.unlock();
  a.unlock_shared();

  // A thread's counts for a destroyed mutex never leak into a new one, even
  // one built at the same address.
  std::atomic<bool> reading{false}, go_on{false};
  // Raw storage lets a second mutex be built at exactly the address of the first, so counts looked
  // up by address alone would be mixed up.
  alignas(RecursiveSharedMutex) unsigned char storage[sizeof(RecursiveSharedMutex)];
  auto* first = new (storage) RecursiveSharedMutex;
  std::thread t([&] {
    first->lock_shared();
    reading = true;
    while (!go_on) std::this_thread::sleep_for(1ms);
    // This thread never released its read on the first mutex. If that count were found again here,
    // lock() would throw as in NoUpgradeFromRead.
    auto* second = reinterpret_cast<RecursiveSharedMutex*>(storage);
    second->lock();  // must not be taken for an upgrade
    second->unlock();
  });
  ASSERT_TRUE(Eventually([&] { return reading.load(); }));
  // The other thread only sleeps and polls go_on at this point, so it does not touch the mutex
  // while it is being replaced.
  first->~RecursiveSharedMutex();
  new (storage) RecursiveSharedMutex;
  go_on = true;
  t.join();
  // Objects built by placement new are not destroyed automatically. The thread has been joined, so
  // nobody uses the mutex any more.
  reinterpret_cast<RecursiveSharedMutex*>(storage)->~RecursiveSharedMutex();
}

TEST(RecursiveSharedMutex, ExclusionUnderContention) {
  RecursiveSharedMutex m;
  std::atomic<int> readers{0}, writers{0};
  std::atomic<bool> broken{false};
  auto body = [&](int seed) {
    for (int i = 0; i < 2000; ++i) {
      // Every fifth round writes. The seed shifts the pattern, so in any given round at most one
      // of the four threads is a writer and the others read.
      if ((i + seed) % 5 == 0) {
        m.lock();
        m.lock();
        m.lock_shared();
        // fetch_add returns the earlier value, so anything but 0 means a second writer is inside.
        // The counter goes down again before the locks are released.
        if (writers.fetch_add(1) != 0 || readers.load() != 0) broken = true;
        writers.fetch_sub(1);
        // The exclusive holds go first, leaving a shared hold for a moment, so the downgrade is
        // exercised under load too.
        m.unlock();
        m.unlock();
        m.unlock_shared();
      } else {
        m.lock_shared();
        // Must be granted even while a writer waits: that writer waits for this thread's first
        // read, so making the second one queue would deadlock both.
        m.lock_shared();
        readers.fetch_add(1);
        if (writers.load() != 0) broken = true;
        readers.fetch_sub(1);
        m.unlock_shared();
        m.unlock_shared();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int s = 0; s < 4; ++s) threads.emplace_back(body, s);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken);
  // Succeeds only if every hold taken by the threads was given back.
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

}  // namespace
}  // namespace zel::Common
