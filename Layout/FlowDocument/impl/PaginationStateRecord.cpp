/*
 * Keeps a snapshot of the pagination state for each page, so that pages can be looked up again and
 * gaps found. Store fills the slot at page number minus one, Get reads it back, and
 * FirstUncachedPage and DropCachedPage deal with empty slots. A closed flag, set when a page is
 * stored without a body, tells a finished run from one that merely stopped. The object listens to
 * its document and cuts or drops snapshots when content they refer to is unlinked.
 */
#include "Layout/FlowDocument/impl/PaginationStateRecord.h"

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"

#include <algorithm>

namespace zel {
namespace Layout {

namespace {
constexpr const char* kRecordSource = "Layout/FlowDocument/impl/PaginationStateRecord";
}

// An empty table keeps only its capacity and count; no slots are copied.
CommittedFloatsCopy CommittedFloatsCopy::Of(const IntHashMap& table) {
  CommittedFloatsCopy copy;
  copy.size = table.Capacity();
  copy.count = table.Count();
  if (copy.count > 0) {
    copy.slots.reserve(std::max(kMinSlots, table.Slots().size()));
    copy.slots.assign(table.Slots().begin(), table.Slots().end());
  }
  return copy;
}

// Starts from the saved capacity and inserts the slots in their saved order.
IntHashMap CommittedFloatsCopy::Table() const {
  IntHashMap table(size);
  for (const IntHashMap::Slot& slot : slots) table.Insert(slot.key, slot.value);
  return table;
}

// The document is held by plain pointer and used again in the destructor, so it must outlive this
// object.
PaginationStateRecord::PaginationStateRecord(SimpleFlowDocument* document) : m_document(document) {
  if (m_document != nullptr) m_document->AddResourceChangeListener(this);
}

PaginationStateRecord::~PaginationStateRecord() {
  if (m_document != nullptr) m_document->RemoveResourceChangeListener(this);
  // The last page's record goes first.
  m_records.Clear();
}

UInt32 PaginationStateRecord::PageNumToCacheIndex(Int32 page_num) {
  if (!(page_num > 0))
    throw Common::Exception("page_num > 0", 48, kRecordSource, "PageNumToCacheIndex", "Page numbers start from 1",
                            Common::Exception::Code(0));
  return static_cast<UInt32>(page_num - 1);
}

void PaginationStateRecord::Store(Int32 page_num, iMutableElement* body, const std::vector<iMutableElement*>& notes,
                                  const PaginationContext& context) {
  const UInt32 i = PageNumToCacheIndex(page_num);
  // No body marks the end of the document: storing null for page 4 keeps pages 1 to 3 and drops
  // whatever was held from 4 on.
  if (body == nullptr) {
    if (i < m_records.Count()) m_records.Resize(i);
    m_closed = true;
    return;
  }
  // Growing may leave empty slots between the old end and this page, and it reopens a closed
  // record.
  if (i >= m_records.Count()) {
    m_records.Resize(i + 1);
    m_closed = false;
  }
  // The record is completed before it goes into the slot, so an exception while cloning leaves the
  // slot's previous content in place.
  auto record = std::make_unique<PageStateRecord>();
  record->body = CloneList(body);
  for (iMutableElement* n : notes) record->notes.push_back(CloneList(n));
  for (iMutableElement* f : context.Floats().Carried())
    record->floats.push_back(CloneMutablePart(f));
  record->counters = const_cast<PaginationContext&>(context).SaveCounters();
  record->parity_switch = const_cast<PaginationContext&>(context).ParitySwitch();
  record->committed_floats = CommittedFloatsCopy::Of(const_cast<PaginationContext&>(context).Floats().CommittedIds());
  record->headings = const_cast<PaginationContext&>(context).Headings().SaveWindow();
  m_records.At(i) = std::move(record);
}

// Throws both for a page past the end and for an empty slot; IsPageCached tells beforehand whether
// a page can be read.
const PageStateRecord& PaginationStateRecord::Get(Int32 page_num) const {
  const UInt32 page_ndx = PageNumToCacheIndex(page_num);
  if (!(page_ndx < m_records.Count()))
    throw Common::Exception("page_ndx < m_records_per_page.size()", 122, kRecordSource, "Get",
                            "Requesting the page beyond cache limits", Common::Exception::Code(0));
  if (!m_records.At(page_ndx))
    throw Common::Exception("m_records_per_page[page_ndx]", 123, kRecordSource, "Get",
                            "Requesting empty page from cache", Common::Exception::Code(0));
  return *m_records.At(page_ndx);
}

// A page number below 1 throws here too instead of giving false.
bool PaginationStateRecord::IsPageCached(Int32 page_counter) const {
  const UInt32 i = PageNumToCacheIndex(page_counter);
  return Has(i);
}

// Gives the number of cached pages before the first gap: with pages 1 and 2 held and the slot of
// page 3 empty, 2. A result of 0 has two meanings: page 1 is missing, or the record is closed
// without gaps.
Int32 PaginationStateRecord::FirstUncachedPage() const noexcept {
  if (m_records.Count() == 0 || !m_records.At(0)) return 0;
  for (UInt32 i = 0; i < m_records.Count(); ++i)
    if (!m_records.At(i)) return static_cast<Int32>(i);
  return m_closed ? 0 : static_cast<Int32>(m_records.Count());
}

// Takes the same kind of number as FirstUncachedPage returns: k is used directly as the slot
// index, so 2 empties the slot of page 3. The first call is there only to throw for k below 1. At
// or past the end there is nothing to empty, but the record is reopened so that it no longer
// counts as finished.
void PaginationStateRecord::DropCachedPage(Int32 k) {
  PageNumToCacheIndex(k);
  if (static_cast<UInt32>(k) >= m_records.Count()) {
    m_closed = false;
    return;
  }
  m_records.At(static_cast<UInt32>(k)).reset();
}

// Sections are looked for in the chain of stored bodies, paragraphs and tables in the content of
// the stored body. A snapshot whose cut reports kPlacing is dropped whole, leaving a gap that
// FirstUncachedPage finds.
void PaginationStateRecord::OnElementUnlinked(iContentElement* element) {
  if (element == nullptr) return;
  const TypeMaskBits mask = element->TypeMask();
  const bool section = IsOfKind(mask, TypeMask::kSectionKind);
  // Paragraphs (0x2000) and tables (0x8000).
  const bool block = (mask & 0xA000u) != 0;
  if (!section && !block) return;
  for (auto& r : m_records) {
    if (!r) continue;
    auto* body = dynamic_cast<MutableSection*>(r->body);
    if (body == nullptr) continue;
    if (section) {
      if (CutChainAt(body, element) == ChainUse::kPlacing) {
        r.reset();
        continue;
      }
      // The counters refer to the section by pointer, apart from the body chain, so cutting the
      // chain does not clear this reference.
      if (r->counters.first_footnote_section == element) {
        // Forgotten: the next use names the section then placed.
        r->counters.first_footnote_section = nullptr;
        r->counters.counting.uses[CountingRecord::kNumberingScope] = 0;
      }
      continue;
    }
    if (CutChainAt(body->Content(), element) == ChainUse::kPlacing) r.reset();
  }
}

// Passes on the body, note and float chains of each stored page; empty slots have none.
void PaginationStateRecord::KeepAlive() const {
  for (const auto& r : m_records) {
    if (!r) continue;
    KeepChainAlive(r->body);
    for (iMutableElement* n : r->notes) KeepChainAlive(n);
    for (iMutableElement* f : r->floats) KeepChainAlive(f);
  }
}

}  // namespace Layout
}  // namespace zel
