#include "Layout/FlowDocument/ParagraphTextCollector.h"

#include "Common/Utf8.h"

namespace zel {
namespace Layout {

ParagraphTextEntry& ParagraphTextCollector::BeginParagraph() { return m_entries.emplace_back(); }

void ParagraphTextCollector::RegisterElement(const void* element) {
  if (ParagraphTextEntry* e = Current()) e->elements.PushBack(element);
}

void ParagraphTextCollector::AppendText(const StringRef& utf8) {
  ParagraphTextEntry* e = Current();
  if (e == nullptr) return;
  e->text.reserve(e->text.size() + utf8.size());
  const char* p = utf8.Data();
  size_t left = utf8.size();
  while (left > 0) {
    UInt32 cp = 0;
    const size_t n = Common::DecodeUtf8(p, left, cp);
    if (n == 0) break;
    const UInt32 offset = e->utf8_offsets.back() + static_cast<UInt32>(n);
    if (cp < 0x10000) {
      e->text.push_back(static_cast<UInt16>(cp));
      e->utf8_offsets.push_back(offset);
    } else {
      e->text.push_back(static_cast<UInt16>(0xD800 + ((cp - 0x10000) >> 10)));
      e->text.push_back(static_cast<UInt16>(0xDC00 + (cp & 0x3FF)));
      e->utf8_offsets.push_back(offset);
      e->utf8_offsets.push_back(offset);
    }
    p += n;
    left -= n;
  }
}

void ParagraphTextCollector::AddTab() {
  if (m_disabled) return;
  ParagraphTextEntry* e = Current();
  if (e == nullptr) return;
  const UInt32 at = static_cast<UInt32>(e->text.size());
  const UInt32 element = e->elements.empty() ? 0xFFFFFFFFu : e->elements.size() - 1;
  e->runs.PushBack(TextRunRecord{at, 1, element, 0, 0});
  e->direction_marks.PushBack(DirectionMark{0, at});
  AppendText(StringRef("\t", 1));
}

}  // namespace Layout
}  // namespace zel
