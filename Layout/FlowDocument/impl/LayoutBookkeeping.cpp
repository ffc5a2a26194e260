/*
 * Holds small helpers of pagination: even splits, counts by section, laid-out content by stream
 * index, child index paths and the reset of a placement state. Both lists looked up by index grow
 * on demand, with 0 or null filling the gaps. The cache keeps plain pointers and frees none of
 * them.
 */
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

// Division truncates toward zero, so the remainder carries the sign of t and is spent one unit at
// a time from the front: (-7, 3) gives q = -2 and r = -1, hence -3, -2, -2.
void SplitEvenly(std::vector<Int32>& list, Int32 t, UInt32 n) {
  if (n == 0) return;
  const Int64 total = t;
  const Int64 count = n;
  const Int64 q = total / count;
  Int64 r = total % count;
  list.reserve(list.size() + n);
  for (UInt32 i = 0; i < n; ++i) {
    if (r > 0) {
      list.push_back(static_cast<Int32>(q + 1));
      --r;
    } else if (r < 0) {
      list.push_back(static_cast<Int32>(q - 1));
      ++r;
    } else {
      list.push_back(static_cast<Int32>(q));
    }
  }
}

void SectionCounts::RecordSectionCount(UInt32 index) {
  if (m_counts.size() < static_cast<std::size_t>(index) + 1) m_counts.resize(static_cast<std::size_t>(index) + 1, 0);
  // The count is moved, so recording the same index again with nothing new pending overwrites its
  // entry with 0.
  m_counts[index] = m_pending;
  m_pending = 0;
}

iMutableElement* StreamContentCache::GetStreamContent(UInt32 stream_index, const tCreate& create) {
  if (m_entries.size() < static_cast<std::size_t>(stream_index) + 1)
    m_entries.resize(static_cast<std::size_t>(stream_index) + 1, nullptr);
  if (m_entries[stream_index]) return m_entries[stream_index];
  iMutableElement* made = create ? create() : nullptr;
  // Indexed afresh, since create may have grown the list through this cache.
  m_entries[stream_index] = made;
  return made;
}

StreamContentCache StreamContentCache::CloneWith(const std::function<iMutableElement*(iMutableElement*)>& clone) const {
  StreamContentCache copy;
  copy.m_entries.reserve(m_entries.size());
  for (iMutableElement* e : m_entries) copy.m_entries.push_back(e != nullptr ? clone(e) : nullptr);
  return copy;
}

std::vector<Int32> ChildIndexPath(const std::vector<const iContentElement*>& chain,
                                  const std::function<Int32(const iContentElement&)>& index_of_parentless) {
  std::vector<Int32> path(chain.size(), 0);
  if (chain.empty()) return path;
  const iContentElement* first = chain.front();
  path[0] = first->Parent() != nullptr ? -1 : (index_of_parentless ? index_of_parentless(*first) : -1);
  for (size_t i = 1; i < chain.size(); ++i) {
    const iContentNode* node = chain[i - 1]->AsConstNode();
    // -1 marks a predecessor that is not a node and so has no children to search.
    path[i] = node != nullptr ? node->IndexOf(chain[i], true, nullptr) : -1;
  }
  return path;
}

void ResetPlacementState(PlacementState& state) {
  for (Int32& v : state.values) v = 0;
  state.flag_bytes[0] = state.flag_bytes[1] = 0;
  state.wide_values[0] = state.wide_values[1] = 0;
  // Four entries fit the room a state keeps for them; a longer list is cut
  // back without giving its storage up.
  state.children.assign(4, PlacementState::ChildEntry{});
  state.middle = 0;
  state.last = 0;
}

}  // namespace Layout
}  // namespace zel
