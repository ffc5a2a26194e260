#include "Layout/Util/OutputHelpers.h"

namespace zel {
namespace Layout {

void ReportBoundingBox(const IntRect& rect, iBasicContentHandler& handler) {
  handler.OnBoundingBox(rect.x, rect.y, rect.width, rect.height, 1);
}

void PackRunRecord(const RunRecord& record, PackedRunRecord& target) {
  for (int i = 0; i < 4; ++i) target.rect[i] = record.rect[i];
  target.leading = record.leading;
  const std::size_t n = record.texts.size();
  target.first_length = n > 0 ? record.texts.front().size() : 0;
  target.last_length = n > 1 ? record.texts.back().size() : 0;
  target.inner_count = n >= 2 ? static_cast<Int32>(n - 2) : 0;
  target.inner.clear();
  if (n > 2) target.inner.assign(record.texts.begin() + 1, record.texts.end() - 1);
}

StructureTagTracker::Element* StructureTagTracker::Track(StringRef tag, UInt32 bits, StringRef current_path) {
  if (tag.empty()) return nullptr;
  ++m_counts[tag.ToStdString()];
  if ((bits & kBegin) != 0) {
    Element& e = m_elements[current_path.ToStdString()];
    if (e.tag.empty()) {
      e.path = current_path.ToStdString();
      e.tag = tag.ToStdString();
    }
    if (!e.open) {
      e.open = true;
      m_open.push_back(&e);
    }
    return &e;
  }
  if ((bits & kEnd) != 0) {
    Element* closing = nullptr;
    auto it = m_elements.find(current_path.ToStdString());
    if (it != m_elements.end() && it->second.open) {
      closing = &it->second;
    } else if (!m_open.empty()) {
      closing = m_open.back();
    }
    if (closing == nullptr) return nullptr;
    closing->open = false;
    for (std::size_t i = m_open.size(); i > 0; --i) {
      if (m_open[i - 1] == closing) {
        m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i - 1));
        break;
      }
    }
    return closing;
  }
  return nullptr;
}

UInt32 StructureTagTracker::UseCount(StringRef tag) const {
  auto it = m_counts.find(tag.ToStdString());
  return it == m_counts.end() ? 0 : it->second;
}

void AppendPendingElement(PendingChain& chain, iMutableElement* element, iMutableElement* other) {
  if (element == nullptr) return;
  if (other != nullptr) {
    element->SetSibling(other);
    chain.pending = other;
    return;
  }
  if (chain.pending == nullptr) {
    element->SetSibling(nullptr);
    return;
  }
  iMutableElement* pending = chain.pending;
  chain.finished.push_back(pending);
  pending->DetachFromPrev();
  if (pending != element) element->SetSibling(pending);
  chain.pending = nullptr;
}

}  // namespace Layout
}  // namespace zel
