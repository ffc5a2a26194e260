// Where a group that chooses its own page breaks splits its children: the
// break opportunities its placement recorded, one per child placed, and
// the choice among them by the keep, orphan and widow rules.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// One child placed in the area, as a place the area may end at.
struct BreakCandidate {
  Int32 state = 0;            // the break state kept before the child was placed
  Int32 lines = 1;            // lines (or rows) of the child in the area
  Int32 before = 1;           // lines that must stay before a break inside it
  Int32 after = 1;            // lines that must go after a break inside it
  bool cannot_break = false;  // the child goes whole or not at all
  bool keep_with_next = false;
  Int32 forced_line = -1;     // a forced break inside the child, -1 none
};

struct BreakCandidateList {
  std::vector<BreakCandidate> entries;
  bool forced = false;  // an entry holds a forced break

  void Add(const BreakCandidate& c) {
    entries.push_back(c);
    if (c.forced_line >= 0) forced = true;
  }
};

// The break chosen: the area ends before the child of break state `state`,
// after its first `lines` lines (0: the child goes to the next area whole).
// A state of -1 keeps the break where placement left it.
struct BreakChoice {
  Int32 state = -1;
  Int32 lines = 0;
};

// Chooses where the area ends. `unplaced_state` is the break state of the
// child that did not fit at all, or -1 when the last entry was placed in
// part and continues in the next area; then `rest_lines` is how many lines
// of its rest were counted (up to its `after` limit). `may_empty`: the
// break may move every child of the group to the next area. `keeps`:
// keep-with-next is honoured.
// The choice is the group break chooser's: each entry is a break record
// (its lines as the placed count, the orphan limit, at least 1, as the
// count that may stay, the widow limit as the count that must move on), a
// child that did not fit at all is a last record that cannot be split, and
// the counted rest lines are the extra count. A child kept with the next
// one that has lines enough for both limits keeps its first lines here and
// sends its last widow-limit lines on with the next child.
BreakChoice ChooseBreak(const BreakCandidateList& list, Int32 unplaced_state, Int32 rest_lines, bool may_empty,
                        bool keeps = true);

}  // namespace Layout
}  // namespace zel
