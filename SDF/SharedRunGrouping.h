// The page-sharing analysis of a linearizing save: given, page by page, the
// objects each page reached first, it finds runs of consecutive pages that
// use a large common set, so that such a set is written once and listed as
// shared instead of being copied into each page's section.
#pragma once

#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

struct SharedRunPage {
  std::set<UInt32> own;  // the objects written in the page's section
  // The group the page takes part in: 0 none, 1 the open group, 2 the best.
  int group = 0;
};

struct SharedRunGroups {
  static constexpr std::size_t kLargePage = 1000;  // a page above this starts a group

  std::vector<SharedRunPage> pages;
  std::set<UInt32> open_set;  // the group still open after the last page
  UInt64 open_pages = 0;
  std::size_t open_first = 0;
  std::set<UInt32> best_set;  // the best group that ended
  UInt64 best_pages = 0;
  std::size_t best_first = 0;
};

// Runs the grouping over the pages' first-reached sets, in page order.
SharedRunGroups GroupSharedRuns(const std::vector<std::set<UInt32>>& reached);

}  // namespace SDF
}  // namespace zel
