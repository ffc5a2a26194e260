/*
 * Counts object groups, resets their generations and measures bit widths; for both counts, a list
 * whose first group is empty counts as empty.
 */
#include "SDF/HintHelpers.h"

#include "SDF/Indirect.h"

namespace zel {
namespace SDF {

namespace {
bool StartsEmpty(const ObjGroupList* groups) { return !groups || groups->empty() || groups->front().empty(); }
}  // namespace

// Each filled group counts one more than its size: groups of 3, 0 and 2 give 4 + 3 = 7.
UInt32 CountGroupObjNums(const ObjGroupList* groups) {
  if (StartsEmpty(groups)) return 0;
  UInt32 count = 0;
  for (const auto& group : *groups)
    if (!group.empty()) count += static_cast<UInt32>(group.size()) + 1;
  return count;
}

Int32 CountNonEmptyGroups(const ObjGroupList* groups) {
  if (StartsEmpty(groups)) return 0;
  Int32 count = 0;
  for (const auto& group : *groups)
    if (!group.empty()) ++count;
  return count;
}

void ResetGroupGenNums(ObjGroupList* groups) {
  if (!groups) return;
  for (auto& group : *groups)
    for (Indirect* obj : group)
      if (obj && !obj->IsFree()) obj->SetGenNum(0);
}

// Zero needs 0 bits, 5 needs 3 and 8 needs 4.
Int64 GetHintBitWidth(UInt64 n) {
  Int64 bits = 0;
  for (; n != 0; n >>= 1) ++bits;
  return bits;
}

}  // namespace SDF
}  // namespace zel
