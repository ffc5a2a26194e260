// Progress reports of long engine operations through a reporter that an
// embedding installs; the same reporter lets the user cancel. Reports are
// throttled by processor time and repeated texts are dropped; without a
// reporter the text goes to the engine log.
#pragma once

#include <ctime>

#include "Common/BasicTypes.h"

namespace zel {

struct VOKProgress {
  Int32 cancelled;
  char last_text[1024];
  int (*poll)(void* user);                              // non-zero: cancel
  void (*report)(void* user, Int32 value, const char* utf8);
  void (*release)(void* user);
  void* user;
};

// Processor-time ticks between reports, and between cancel questions.
inline constexpr std::clock_t kVokProgressInterval = 333332;

void vokProgress(VOKProgress* progress, Int32 value, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void vokProgressFree(VOKProgress* progress);

// Test seam: the clock the throttle reads (null: the C library's clock);
// also forgets the last report and poll times.
void vokSetProgressClock(std::clock_t (*clock)());

}  // namespace zel
