#include "SDF/SharedRunGrouping.h"

#include <algorithm>

namespace zel {
namespace SDF {

SharedRunGroups GroupSharedRuns(const std::vector<std::set<UInt32>>& reached) {
  SharedRunGroups g;
  g.pages.reserve(reached.size());
  for (std::size_t p = 0; p < reached.size(); ++p) {
    g.pages.push_back({reached[p], 0});
    std::set<UInt32>& s = g.pages.back().own;
    if (g.open_pages != 0) {
      std::vector<UInt32> unused;  // objects of the group this page does not use
      for (UInt32 o : g.open_set)
        if (!s.count(o)) unused.push_back(o);
      const UInt64 c = g.open_set.size(), d = unused.size(), pages = g.open_pages;
      if ((pages - 1) * c < pages * (c - d)) {
        // The page joins: what it does not use goes back to the group's pages.
        for (std::size_t q = g.open_first; q < p; ++q)
          if (g.pages[q].group == 1) g.pages[q].own.insert(unused.begin(), unused.end());
        for (UInt32 o : unused) g.open_set.erase(o);
        for (UInt32 o : g.open_set) s.erase(o);
        g.pages.back().group = 1;
        ++g.open_pages;
        continue;
      }
      // The group ends; it becomes the best one when it saves more.
      if ((pages - 1) * c > g.best_pages * g.best_set.size()) {
        for (auto& page : g.pages)
          if (page.group == 2) {
            page.own.insert(g.best_set.begin(), g.best_set.end());
            page.group = 0;
          }
        g.best_set = g.open_set;
        g.best_pages = g.open_pages;
        g.best_first = g.open_first;
        for (std::size_t q = g.open_first; q < p; ++q)
          if (g.pages[q].group == 1) g.pages[q].group = 2;
      } else {
        for (std::size_t q = g.open_first; q < p; ++q)
          if (g.pages[q].group == 1) {
            g.pages[q].own.insert(g.open_set.begin(), g.open_set.end());
            g.pages[q].group = 0;
          }
      }
      g.open_set.clear();
      g.open_pages = 0;
    }
    if (s.size() > SharedRunGroups::kLargePage) {
      g.open_pages = 1;
      g.open_set = s;
      g.open_first = p;
      g.pages.back().group = 1;
      s.clear();
    }
  }
  return g;
}

bool SharedRunCollector::Assign(UInt32 num, Byte how) {
  // Entries added during the walk lie past the flags until Finish.
  if (num >= m_assigned.size()) m_assigned.resize(std::size_t{num} + 1, kUnassigned);
  if (m_assigned[num] != kUnassigned) return false;
  m_assigned[num] = how;
  return true;
}

void SharedRunCollector::BeginPage() {
  m_reached.emplace_back();
  m_page_start = m_total;
}

void SharedRunCollector::ReachThumb(UInt32 num) { Assign(num, kThumb); }

void SharedRunCollector::Reach(UInt32 num) {
  if (m_reached.empty()) BeginPage();
  if (m_assigned.size() > num && m_assigned[num] == kThumb) return;
  m_reached.back().insert(num);
  if (Assign(num, kPage)) ++m_total;
}

void SharedRunCollector::EndPage() { m_counts.push_back(m_total - m_page_start); }

void SharedRunCollector::Finish(UInt64 table_size) {
  if (table_size > m_assigned.size()) m_assigned.resize(static_cast<std::size_t>(table_size), kUnassigned);
}

}  // namespace SDF
}  // namespace zel
