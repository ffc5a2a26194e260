// Small counts of the linearizing save: the object numbers and groups its
// object-stream group lists need, the reset of the grouped objects'
// generations, and the bit width of a hint-table field.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Indirect;

// Groups of objects bound for object streams, in order; a slot may be empty.
using ObjGroupList = std::vector<std::vector<Indirect*>>;

// Object numbers the groups need: k + 1 for a group of k slots (the members
// and the stream). A list whose first group is empty counts 0: the saver
// never starts a list with an empty group.
UInt32 CountGroupObjNums(const ObjGroupList* groups);
// Groups with at least one slot, under the same first-group rule.
Int32 CountNonEmptyGroups(const ObjGroupList* groups);
// Every grouped object that is in use gets generation 0.
void ResetGroupGenNums(ObjGroupList* groups);
// The bits a hint-table field needs to hold `n`: its bit length, 0 for 0.
Int64 GetHintBitWidth(UInt64 n);

}  // namespace SDF
}  // namespace zel
