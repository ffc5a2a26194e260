// An ordered set of disjoint half-open key ranges [start, end) of 32-bit
// keys, each with a value: the width and vertical-metric tables of CID
// fonts. Inserting never overwrites: the first value given for a key stays,
// and ranges with equal values that overlap or touch join into one, so a
// long run of keys with one value costs one entry.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// A range [start, end); end below start throws "Range start must be less
// than or equal to end".
struct KeyRange {
  KeyRange(UInt32 start, UInt32 end);
  UInt32 start;
  UInt32 end;
};

template <class Value>
class NonOverlappingRangedMap {
 public:
  struct Entry {
    UInt32 end;
    Value value;
  };
  using Map = std::map<UInt32, Entry>;  // keyed by range start
  using const_iterator = typename Map::const_iterator;

  // Adds `value` for the keys of `range` not held already.
  void Insert(const KeyRange& range, const Value& value) {
    UInt32 s = range.start;
    UInt32 e = range.end;
    auto h = m_ranges.lower_bound(s);
    if (h != m_ranges.begin()) {
      auto prev = std::prev(h);
      if (s < prev->second.end || (s == prev->second.end && prev->second.value == value)) h = prev;
    }
    while (h != m_ranges.end() && h->first <= e) {
      if (s >= e) return;
      if (h->second.value == value) {
        if (h->first == s && h->second.end == e) return;
        s = std::min(s, h->first);
        e = std::max(e, h->second.end);
        h = m_ranges.erase(h);
        continue;
      }
      if (h->first == e) break;
      if (h->first > s) m_ranges.emplace(s, Entry{h->first, value});
      s = std::min(e, h->second.end);
      ++h;
    }
    if (s < e) m_ranges.emplace(s, Entry{e, value});
  }

  // The value of the range holding `key`, or null.
  const Value* Find(UInt32 key) const {
    auto it = m_ranges.upper_bound(key);
    if (it == m_ranges.begin()) return nullptr;
    --it;
    return key < it->second.end ? &it->second.value : nullptr;
  }

  bool empty() const noexcept { return m_ranges.empty(); }
  size_t size() const noexcept { return m_ranges.size(); }
  const_iterator begin() const noexcept { return m_ranges.begin(); }
  const_iterator end() const noexcept { return m_ranges.end(); }
  void clear() noexcept { m_ranges.clear(); }

 private:
  Map m_ranges;
};

}  // namespace Common
}  // namespace zel
