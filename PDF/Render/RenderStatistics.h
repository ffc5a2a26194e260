// What a rasterizer keeps about its renders, shared by pointer with its
// page render contexts (child contexts included): the text of the last
// failure a context reported, a count that starts at 1 and grows by one
// for every page begun, the monotonic clock when the record was made and
// when the last page began, the time spent between a page's start and its
// finish, the clock's resolution and a scratch vector.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

struct RenderStatistics {
  using Clock = std::chrono::steady_clock;
  // Room a page's notes take without growing.
  static constexpr size_t kScratchBytes = 512;

  RenderStatistics() : start(Clock::now()), page_start(Clock::now()) {
    scratch.reserve(kScratchBytes);
  }

  void PageBegun() {
    ++counter;
    page_start = Clock::now();
  }
  void PageFinished() { busy += Clock::now() - page_start; }
  // Pages begun since the record was made.
  UInt64 Pages() const noexcept { return counter - 1; }

  std::string text;
  UInt64 counter = 1;
  Clock::time_point start;
  Clock::time_point page_start;
  Clock::duration busy{};
  // Seconds a tick of the clock.
  double resolution = static_cast<double>(Clock::period::num) / static_cast<double>(Clock::period::den);
  std::vector<Byte> scratch;
};

}  // namespace PDF
}  // namespace zel
