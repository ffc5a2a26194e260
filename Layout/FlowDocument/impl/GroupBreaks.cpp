#include "Layout/FlowDocument/impl/GroupBreaks.h"

#include <algorithm>

namespace zel {
namespace Layout {

BreakChoice ChooseBreak(const BreakCandidateList& list, Int32 unplaced_state, Int32 rest_lines, bool may_empty,
                        bool keeps) {
  if (list.entries.empty()) return {};
  const BreakCandidate& last = list.entries.back();
  // The break stands before the child of state `at` once the last child
  // cannot be split where it was.
  Int32 at = unplaced_state;
  if (unplaced_state < 0) {
    if (!last.cannot_break) {
      // Lines move down until the rest has its widow lines; what stays
      // must still hold the orphan lines.
      Int64 keep = last.lines;
      const Int32 after = std::max<Int32>(0, last.after);
      if (rest_lines < after) keep -= after - std::max<Int32>(0, rest_lines);
      if (keep >= std::max<Int32>(1, last.before)) {
        if (keep == last.lines) return {};
        return BreakChoice{last.state, static_cast<Int32>(keep)};
      }
    }
    at = last.state;
  }
  // A child that keeps with the next one goes with it, and so on up a run
  // of such children.
  size_t i = list.entries.size();
  while (i > 0 && list.entries[i - 1].state >= at) --i;
  while (keeps && i > 0 && list.entries[i - 1].keep_with_next) {
    at = list.entries[i - 1].state;
    --i;
  }
  if (i == 0 && !may_empty) {
    // Nothing of the group would stay: the break stays where placement
    // left it.
    return {};
  }
  if (at == unplaced_state) return {};
  return BreakChoice{at, 0};
}

}  // namespace Layout
}  // namespace zel
