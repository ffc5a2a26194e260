#include "Common/RecursiveSharedMutex.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Common/Exception.h"

namespace zel {
namespace Common {

namespace {

using Clock = std::chrono::steady_clock;

const char kUpgradeMessage[] =
    "Calling PDFDoc.Lock() is not allowed when owning a read lock obtained by calling "
    "PDFDoc.LockRead(). Possible workarounds are to unlock the read lock before calling this "
    "function using PDFDoc.UnlockRead() or obtain a write lock originally using PDFDoc.Lock().";

std::atomic<UInt64> g_next_id{1};

// This thread's counts, one slot per mutex it currently holds. A slot goes
// away when both counts return to 0, so a long-lived thread that locks many
// documents in turn keeps only a few slots; the vector itself is freed when
// the thread ends.
struct Slot {
  UInt64 id;
  RecursiveSharedMutex::LockCount counts;
};
thread_local std::vector<Slot> t_slots;

RecursiveSharedMutex::LockCount* FindCounts(UInt64 id) noexcept {
  for (Slot& s : t_slots)
    if (s.id == id) return &s.counts;
  return nullptr;
}

RecursiveSharedMutex::LockCount& CountsFor(UInt64 id) {
  if (auto* c = FindCounts(id)) return *c;
  t_slots.push_back(Slot{id, {}});
  return t_slots.back().counts;
}

void DropSlot(UInt64 id, bool only_if_idle) noexcept {
  for (std::size_t i = 0; i < t_slots.size(); ++i) {
    Slot& s = t_slots[i];
    if (s.id != id) continue;
    if (only_if_idle && (s.counts.m_read_count != 0 || s.counts.m_write_count != 0)) return;
    s = t_slots.back();
    t_slots.pop_back();
    return;
  }
}

[[noreturn]] void ThrowUpgrade(Int32 line, const char* function) {
  throw Exception("m_lock_count->m_read_count==0", line, __FILE__, function, "%s",
                  kUpgradeMessage);
}

}  // namespace

// Writer-preferring reader/writer lock without recursion. A waiting writer
// is counted, and while any writer waits no new shared hold is granted.
class RecursiveSharedMutex::SharedMutex {
 public:
  void lock() { try_lock_until(Clock::time_point::max()); }

  bool try_lock_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lk(m_state);
    if (CanLockExclusive()) {
      m_exclusive = true;
      return true;
    }
    ++m_writers_waiting;
    const bool got = deadline == Clock::time_point::max()
                         ? (m_exclusive_cv.wait(lk, [this] { return CanLockExclusive(); }), true)
                         : m_exclusive_cv.wait_until(lk, deadline,
                                                     [this] { return CanLockExclusive(); });
    --m_writers_waiting;
    if (got) {
      m_exclusive = true;
      return true;
    }
    // Readers held back for this writer may go in now.
    if (m_writers_waiting == 0) m_shared_cv.notify_all();
    return false;
  }

  void lock_shared() { try_lock_shared_until(Clock::time_point::max()); }

  bool try_lock_shared_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lk(m_state);
    auto can = [this] { return !m_exclusive && m_writers_waiting == 0; };
    if (deadline == Clock::time_point::max())
      m_shared_cv.wait(lk, can);
    else if (!m_shared_cv.wait_until(lk, deadline, can))
      return false;
    ++m_shared_count;
    return true;
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> lk(m_state);
      m_exclusive = false;
    }
    WakeAll();
  }

  void unlock_shared() {
    bool last;
    {
      std::lock_guard<std::mutex> lk(m_state);
      last = --m_shared_count == 0;
    }
    if (last) WakeAll();
  }

  // Turns the exclusive hold into a shared one with no gap for a writer.
  void unlock_and_lock_shared() {
    {
      std::lock_guard<std::mutex> lk(m_state);
      m_exclusive = false;
      ++m_shared_count;
    }
    WakeAll();
  }

 private:
  bool CanLockExclusive() const { return !m_exclusive && m_shared_count == 0; }

  // Every waiter re-checks its own condition; waking all writers (not one)
  // means a writer that times out at the same moment cannot swallow the only
  // wake-up.
  void WakeAll() {
    m_exclusive_cv.notify_all();
    m_shared_cv.notify_all();
  }

  std::mutex m_state;
  std::condition_variable m_shared_cv;
  std::condition_variable m_exclusive_cv;
  UInt32 m_shared_count = 0;
  UInt32 m_writers_waiting = 0;
  bool m_exclusive = false;
};

RecursiveSharedMutex::RecursiveSharedMutex()
    : m_shared(std::make_unique<SharedMutex>()), m_id(g_next_id.fetch_add(1)) {}

RecursiveSharedMutex::~RecursiveSharedMutex() { DropSlot(m_id, false); }

void RecursiveSharedMutex::lock() {
  LockCount& c = CountsFor(m_id);
  if (c.m_write_count > 0) {
    ++c.m_write_count;
    return;
  }
  if (c.m_read_count != 0) ThrowUpgrade(__LINE__, "lock");
  m_shared->lock();
  c.m_write_count = 1;
}

void RecursiveSharedMutex::lock_shared() {
  LockCount& c = CountsFor(m_id);
  if (c.m_read_count == 0 && c.m_write_count == 0) m_shared->lock_shared();
  ++c.m_read_count;
}

void RecursiveSharedMutex::unlock() {
  LockCount* c = FindCounts(m_id);
  if (!c || c->m_write_count == 0)
    throw Exception("m_lock_count.get() && m_lock_count->m_write_count", __LINE__, __FILE__,
                    "unlock", "%s", "This thread does not have an exclusive lock.");
  if (--c->m_write_count > 0) return;
  if (c->m_read_count < 1) {
    m_shared->unlock();
    DropSlot(m_id, true);
  } else {
    // Read locks taken under the exclusive lock stay valid.
    m_shared->unlock_and_lock_shared();
  }
}

void RecursiveSharedMutex::unlock_shared() {
  LockCount* c = FindCounts(m_id);
  if (!c || c->m_read_count == 0)
    throw Exception("m_lock_count.get() && m_lock_count->m_read_count", __LINE__, __FILE__,
                    "unlock_shared", "%s", "This thread does not have a read lock.");
  --c->m_read_count;
  if (c->m_read_count == 0 && c->m_write_count == 0) {
    m_shared->unlock_shared();
    DropSlot(m_id, true);
  }
}

bool RecursiveSharedMutex::timed_lock(Int32 timeout_ms) {
  LockCount& c = CountsFor(m_id);
  if (c.m_write_count > 0) {
    ++c.m_write_count;
    return true;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (c.m_read_count != 0) ThrowUpgrade(__LINE__, "timed_lock");
  if (!m_shared->try_lock_until(deadline)) {
    DropSlot(m_id, true);
    return false;
  }
  c.m_write_count = 1;
  return true;
}

bool RecursiveSharedMutex::try_lock() { return timed_lock(0); }

bool RecursiveSharedMutex::timed_lock_shared(Int32 timeout_ms) {
  LockCount& c = CountsFor(m_id);
  if (c.m_read_count == 0 && c.m_write_count == 0) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!m_shared->try_lock_shared_until(deadline)) {
      DropSlot(m_id, true);
      return false;
    }
  }
  ++c.m_read_count;
  return true;
}

RecursiveSharedMutex::LockCount RecursiveSharedMutex::GetThreadLockCount() const {
  const LockCount* c = FindCounts(m_id);
  return c ? *c : LockCount{};
}

}  // namespace Common
}  // namespace zel
