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

// What the linearizer's page walk records for the grouping, page by page:
// the objects (by number) each page reaches, each counted once per page,
// and how many objects each page was the first of all pages to reach. A
// thumbnail's objects are taken first, so that a page does not count them
// as its own. Object numbers at or past the table size given at the start
// are entries the walk itself added; Finish makes room for them.
class SharedRunCollector {
 public:
  explicit SharedRunCollector(UInt64 table_size) : m_assigned(static_cast<std::size_t>(table_size), 0) {}

  void BeginPage();
  // An object the current page's thumbnail reaches.
  void ReachThumb(UInt32 num);
  // An object the current page reaches.
  void Reach(UInt32 num);
  // Closes the current page: its count of first-reached objects is kept.
  void EndPage();
  // Room for the entries added while the walk ran (they start unassigned).
  void Finish(UInt64 table_size);

  const std::vector<std::set<UInt32>>& GetReached() const noexcept { return m_reached; }
  const std::vector<UInt64>& GetAssignedCounts() const noexcept { return m_counts; }
  UInt64 GetAssignedTotal() const noexcept { return m_total; }
  std::size_t GetFlagCount() const noexcept { return m_assigned.size(); }
  SharedRunGroups Group() const { return GroupSharedRuns(m_reached); }

 private:
  enum : Byte { kUnassigned = 0, kPage = 1, kThumb = 2 };
  bool Assign(UInt32 num, Byte how);

  std::vector<Byte> m_assigned;  // one per object number
  std::vector<std::set<UInt32>> m_reached;
  std::vector<UInt64> m_counts;
  UInt64 m_total = 0;
  UInt64 m_page_start = 0;  // m_total when the current page began
};

}  // namespace SDF
}  // namespace zel
