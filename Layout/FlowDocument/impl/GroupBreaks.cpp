#include "Layout/FlowDocument/impl/GroupBreaks.h"

#include <algorithm>

#include "Layout/FlowDocument/impl/ColumnBalancing.h"

namespace zel {
namespace Layout {

BreakChoice ChooseBreak(const BreakCandidateList& list, Int32 unplaced_state, Int32 rest_lines, bool may_empty,
                        bool keeps) {
  if (list.entries.empty()) return {};
  GroupBreakList records;
  records.flag = true;
  records.records.reserve(list.entries.size() + 1);
  for (const BreakCandidate& e : list.entries) {
    GroupBreakRecord r;
    r.child = e.state;
    r.placed = static_cast<UInt32>(std::max<Int32>(0, e.lines));
    r.first_minimum = static_cast<UInt32>(std::max<Int32>(1, e.before));
    r.second_minimum = static_cast<UInt32>(std::max<Int32>(0, e.after));
    r.no_split = e.cannot_break;
    r.keep_with_next = keeps && e.keep_with_next;
    records.records.push_back(r);
  }
  if (unplaced_state >= 0) {
    GroupBreakRecord r;
    r.child = unplaced_state;
    r.no_split = true;
    records.records.push_back(r);
  }
  // A series that must keep something starts without the default break
  // before its first child; a child that cannot be split is never split,
  // and a series kept whole from its first child stays where it is.
  const Int64 extra = unplaced_state >= 0 ? 0 : std::max<Int32>(0, rest_lines);
  const std::pair<Int32, Int64> chosen = ChooseGroupBreak(records, !may_empty, extra, true, true);
  // Before the child that did not fit is where placement left the break.
  if (chosen.first < 0 || (chosen.first == unplaced_state && chosen.second == 0)) return {};
  return BreakChoice{chosen.first, static_cast<Int32>(std::min<Int64>(chosen.second, INT32_MAX))};
}

}  // namespace Layout
}  // namespace zel
