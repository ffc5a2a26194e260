/*
 * Opens pages, names and outlines of a linearized file from the bytes that have arrived so far.
 * Open finds the linearization dictionary at the head of the file and loads the hint stream it
 * points to; the tables read from it then supply byte ranges and object counts. Page lookups map a
 * document index to a hint-table index, gather its ranges, and either wait for them or hand out a
 * placeholder. Names and outlines are polled instead: repeated calls recheck the bytes, and flags
 * under one mutex record completion and wake waiting threads.
 */
#include "SDF/LinearizedDownload.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/NumberConvert.h"
#include "SDF/Objects.h"
#include "SDF/Placeholders.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt64 kHeadBytes = 1024;

// "num gen obj" at the start of `text` (after blanks); 0 when there is none.
UInt32 ObjectNumberAt(const std::string& text, std::size_t at) {
  unsigned long num = 0, gen = 0;
  char word[4] = {};
  // The width 3 leaves room for the terminator in `word` and lets "12 0 obj<<" match, since
  // reading stops after "obj".
  if (std::sscanf(text.c_str() + at, " %lu %lu %3s", &num, &gen, word) != 3 || std::strcmp(word, "obj") != 0) return 0;
  return num <= 0x7FFFFFFFul ? static_cast<UInt32>(num) : 0;
}

std::string Bytes(Download::DownloadState& state, UInt64 at, UInt64 n) {
  // Cuts the request at the end of the file: 1024 bytes at 1000 of a 1500-byte file become 500,
  // and a start past the end gives 0 without the subtraction wrapping.
  n = std::min(n, state.GetFileSize() - std::min(at, state.GetFileSize()));
  ZEL_VERIFY(state.WaitForRange(at, n), "The bytes at %llu of the file did not arrive", static_cast<unsigned long long>(at));
  std::string out(static_cast<std::size_t>(n), '\0');
  state.CopyOut(at, reinterpret_cast<Byte*>(out.data()), n);
  return out;
}

UInt64 NumberOf(Obj* dict, const char* key, bool required = true) {
  Obj* v = dict->FindObj(Name(key));
  UInt64 out = 0;
  // A missing entry, a non-number and a number that does not fit UInt64 are treated alike: they
  // throw when required and count as 0 otherwise.
  if (!v || !v->IsNumber() || !TryToUInt64(v->GetNumber(), out)) {
    ZEL_VERIFY(!required, "The linearization dictionary has no valid %s", key);
    return 0;
  }
  return out;
}

}  // namespace

std::unique_ptr<LinearizedDownload> LinearizedDownload::Open(SDFDoc& doc, Download::DownloadState& state) {
  // The linearization dictionary is the first object of the file.
  const std::string head = Bytes(state, 0, kHeadBytes);
  std::size_t at = 0;
  // Steps over the leading comment lines, such as "%PDF-1.4", to the first object. A head that
  // ends within these lines counts as not linearized.
  while (at < head.size() && head[at] == '%') {
    const std::size_t eol = head.find_first_of("\r\n", at);
    if (eol == std::string::npos) return nullptr;
    at = head.find_first_not_of("\r\n", eol);
    if (at == std::string::npos) return nullptr;
  }
  const UInt32 num = ObjectNumberAt(head, at);
  if (num == 0) return nullptr;
  Indirect* entry = doc.GetObj(num);
  Obj* lin = entry ? entry->Resolve() : nullptr;
  if (!lin || !lin->IsDict() || !lin->FindObj(Name("Linearized"))) return nullptr;

  std::unique_ptr<LinearizedDownload> d(new LinearizedDownload(doc, state));
  const UInt64 pages = NumberOf(lin, "N");
  ZEL_VERIFY(pages >= 1 && pages <= 0xFFFFFFu, "A linearized file of %llu pages", static_cast<unsigned long long>(pages));
  d->m_pages = static_cast<UInt32>(pages);
  // Holding the number at the limit keeps the narrowing cast from wrapping a huge value into some
  // other object's number.
  d->m_first_page_object = static_cast<UInt32>(std::min<UInt64>(NumberOf(lin, "O"), 0x7FFFFFFF));
  Obj* h = lin->FindObj(Name("H"));
  ZEL_VERIFY(h && h->IsArray() && h->Size() >= 2, "The linearization dictionary has no hint stream");
  UInt64 h_offset = 0, h_length = 0;
  // The offset is checked before it is subtracted, so the remainder cannot wrap, and comparing the
  // length with that remainder avoids an overflowing sum. In a 5000-byte file an offset of 4000
  // allows a length of up to 1000.
  ZEL_VERIFY(TryToUInt64(h->GetAt(0)->GetNumber(), h_offset) && TryToUInt64(h->GetAt(1)->GetNumber(), h_length) &&
                 h_offset < state.GetFileSize() && h_length <= state.GetFileSize() - h_offset,
             "The hint stream lies outside the file");
  // The hint stream object, read once its bytes are there.
  const std::string hint_text = Bytes(state, h_offset, h_length);
  // The dictionary gives only a position, so the object number is taken from the text found there
  // and then looked up in the document.
  const UInt32 hint_num = ObjectNumberAt(hint_text, 0);
  ZEL_VERIFY(hint_num != 0, "No object at the hint stream's offset");
  Obj* hint = doc.GetObj(hint_num) ? doc.GetObj(hint_num)->Resolve() : nullptr;
  ZEL_VERIFY(hint && hint->IsStream(), "The hint stream is no stream");
  std::vector<Byte> data;
  {
    Filters::Filter::Ptr f = hint->GetDecodedStream();
    Filters::FilterReader r(f.get());
    r.ReadAll(data);
  }
  HintTableLayout layout;
  // S is required, while the other offsets keep the layout's defaults when absent. O here is the
  // outline table's offset, unlike the O of the linearization dictionary, which is the first
  // page's object number.
  layout.shared_offset = NumberOf(hint, "S");
  if (hint->FindObj(Name("T"))) layout.thumbnail_offset = NumberOf(hint, "T");
  if (hint->FindObj(Name("O"))) layout.outline_offset = NumberOf(hint, "O");
  if (hint->FindObj(Name("E"))) layout.names_offset = NumberOf(hint, "E");
  layout.page_count = d->m_pages;
  layout.hint_offset = h_offset;
  layout.hint_length = h_length;
  layout.file_length = state.GetFileSize();
  d->m_hints = HintTables::Read(data.data(), data.size(), layout);
  return d;
}

void LinearizedDownload::SetPageRemap(std::map<UInt32, UInt32> remap) { m_page_remap = std::move(remap); }

UInt32 LinearizedDownload::RemapPage(UInt32 index) const {
  if (m_page_remap.empty()) return index;
  // operator[] inserts missing indices, which is why the map is mutable in this const method.
  return m_page_remap[index];
}

std::vector<FileRange> LinearizedDownload::GetPageRanges(UInt32 index) const {
  const UInt32 hint_page = RemapPage(index);
  std::vector<FileRange> ranges{m_hints.GetPageRange(hint_page)};
  for (const FileRange& r : m_hints.GetSharedRanges(hint_page)) ranges.push_back(r);
  return ranges;
}

void LinearizedDownload::RequestPage(UInt32 index) {
  for (const FileRange& r : GetPageRanges(index)) m_state.RequestRange(r.start, r.length);
}

bool LinearizedDownload::IsPageDownloaded(UInt32 index) const {
  if (index >= m_pages) return false;
  for (const FileRange& r : GetPageRanges(index))
    if (!m_state.HasRange(r.start, r.length)) return false;
  return true;
}

Obj* LinearizedDownload::GetPageForDownload(UInt32 index) {
  if (index >= m_pages) return nullptr;
  // All ranges are requested before the first wait, so the shared groups are already asked for
  // while the page's own bytes are awaited.
  RequestPage(index);
  for (const FileRange& r : GetPageRanges(index))
    if (!m_state.WaitForRange(r.start, r.length)) return nullptr;
  const UInt32 num = GetPageObjNum(index);
  ZEL_VERIFY(num != 0 && num < m_doc.XRefSize(), "Page %u's object %u is beyond the object table", index, num);
  return m_doc.GetObj(num);
}

Indirect* LinearizedDownload::GetDownloadPageEntry(UInt32 index) {
  if (index >= m_pages) return nullptr;
  if (IsPageDownloaded(index)) {
    const UInt32 num = GetPageObjNum(index);
    // An unusable object number falls through to the placeholder here, where GetPageForDownload
    // throws.
    if (num != 0 && num < m_doc.XRefSize()) return m_doc.GetObj(num);
  }
  if (m_placeholders.empty()) m_placeholders.assign(m_pages, nullptr);
  // The reference writes the new placeholder back into its slot, so later calls for the same page
  // return the same entry.
  Indirect*& placeholder = m_placeholders[index];
  if (!placeholder) placeholder = GetDummyPage(m_doc.GetImpl());
  return placeholder;
}

UInt32 LinearizedDownload::GetPageObjNum(UInt32 index) const {
  if (index >= m_pages) return 0;
  return HintPageObjNum(RemapPage(index));
}

UInt32 LinearizedDownload::HintPageObjNum(UInt32 index) const {
  if (index >= m_pages || index >= m_hints.GetPages().size()) return 0;
  // The first page's object is named by the dictionary; the other pages'
  // sections are numbered from 1 in page order, each starting with its page.
  if (index == 0) return m_first_page_object;
  // With object counts 20, 5, 7 and 4, index 1 gets number 1, index 2 gets 1 + 5 = 6 and index 3
  // gets 6 + 7 = 13; the first page's 20 are not counted. The sum is 64 bits wide so that an
  // overflow is noticed and answered with 0.
  UInt64 num = 1;
  for (UInt32 i = 1; i < index; ++i) num += m_hints.GetPages()[i].objects;
  return num > 0xFFFFFFFFu ? 0 : static_cast<UInt32>(num);
}

UInt32 LinearizedDownload::GetPageNumber(UInt32 obj_num) const {
  if (obj_num == 0 || m_pages == 0) return 0;
  if (obj_num == GetPageObjNum(0)) return 1;
  // Index 0 stays out of the search because its number comes from the dictionary and not from the
  // running sum. With page numbers 1, 6 and 13 at indices 1 to 3, a search for 13 tries index 2,
  // moves lo to 3 and returns page number 4.
  UInt32 lo = 1, hi = m_pages;  // 0-based indices [lo, hi)
  while (lo < hi) {
    const UInt32 mid = lo + (hi - lo) / 2;
    const UInt32 num = GetPageObjNum(mid);
    if (num == obj_num) return mid + 1;
    if (num < obj_num)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

bool LinearizedDownload::IsPageAvailable(const Obj* page) const {
  if (m_state.IsComplete() || !page) return true;
  const UInt32 n = GetPageNumber(page->GetObjNum());
  return n == 0 || IsPageDownloaded(n - 1);
}

Obj* LinearizedDownload::GetNamesWhileDownloading() {
  Obj* root = m_doc.GetRoot();
  if (!root) return nullptr;
  // Does not block: one call sends the request, and a later call made after the bytes have arrived
  // marks the section complete and returns the entry.
  RequestNames();
  return AreNamesComplete() ? root->FindObj("Names") : nullptr;
}

Obj* LinearizedDownload::GetOutlinesWhileDownloading() {
  Obj* root = m_doc.GetRoot();
  if (!root) return nullptr;
  RequestOutlines();
  return AreOutlinesComplete() ? root->FindObj("Outlines") : nullptr;
}

Obj* LinearizedDownload::GetDestsWhileDownloading() {
  Obj* root = m_doc.GetRoot();
  // Dests depends on the names flag, so it stays null until RequestNames, which the other two
  // lookups also run, or MarkNamedDestsComplete has set it.
  return root && AreNamesComplete() ? root->FindObj("Dests") : nullptr;
}

bool LinearizedDownload::AreNamesComplete() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_names_complete;
}

bool LinearizedDownload::AreOutlinesComplete() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_outlines_complete;
}

bool LinearizedDownload::IsNamesNoticeRaised() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_names_notice;
}

void LinearizedDownload::MarkOutlinesComplete() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outlines_complete = true;
  if (m_names_complete) {
    m_outline_notice = true;
    m_notice_pending = false;
    m_notice.notify_all();
  } else {
    m_notice_pending = true;
  }
}

void LinearizedDownload::MarkNamedDestsComplete() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_names_complete = true;
  // Pending means that the outline arrived first and its notice was held back for the names.
  if (m_notice_pending) {
    m_outline_notice = true;
    m_notice_pending = false;
    m_notice.notify_all();
  }
  m_names_notice = true;
  m_notice.notify_all();
}

bool LinearizedDownload::WaitForOutlineNotice(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A section without bytes was complete at once and raised no notice.
  return m_notice.wait_for(lock, limit, [&] { return m_outline_notice || (m_outlines_complete && m_names_complete); });
}

bool LinearizedDownload::RequestSection(const FileRange& range, std::set<UInt64>& pending, bool complete) {
  if (complete || range.length == 0) return true;
  // A non-empty set marks a request already sent, so repeated polling only rechecks the range. It
  // is emptied once the bytes are there.
  if (pending.empty()) {
    Download::AddChunksFromRange(pending, range.start, range.length, nullptr, m_state.GetChunkSize());
    m_state.RequestRange(range.start, range.length);
  }
  if (!m_state.HasRange(range.start, range.length)) return false;
  pending.clear();
  return true;
}

void LinearizedDownload::RequestNames() {
  const FileRange range = m_hints.GetNamesRange();
  const bool was = AreNamesComplete();
  if (was || !RequestSection(range, m_names_pending, was)) return;
  // The lock is taken inside this branch because MarkNamedDestsComplete locks the same
  // non-recursive mutex itself.
  if (range.length == 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names_complete = true;
  } else {
    MarkNamedDestsComplete();
  }
}

void LinearizedDownload::RequestOutlines() {
  // Names go first, so an empty names section is already complete when MarkOutlinesComplete tests
  // its flag, and the outline notice is raised at once instead of being left pending.
  RequestNames();
  const FileRange range = m_hints.GetOutlineRange();
  const bool was = AreOutlinesComplete();
  if (was || !RequestSection(range, m_outline_pending, was)) return;
  if (range.length == 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outlines_complete = true;
  } else {
    MarkOutlinesComplete();
  }
}

}  // namespace SDF
}  // namespace zel
