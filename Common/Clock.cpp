#include "Common/Clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace zel {
namespace Common {

void SleepMilliseconds(Int32 ms) {
  if (ms <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Int64 GetClockNanoseconds(Int32 kind) noexcept {
  timespec ts{};
  if (clock_gettime(kind == kProcessCpuClock ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts) !=
      0)
    return 0;
  return static_cast<Int64>(ts.tv_sec) * 1000000000 + static_cast<Int64>(ts.tv_nsec);
}

double GetClockResolution() noexcept { return 1e-9; }

}  // namespace Common
}  // namespace zel
