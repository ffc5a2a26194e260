// A map for small, mostly repeated lookups: a sorted vector and a short
// list of recent insertions merged into it now and then. The font-face
// lookup keeps its outcome per request in one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "FontSupport/FontRequest.h"

namespace zel {
namespace Layout {

// A map held as a sorted vector and a vector of recent insertions. Every
// lookup first merges the recent part into the sorted one when it holds
// more than 8 entries, then searches the recent part in order and bisects
// the sorted part. Entry addresses stay valid until the next lookup.
template <class Key, class Value>
class LazySortedMap {
 public:
  using Entry = std::pair<Key, Value>;
  static constexpr size_t kRecentLimit = 8;

  Entry* Find(const Key& key) {
    Merge();
    for (Entry& e : m_recent)
      if (e.first == key) return &e;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                               [](const Entry& e, const Key& k) { return e.first < k; });
    if (it != m_sorted.end() && it->first == key) return &*it;
    return nullptr;
  }
  Entry& FindOrAdd(const Key& key) {
    if (Entry* e = Find(key)) return *e;
    m_recent.emplace_back(key, Value{});
    return m_recent.back();
  }
  void Clear() noexcept {
    m_sorted.clear();
    m_recent.clear();
  }
  size_t RecentSize() const noexcept { return m_recent.size(); }
  size_t SortedSize() const noexcept { return m_sorted.size(); }

 private:
  void Merge() {
    if (m_recent.size() <= kRecentLimit) return;
    for (size_t i = m_recent.size(); i-- > 0;) m_sorted.push_back(std::move(m_recent[i]));
    m_recent.clear();
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  }

  std::vector<Entry> m_sorted;
  std::vector<Entry> m_recent;
};

// The font-face outcome of a request: 0 new, 1 served by the fallback face,
// 2 no face with the box-font library left out, 3 no face at all.
using FontFaceOutcomes = LazySortedMap<FontSupport::FontRequest, UInt32>;

}  // namespace Layout
}  // namespace zel
