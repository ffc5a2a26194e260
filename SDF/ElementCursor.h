// A position in an element sequence (the characters of a text run, say):
// the elements left and where the walk stands. All exhausted cursors are
// equal, so any cursor that has run out compares equal to the end.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

struct ElementCursor {
  Int32 remaining = 0;  // 0 or less at the end
  const void* position = nullptr;
};

// Exhausted cursors are all equal; others when both fields agree.
inline bool CursorEquals(const ElementCursor& a, const ElementCursor& b) noexcept {
  if (a.remaining <= 0 && b.remaining <= 0) return true;
  return a.remaining == b.remaining && a.position == b.position;
}

}  // namespace SDF
}  // namespace zel
