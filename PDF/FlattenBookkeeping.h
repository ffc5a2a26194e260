// Two bookkeeping steps of the page flattener: which objects a page uses
// (so that objects used again are not removed), and the union box of
// chained entries, merged along their dependents.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

struct ObjectUseSets {
  std::set<const SDF::Obj*> pending_removal;
  std::set<const SDF::Obj*> used_on_page;
  std::set<const SDF::Obj*> used_earlier;
};

// The object is no longer to be removed, and counts as used on this page
// (and no more as used on an earlier one).
void MarkObjectUsed(ObjectUseSets& sets, const SDF::Obj* obj);

struct ChainedEntry {
  Common::Rect box;
  double extra = 0;
};

struct ChainedBoxContext {
  bool union_set = false;
  Common::Rect union_box;
  double union_extra = 0;
  std::map<Int32, ChainedEntry> entries;
  // Entry identifier to the entries depending on it.
  std::map<Int32, std::vector<Int32>> dependents;
};

// Merges the entry's box into the union, then its dependents (and theirs),
// clearing each list of dependents on the way. Each entry is merged once.
void MergeChainedBoxes(ChainedBoxContext& ctx, Int32 id, const ChainedEntry& entry);

}  // namespace PDF
}  // namespace zel
