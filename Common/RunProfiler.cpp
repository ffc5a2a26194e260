/*
 * Times nested stretches of a run and gathers their figures per bucket. Opening calls push an
 * entry with the clock's reading; closing calls pop the newest one and book the time since that
 * reading, so entries close in reverse order. The stack and figures are plain members without a
 * lock.
 */
#include "Common/RunProfiler.h"

#include "Common/Clock.h"

namespace zel {
namespace Common {

namespace {
const RunProfiler::Figures kNoFigures{};
}  // namespace

RunProfiler::RunProfiler(Clock clock) noexcept : m_clock(clock) {}

Int64 RunProfiler::Now() const noexcept {
  return m_clock != nullptr ? m_clock() : GetClockNanoseconds(kMonotonicClock);
}

void RunProfiler::Book(UInt32 bucket, Int64 nanoseconds) noexcept {
  if (bucket >= kBuckets) return;
  // A clock that went back books nothing negative.
  const double seconds = nanoseconds > 0 ? static_cast<double>(nanoseconds) * 1e-9 : 0.0;
  Figures& f = m_figures[bucket];
  // The first duration sets both bounds; otherwise the initial 0 would stay the minimum.
  if (f.count == 0 || seconds < f.minimum) f.minimum = seconds;
  if (f.count == 0 || seconds > f.maximum) f.maximum = seconds;
  f.total += seconds;
  ++f.count;
}

void RunProfiler::Push(UInt32 bucket, bool section, Int64 now) noexcept {
  // The depth grows even when the entry is not stored, so that each Pop still meets its own Push.
  if (m_depth < kMaxDepth) m_stack[m_depth] = Entry{bucket, section, now};
  ++m_depth;
}

void RunProfiler::Pop(Int64 now) noexcept {
  if (m_depth == 0) return;
  --m_depth;
  if (m_depth >= kMaxDepth) return;  // an entry past the stack, not timed
  const Entry& top = m_stack[m_depth];
  Book(top.bucket, now - top.since);
  // The section below runs on from here.
  if (m_depth > 0 && m_stack[m_depth - 1].section) m_stack[m_depth - 1].since = now;
}

void RunProfiler::Start(UInt32 bucket) noexcept { Push(bucket, false, Now()); }

void RunProfiler::Stop() noexcept {
  if (m_depth == 0) return;
  Pop(Now());
}

// With A entered at 0, B at 100, B left at 250 and A at 300, A books 100 and 50 and B books 150,
// so A counts two durations.
void RunProfiler::Enter(UInt32 section) noexcept {
  const Int64 now = Now();
  if (m_depth > 0 && m_depth <= kMaxDepth) {
    Entry& running = m_stack[m_depth - 1];
    if (running.section) {
      Book(running.bucket, now - running.since);
      running.since = now;
    }
  }
  Push(section, true, now);
}

void RunProfiler::Leave() noexcept { Stop(); }

const RunProfiler::Figures& RunProfiler::Bucket(UInt32 bucket) const noexcept {
  return bucket < kBuckets ? m_figures[bucket] : kNoFigures;
}

void RunProfiler::Reset() noexcept {
  m_figures.fill(Figures{});
  m_depth = 0;
}

}  // namespace Common
}  // namespace zel
