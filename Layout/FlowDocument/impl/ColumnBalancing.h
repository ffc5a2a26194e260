// Two pure decisions of pagination: the smallest column height at which a
// multi-column section's content fits between its break positions, and
// the child (and count) at which a group splits at a page break.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// `breaks` is modified (it ends as the list of segment heights); an empty
// list gives 0.
Int32 BalanceColumnHeight(Int32 total, std::vector<Int32>& breaks, UInt32 columns);

struct GroupBreakRecord {
  Int32 child = 0;
  UInt32 placed = 0;
  UInt32 first_minimum = 0;
  UInt32 second_minimum = 0;
  bool no_split = false;
  bool keep_with_next = false;
  Int32 candidate = -1;
};

struct GroupBreakList {
  std::vector<GroupBreakRecord> records;
  bool flag = false;
};

// (child, count); child -1 when no break is chosen.
std::pair<Int32, Int64> ChooseGroupBreak(const GroupBreakList& list, bool start_without_default, Int64 f,
                                         bool c, bool d);

}  // namespace Layout
}  // namespace zel
