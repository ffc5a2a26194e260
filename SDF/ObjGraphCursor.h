// Cursor steps of the object-graph walks: the current member of an array
// cursor, and skipping over members a walk has already visited. A visited
// set in stop-at-reference mode halts at a visited indirect reference and
// says so, so that the walk can record the shared object instead of
// passing it by.
#pragma once

#include <unordered_set>

#include "Common/BasicTypes.h"
#include "SDF/ElementCursor.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

struct ArrayCursor {
  const Obj* array = nullptr;
  UInt32 index = 0;
};

struct DictCursor {
  const Obj* dict = nullptr;
  DictConstIterator pos{};
};

struct ObjVisitedSet {
  std::unordered_set<const Obj*> members;
  bool stop_at_reference = false;
  bool Contains(const Obj* obj) const { return members.count(obj) != 0; }
};

// The element at the cursor's index, or null at or past the end.
Obj* ArrayCursorCurrent(const ArrayCursor& cursor);

// Advances the cursor towards `end` while its current member is visited.
// In stop-at-reference mode a visited indirect reference stops the walk
// there and sets `found`.
void SkipVisitedArrayMembers(ArrayCursor& cursor, UInt32 end, const ObjVisitedSet& visited, bool& found);
void SkipVisitedDictMembers(DictCursor& cursor, DictConstIterator end, const ObjVisitedSet& visited, bool& found);

}  // namespace SDF
}  // namespace zel
