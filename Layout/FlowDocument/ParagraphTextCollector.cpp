/*
 * Builds each paragraph's text in UTF-16 at the end of the newest entry, while tabs and text runs
 * leave records and direction marks that point into it. BeginParagraph has to come first, since
 * without a current entry nothing is added. RegisterElement goes before the runs of an element,
 * because a record names its element by the index of the last one registered. The last registered
 * length outlives a call and lets a continued run state its offset in the longer text.
 */
#include "Layout/FlowDocument/ParagraphTextCollector.h"

#include "Common/Utf8.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/TextRunSpans.h"

namespace zel {
namespace Layout {

ParagraphTextEntry& ParagraphTextCollector::BeginParagraph() { return m_entries.emplace_back(); }

void ParagraphTextCollector::RegisterElement(const void* element, UInt32 text_length) {
  if (ParagraphTextEntry* e = Current()) e->elements.PushBack(element);
  m_last_registered = element;
  m_last_registered_length = text_length;
}

void AppendUtf16(const StringRef& utf8, std::vector<UInt16>& text, std::vector<UInt32>* offsets) {
  text.reserve(text.size() + utf8.size());
  if (offsets != nullptr) offsets->reserve(offsets->size() + utf8.size());
  const char* p = utf8.Data();
  size_t left = utf8.size();
  // Continues from the last count, so that several appends form one table: after "a" and then "é"
  // an entry's offsets are 0, 1, 3.
  UInt32 count = offsets != nullptr && !offsets->empty() ? offsets->back() : 0;
  while (left > 0) {
    UInt32 cp = 0;
    size_t n = Common::DecodeUtf8(p, left, cp);
    if (n == 0) n = 1, cp = 0xFFFD;
    count += static_cast<UInt32>(n);
    if (cp < 0x10000) {
      text.push_back(static_cast<UInt16>(cp));
      if (offsets != nullptr) offsets->push_back(count);
    } else {
      // U+1F600 becomes 0xD83D, 0xDE00. The low half needs no subtraction, as the low ten bits of
      // 0x10000 are zero.
      text.push_back(static_cast<UInt16>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<UInt16>(0xDC00 + (cp & 0x3FF)));
      if (offsets != nullptr) offsets->insert(offsets->end(), 2, count);
    }
    p += n;
    left -= n;
  }
}

void ParagraphTextCollector::AppendText(const StringRef& utf8) {
  if (ParagraphTextEntry* e = Current()) AppendUtf16(utf8, e->text, &e->utf8_offsets);
}

void ParagraphTextCollector::AddTab() {
  if (m_disabled) return;
  ParagraphTextEntry* e = Current();
  if (e == nullptr) return;
  // Read before the tab is appended, so that the run and the mark both point at the tab itself.
  const UInt32 at = static_cast<UInt32>(e->text.size());
  const UInt32 element = e->elements.empty() ? 0xFFFFFFFFu : e->elements.size() - 1;
  e->runs.PushBack(TextRunRecord{at, 1, element, 0, 0});
  e->direction_marks.PushBack(DirectionMark{0, at});
  AppendText(StringRef("\t", 1));
}

void ParagraphTextCollector::AddTextRun(const CollectedTextRun& run, bool flag, Int32 context_mode) {
  if (m_disabled || run.spans == nullptr) return;
  ParagraphTextEntry* e = Current();
  if (e == nullptr) return;
  const UInt32 first = run.first_uncollected;
  const UInt32 count = run.spans->Count() < run.span_limit ? run.spans->Count() : run.span_limit;
  if (first >= count) return;
  // With 10 bytes registered and 6 in a continued run the correction is -4, so a span at offset 0
  // is recorded at 4.
  const Int64 correction =
      run.starts_text ? 0 : Int64{run.text.size()} - Int64{m_last_registered_length};
  const UInt8 d = run.style != nullptr && run.style->GetRightToLeft() ? 1 : 0;
  const UInt32 at = static_cast<UInt32>(e->text.size());
  const bool after_tab = !e->text.empty() && e->text.back() == '\t';
  if (e->direction_marks.empty() || e->runs.empty() || e->runs.Back().direction != d || after_tab) {
    // Only the mark is forced; the run record keeps the direction of its style, with which the
    // next run is compared.
    const UInt8 mark = flag && context_mode == 3 ? 1 : d;
    e->direction_marks.PushBack(DirectionMark{mark, at});
  }
  const UInt32 element = e->elements.empty() ? 0xFFFFFFFFu : e->elements.size() - 1;
  const Int64 offset = Int64{run.spans->At(first).offset} - correction;
  e->runs.PushBack(TextRunRecord{at, 0, element, static_cast<UInt32>(offset < 0 ? 0 : offset), d});
  bool reaches_end = false;
  for (UInt32 i = first; i < count; ++i) {
    const SpanEntry span = run.spans->At(i);
    if (span.offset >= run.text.size()) continue;
    const UInt32 length = span.length < run.text.size() - span.offset ? span.length : run.text.size() - span.offset;
    AppendText(run.text.SubStr(static_cast<Int32>(span.offset), length));
    // Added in 64 bits, since offset plus length could wrap in 32.
    if (UInt64{span.offset} + span.length == run.text.size()) reaches_end = true;
  }
  if (!reaches_end) {
    m_last_registered = run.element;
    m_last_registered_length = run.text.size();
  }
  // Known only now, because the length counts UTF-16 units and not the bytes of the spans.
  e->runs.Back().length = static_cast<UInt32>(e->text.size()) - at;
}

}  // namespace Layout
}  // namespace zel
