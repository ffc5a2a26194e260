// The range styles of a table: styles applied to rectangles of grid
// positions, kept in the order they were added, and the lookup of those
// that cover a position (the one added last first).
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/RectTree.h"

namespace zel {
namespace Layout {

struct GridRect {
  Int32 left = 0, top = 0, width = 0, height = 0;
  bool operator==(const GridRect& o) const noexcept {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
  // Each one's left edge lies strictly left of the other's right edge, and
  // likewise for the tops; empty rectangles overlap nothing.
  bool Overlaps(const GridRect& o) const noexcept {
    if (width < 1 || height < 1 || o.width < 1 || o.height < 1) return false;
    return static_cast<Int64>(left) < static_cast<Int64>(o.left) + o.width &&
           static_cast<Int64>(o.left) < static_cast<Int64>(left) + width &&
           static_cast<Int64>(top) < static_cast<Int64>(o.top) + o.height &&
           static_cast<Int64>(o.top) < static_cast<Int64>(top) + height;
  }
};

template <typename tStyle>
class RangeStyleList {
 public:
  struct Entry {
    UInt32 index = 0;
    GridRect rect;
    tStyle style;
  };

  RangeStyleList() : m_lookup(&EntryRect) {}
  RangeStyleList(const RangeStyleList&) = delete;
  RangeStyleList& operator=(const RangeStyleList&) = delete;

  // Appends an entry and answers its style for the caller to fill; styles
  // keep their addresses as entries are added.
  tStyle& AddRangeStyle(const GridRect& rect) {
    const UInt32 index = static_cast<UInt32>(m_entries.size());
    Entry& e = m_entries.emplace_back();
    e.index = index;
    e.rect = rect;
    return e.style;
  }
  UInt32 GetRangeStyleCount() const noexcept { return static_cast<UInt32>(m_entries.size()); }
  bool GetRangeStyle(UInt32 index, GridRect& rect, const tStyle*& style) const {
    if (index >= m_entries.size()) return false;
    rect = m_entries[index].rect;
    style = &m_entries[index].style;
    return true;
  }
  // The entries covering (x, y), the one added last first, found through
  // a rectangle tree that is built anew once entries were added.
  std::vector<const Entry*> RangeStylesAt(Int32 x, Int32 y) const {
    std::vector<const Entry*> out;
    if (m_entries.empty()) return out;
    if (m_lookup.ElementCount() < m_entries.size()) {
      m_lookup.Clear();
      for (const Entry& e : m_entries) m_lookup.Add(&e);
    }
    std::vector<RectTree::Element> found;
    m_lookup.ElementsAt(x, y, found);
    out.reserve(found.size());
    for (RectTree::Element e : found) out.push_back(static_cast<const Entry*>(e));
    std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->index > b->index; });
    return out;
  }

 private:
  // An entry's rectangle; an empty one stays empty, so it covers nothing.
  static IntRect EntryRect(RectTree::Element e) {
    const GridRect& r = static_cast<const Entry*>(e)->rect;
    if (r.width < 1 || r.height < 1) return IntRect{r.left, r.top, 0, 0};
    return IntRect{r.left, r.top, r.width, r.height};
  }

  std::deque<Entry> m_entries;
  mutable RectTree m_lookup;
};

}  // namespace Layout
}  // namespace zel
