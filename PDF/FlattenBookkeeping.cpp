#include "PDF/FlattenBookkeeping.h"

#include <algorithm>
#include <utility>

namespace zel {
namespace PDF {

void MarkObjectUsed(ObjectUseSets& sets, const SDF::Obj* obj) {
  sets.pending_removal.erase(obj);
  if (sets.used_on_page.count(obj)) return;
  sets.used_earlier.erase(obj);
  sets.used_on_page.insert(obj);
}

namespace {

void MergeOne(ChainedBoxContext& ctx, const ChainedEntry& entry) {
  ctx.union_set = true;
  if (ctx.union_box.Width() == 0) {
    ctx.union_box = entry.box;
    ctx.union_extra = entry.extra;
  } else {
    Common::Rect& u = ctx.union_box;
    Common::Rect b = entry.box;
    b.Normalize();
    u.Normalize();
    u = Common::Rect(std::min(u.x1, b.x1), std::min(u.y1, b.y1), std::max(u.x2, b.x2), std::max(u.y2, b.y2));
  }
}

}  // namespace

void MergeChainedBoxes(ChainedBoxContext& ctx, Int32 id, const ChainedEntry& entry) {
  // A work list instead of recursion: long chains and cycles end.
  std::vector<std::pair<Int32, ChainedEntry>> work{{id, entry}};
  std::set<Int32> seen;
  while (!work.empty()) {
    const auto [cur, e] = work.back();
    work.pop_back();
    if (!seen.insert(cur).second) continue;
    MergeOne(ctx, e);
    std::vector<Int32>& deps = ctx.dependents[cur];
    for (auto it = deps.rbegin(); it != deps.rend(); ++it) {
      auto found = ctx.entries.find(*it);
      if (found != ctx.entries.end()) work.emplace_back(*it, found->second);
    }
    deps.clear();
  }
}

}  // namespace PDF
}  // namespace zel
