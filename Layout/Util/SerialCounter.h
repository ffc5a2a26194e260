// The writer's serial counters: numbers handed out one after another, and
// the reset of a state value at a page start.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// A counter that answers its value and then increments (post-increment).
struct SerialCounter {
  UInt32 next = 0;
  UInt32 NextSerial() noexcept { return next++; }
};

// Sets one value of the writer's state record back to 0.
inline void ResetStateValue(UInt32& value) noexcept { value = 0; }

}  // namespace Layout
}  // namespace zel
