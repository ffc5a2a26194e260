// Bookkeeping that pagination and output lean on: the even split of a total,
// the larger-area-first ordering of rectangles, the per-section counts and
// the per-stream cache of laid-out content.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/PlacementRecords.h"

namespace zel {
namespace Layout {

class iMutableElement;
class iContentElement;

// The child indices that lead along a chain of elements, each a child of
// the one before: item 0 is -1 when the first element has a parent, else
// what `index_of_parentless` answers for it; item i is the index of element
// i among the children of element i - 1 (0 when it is not among them, as
// the node answers).
std::vector<Int32> ChildIndexPath(const std::vector<const iContentElement*>& chain,
                                  const std::function<Int32(const iContentElement&)>& index_of_parentless);

// Appends n integers that add up to t and differ by at most 1, the larger
// magnitudes first: (10, 4) gives 3, 3, 2, 2 and (-10, 4) gives -3, -3, -2, -2.
void SplitEvenly(std::vector<Int32>& list, Int32 t, UInt32 n);

struct AreaRect {
  Int32 x = 0, y = 0, width = 0, height = 0;
};

// Orders items by the area of their rectangles, the larger first; equal
// areas compare false. An empty size function throws std::bad_function_call.
template <typename tItem>
class LargerAreaFirst {
 public:
  explicit LargerAreaFirst(const std::function<AreaRect(const tItem&)>& size) : m_size(size) {}
  bool operator()(const tItem& a, const tItem& b) const {
    return Area(m_size(a)) > Area(m_size(b));
  }
  static UInt64 Area(const AreaRect& r) noexcept {
    return static_cast<UInt64>(static_cast<Int64>(r.width) * static_cast<Int64>(r.height));
  }

 private:
  const std::function<AreaRect(const tItem&)>& m_size;
};

// The page counts of a pagination's sections, by section ordinal: a
// section that ends leaves its count pending, and RecordSectionCount moves
// it into an entry (when the next section starts, or when the body ends).
class SectionCounts {
 public:
  void RecordSectionCount(UInt32 index);
  Int32& PendingCount() noexcept { return m_pending; }
  const std::vector<Int32>& Counts() const noexcept { return m_counts; }

 private:
  std::vector<Int32> m_counts;
  Int32 m_pending = 0;
};

// The laid-out content of indirect content streams, one entry per stream
// index; entries are owned elsewhere (by the pagination core). A chain's
// members place from its entry in turn, each leaving there what is still
// to place.
class StreamContentCache {
 public:
  using tCreate = std::function<iMutableElement*()>;
  // The cached entry of the index, or the one `create` makes (stored; null
  // stays null and is asked again next time).
  iMutableElement* GetStreamContent(UInt32 stream_index, const tCreate& create);
  UInt32 Size() const noexcept { return static_cast<UInt32>(m_entries.size()); }
  iMutableElement* At(UInt32 i) const noexcept { return i < m_entries.size() ? m_entries[i] : nullptr; }
  // Replaces an existing entry (what is left of the content after a piece
  // was placed); an index past the list is ignored.
  void Set(UInt32 i, iMutableElement* element) noexcept {
    if (i < m_entries.size()) m_entries[i] = element;
  }
  // Empties an entry, so that the next lookup lays the content out afresh.
  void Drop(UInt32 i) noexcept { Set(i, nullptr); }
  void Clear() noexcept { m_entries.clear(); }
  const std::vector<iMutableElement*>& Entries() const noexcept { return m_entries; }
  // A copy whose entries are `clone` of this cache's (null stays null).
  StreamContentCache CloneWith(const std::function<iMutableElement*(iMutableElement*)>& clone) const;

 private:
  std::vector<iMutableElement*> m_entries;
};

// Clears a placement state for a new placement: its scalars, flag bytes and
// trailing values become 0 and it gets four zeroed child entries; the saved
// position lists are left as they are.
void ResetPlacementState(PlacementState& state);

}  // namespace Layout
}  // namespace zel
