// The page cache: the state at the start of each page (the body still to
// place, the footnotes carried, the footnote and line-number counters, the
// floats committed on earlier pages), so that pagination can go back to a
// page and place it again.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/Util/IntHashMap.h"
#include "Layout/Util/PlacementRecords.h"

namespace zel {
namespace Layout {

// A copy of the float manager's table of committed float identifiers: its
// size and count as they were, and its slots in order. A table holding no
// identifiers keeps no slots.
struct CommittedFloatsCopy {
  static constexpr size_t kMinSlots = 16;
  UInt32 size = 0;
  UInt32 count = 0;
  std::vector<IntHashMap::Slot> slots;

  static CommittedFloatsCopy Of(const IntHashMap& table);
  // The table as it was when copied.
  IntHashMap Table() const;
};

struct PageStateRecord {
  iMutableElement* body = nullptr;             // a clone, kept alive by the cache
  std::vector<iMutableElement*> notes;         // clones of the carried footnote content
  // Footnote and line numbers and the indirect streams' progress.
  PaginationContext::Counters counters;
  UInt8 parity_switch = 0;
  CommittedFloatsCopy committed_floats;
  std::vector<iMutableElement*> floats;        // clones of the floats deferred to the page
  RunningHeadings::Window headings;            // the running headings carried into the page

  // Forgets the clones (the pools free what no record keeps alive).
  void ReleaseContents() noexcept {
    body = nullptr;
    notes.clear();
    floats.clear();
  }
};

class SimpleFlowDocument;

// Listens to the document it is made for, so that no record keeps what a
// removed element leaves behind.
class PaginationStateRecord final : public iResourceChangeListener {
 public:
  // Registers with `document` (none: a cache that hears of nothing) and
  // leaves it when destroyed.
  explicit PaginationStateRecord(SimpleFlowDocument* document = nullptr);
  ~PaginationStateRecord() override;
  PaginationStateRecord(const PaginationStateRecord&) = delete;
  PaginationStateRecord& operator=(const PaginationStateRecord&) = delete;

  // Page numbers start from 1; the record of page n sits at n - 1.
  static UInt32 PageNumToCacheIndex(Int32 page_num);

  // The state at the start of `page_num`. An empty body closes the cache
  // and drops the records from that page on.
  void Store(Int32 page_num, iMutableElement* body, const std::vector<iMutableElement*>& notes,
             const PaginationContext& context);
  const PageStateRecord& Get(Int32 page_num) const;
  bool Has(UInt32 index) const noexcept { return index < m_records.Count() && m_records.At(index) != nullptr; }
  bool IsPageCached(Int32 page_counter) const;
  Int32 FirstUncachedPage() const noexcept;
  // Drops the record at index k (the start of page k + 1).
  void DropCachedPage(Int32 k);
  // A removed section drops the records whose body lays it out and is
  // forgotten as the first footnote section of the others. A removed
  // paragraph or table drops the records whose body has it, or a container
  // holding it, partly placed; a body that continues into it is cut there.
  // Other elements change nothing.
  void OnElementUnlinked(iContentElement* element) override;
  void OnElementDestroyed(iContentElement*) override {}
  void OnElementCopied(const iContentElement*, iContentElement*) override {}
  // Drops every record and opens the cache.
  void Restart() noexcept {
    m_records.Clear();
    m_closed = false;
  }
  // Marks what the records hold for the next sweep.
  void KeepAlive() const;

  UInt32 Count() const noexcept { return m_records.Count(); }
  bool IsClosed() const noexcept { return m_closed; }

 private:
  PageCacheOf<PageStateRecord> m_records;
  bool m_closed = false;
  SimpleFlowDocument* m_document = nullptr;
};

}  // namespace Layout
}  // namespace zel
