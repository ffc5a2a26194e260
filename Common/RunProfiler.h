// Timing buckets of a run: a stack of the open buckets and, per bucket,
// how many durations were measured and their minimum, maximum and total,
// in seconds of the monotonic clock.
//
// Two ways of timing share the stack. A bucket opened with Start is timed
// whole: Stop books the time since its Start, whatever was opened and
// closed inside it. A section opened with Enter is timed apart from the
// sections inside it: entering one books the time the running section has
// had so far, and once the inner one is left the outer one's clock runs on
// from there. A bucket started inside a section counts as the section's
// time too.
//
// Every call reads the clock once and allocates nothing; the stack keeps a
// fixed number of entries (deeper ones are counted but not timed) and
// bucket numbers past the table are timed nowhere.
#pragma once

#include <array>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class RunProfiler {
 public:
  static constexpr UInt32 kBuckets = 16;
  static constexpr UInt32 kMaxDepth = 64;

  struct Figures {
    UInt64 count = 0;
    double minimum = 0;  // seconds; 0 while nothing was measured
    double maximum = 0;
    double total = 0;
  };

  // The clock in nanoseconds; none reads the monotonic clock.
  using Clock = Int64 (*)() noexcept;
  explicit RunProfiler(Clock clock = nullptr) noexcept;

  // Opens `bucket`, timed whole until Stop.
  void Start(UInt32 bucket) noexcept;
  // Closes the top entry and books the time since it was opened (for a
  // section: since its clock last ran on). Nothing to close: nothing.
  void Stop() noexcept;
  // Opens `section`; a section running below it books its time so far.
  void Enter(UInt32 section) noexcept;
  // Closes the top entry as Stop does; a section below it runs on.
  void Leave() noexcept;

  const Figures& Bucket(UInt32 bucket) const noexcept;
  // How many entries are open.
  UInt32 Depth() const noexcept { return m_depth; }
  // Forgets every figure and open entry.
  void Reset() noexcept;

  // An entry opened for the life of a scope and closed however the scope
  // is left: Scope times a bucket whole (Start), Section a section apart
  // (Enter). A null profiler times nothing.
  template <void (RunProfiler::*kOpen)(UInt32) noexcept>
  class Guard {
   public:
    Guard(RunProfiler* profiler, UInt32 bucket) noexcept : m_profiler(profiler) {
      if (m_profiler != nullptr) (m_profiler->*kOpen)(bucket);
    }
    ~Guard() {
      if (m_profiler != nullptr) m_profiler->Stop();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    RunProfiler* m_profiler;
  };
  using Scope = Guard<&RunProfiler::Start>;
  using Section = Guard<&RunProfiler::Enter>;

 private:
  struct Entry {
    UInt32 bucket = 0;
    bool section = false;
    Int64 since = 0;
  };
  Int64 Now() const noexcept;
  void Book(UInt32 bucket, Int64 nanoseconds) noexcept;
  void Push(UInt32 bucket, bool section, Int64 now) noexcept;
  void Pop(Int64 now) noexcept;

  Clock m_clock;
  std::array<Figures, kBuckets> m_figures{};
  std::array<Entry, kMaxDepth> m_stack{};
  UInt32 m_depth = 0;
};

}  // namespace Common
}  // namespace zel
