#include "SDF/ObjGraphCursor.h"

namespace zel {
namespace SDF {

Obj* ArrayCursorCurrent(const ArrayCursor& cursor) {
  if (!cursor.array || cursor.index >= cursor.array->Size()) return nullptr;
  return cursor.array->GetAt(cursor.index);
}

namespace {
// True when the walk may pass `member`; sets `found` when it must stop at a
// visited reference instead.
bool PassVisited(const Obj* member, const ObjVisitedSet& visited, bool& found) {
  if (!member || !visited.Contains(member)) return false;
  if (visited.stop_at_reference && member->IsIndirect()) {
    found = true;
    return false;
  }
  return true;
}
}  // namespace

void SkipVisitedArrayMembers(ArrayCursor& cursor, UInt32 end, const ObjVisitedSet& visited, bool& found) {
  if (!cursor.array) return;
  const UInt32 size = cursor.array->Size();
  if (end > size) end = size;
  while (cursor.index < end && PassVisited(cursor.array->GetAt(cursor.index), visited, found)) ++cursor.index;
}

void SkipVisitedDictMembers(DictCursor& cursor, DictConstIterator end, const ObjVisitedSet& visited, bool& found) {
  while (cursor.pos != end && PassVisited(cursor.pos->second, visited, found)) ++cursor.pos;
}

}  // namespace SDF
}  // namespace zel
