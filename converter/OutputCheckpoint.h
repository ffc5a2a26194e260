// A point in the SVG written so far that the output can be taken back to:
// an element that fails while it is written (a shading, a pattern, a text
// run whose font fails) is then left out whole and the page goes on, so
// one bad object loses only itself.
#pragma once

#include <cstddef>
#include <exception>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class MemoryFilter;
}
namespace dravik {

class ConverterState;

class OutputCheckpoint {
 public:
  // The output can be taken back when the writer writes into memory (the
  // body or style buffer); otherwise RollBack is refused.
  explicit OutputCheckpoint(ConverterState& state);
  bool CanRollBack() const noexcept { return mp_memory != nullptr; }
  // Removes what was written since the checkpoint and closes, without
  // writing, the group levels opened since. False when it cannot.
  bool RollBack();

 private:
  ConverterState& m_state;
  Filters::MemoryFilter* mp_memory = nullptr;
  UInt64 m_count = 0;
  std::size_t m_depth = 0;
};

// Reports an element left out: one line naming what, the page and the
// document, and the failure's message.
void ReportSkipped(ConverterState& state, const char* what, const std::exception* failure);

}  // namespace dravik
}  // namespace zel
