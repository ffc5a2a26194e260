// Sleeping and the high-resolution clocks read by timing statistics.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// Clock kinds of GetClockNanoseconds; any other kind reads the monotonic clock.
inline constexpr Int32 kMonotonicClock = 0;
inline constexpr Int32 kProcessCpuClock = 1;

// Sleeps for at least ms milliseconds of the monotonic clock; returns at
// once for 0 or less.
void SleepMilliseconds(Int32 ms);

// Reads a clock as nanoseconds: the process CPU time for kProcessCpuClock,
// the monotonic clock otherwise. Only differences of two readings of one
// kind mean anything.
Int64 GetClockNanoseconds(Int32 kind) noexcept;

// Length of one clock unit in seconds (1e-9).
double GetClockResolution() noexcept;

}  // namespace Common
}  // namespace zel
