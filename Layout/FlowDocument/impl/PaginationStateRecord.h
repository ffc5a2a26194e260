// The page cache: the state at the start of each page (the body still to
// place, the footnotes carried, the footnote counter), so that pagination
// can go back to a page and place it again.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class PaginationContext;

struct PageStateRecord {
  iMutableElement* body = nullptr;             // a clone, kept alive by the cache
  std::vector<iMutableElement*> notes;         // clones of the carried footnote content
  Int32 footnote_counter = 0;
  UInt8 parity_switch = 0;
};

class PaginationStateRecord {
 public:
  // Page numbers start from 1; the record of page n sits at n - 1.
  static UInt32 PageNumToCacheIndex(Int32 page_num);

  // The state at the start of `page_num`. An empty body closes the cache
  // and drops the records from that page on.
  void Store(Int32 page_num, iMutableElement* body, const std::vector<iMutableElement*>& notes,
             const PaginationContext& context);
  const PageStateRecord& Get(Int32 page_num) const;
  bool Has(UInt32 index) const noexcept { return index < m_records.size() && m_records[index] != nullptr; }
  bool IsPageCached(Int32 page_counter) const;
  Int32 FirstUncachedPage() const noexcept;
  // Drops the record at index k (the start of page k + 1).
  void DropCachedPage(Int32 k);
  // Drops the records whose body lays out `section`.
  void OnSectionRemoved(const iContentElement* section);
  // Drops every record and opens the cache.
  void Restart() noexcept {
    m_records.clear();
    m_closed = false;
  }
  // Marks what the records hold for the next sweep.
  void KeepAlive() const;

  UInt32 Count() const noexcept { return static_cast<UInt32>(m_records.size()); }
  bool IsClosed() const noexcept { return m_closed; }

 private:
  std::vector<std::unique_ptr<PageStateRecord>> m_records;
  bool m_closed = false;
};

}  // namespace Layout
}  // namespace zel
