// Per-category counts and times of repeated work (image pipeline stages,
// image filters, flow layout sections), and the thread count of the image
// pipeline. A record is used by one thread at a time.
#pragma once

#include <array>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Clock.h"

namespace zel {
namespace Common {

struct TimingCategory {
  Int32 count = 0;
  double shortest = 0;  // seconds
  double longest = 0;
  double total = 0;
};

template <UInt32 N>
class TimingStats {
 public:
  // `clock_kind` as for GetClockNanoseconds (kProcessCpuClock or monotonic).
  explicit TimingStats(Int32 clock_kind = kMonotonicClock)
      : m_seconds_per_unit(GetClockResolution()), m_clock_kind(clock_kind) {
    m_start = m_last = GetClockNanoseconds(m_clock_kind);
  }

  static constexpr UInt32 kCategories = N;

  // Enters one sample of `seconds`; indexes past the last category are ignored.
  void AddSample(UInt32 category, double seconds) noexcept {
    if (category >= N) return;
    TimingCategory& c = m_categories[category];
    if (c.count == 0) {
      c.count = 1;
      c.shortest = c.longest = c.total = seconds;
      return;
    }
    ++c.count;
    if (seconds < c.shortest) c.shortest = seconds;
    if (seconds > c.longest) c.longest = seconds;
    c.total += seconds;
  }

  // The time from the start time to now, as one sample; the start stays.
  void Lap(UInt32 category) noexcept { AddSample(category, Measure()); }

  // Nested sections: time goes to the innermost open one, so an outer
  // section gets one sample for every stretch around its inner ones.
  void BeginSection(UInt32 category) {
    if (!m_open.empty()) AddSample(m_open.back(), Measure());
    m_open.push_back(category);
    Restart();
  }
  void EndSection() noexcept {
    if (m_open.empty()) return;
    AddSample(m_open.back(), Measure());
    m_open.pop_back();
    if (!m_open.empty()) Restart();
  }
  UInt32 OpenSections() const noexcept { return static_cast<UInt32>(m_open.size()); }

  const TimingCategory& Get(UInt32 category) const { return m_categories.at(category); }

  // Ends the section it began, also when an exception passes.
  class Section {
   public:
    Section(TimingStats& stats, UInt32 category) : m_stats(stats) { m_stats.BeginSection(category); }
    ~Section() { m_stats.EndSection(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

   private:
    TimingStats& m_stats;
  };

 private:
  // Seconds since the start time; a reading equal to the start is taken
  // once more. The (first) reading becomes the last time.
  double Measure() noexcept {
    const Int64 now = GetClockNanoseconds(m_clock_kind);
    m_last = now;
    Int64 used = now;
    if (used == m_start) used = GetClockNanoseconds(m_clock_kind);
    return static_cast<double>(used - m_start) * m_seconds_per_unit;
  }
  void Restart() noexcept { m_start = m_last = GetClockNanoseconds(m_clock_kind); }

  std::array<TimingCategory, N> m_categories{};
  Int64 m_start = 0;
  Int64 m_last = 0;
  double m_seconds_per_unit;
  Int32 m_clock_kind;
  std::vector<UInt32> m_open;
};

// Threads for the image pipeline: 2 on a multi-core Intel or AMD processor,
// else 1; a non-zero request lowers it (never raises it).
UInt32 PipelineThreadCount(UInt32 requested) noexcept;

// The rule behind PipelineThreadCount, from the 12 vendor bytes of leaf 0
// and the core-count registers (EAX of leaf 4, ECX of leaf 0x80000008).
UInt32 PipelineThreadCountFor(const char vendor[12], UInt32 leaf4_eax, UInt32 ext8_ecx, UInt32 requested) noexcept;

}  // namespace Common
}  // namespace zel
