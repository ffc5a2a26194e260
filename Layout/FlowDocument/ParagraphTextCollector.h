// The text of paragraphs collected in logical order as UTF-16 for the
// bidirectional reordering of lines, with the byte offsets back into the
// UTF-8 source, the direction marks and the runs the text came from.
#pragma once

#include <deque>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

struct DirectionMark {
  UInt8 direction;  // 1 right to left
  UInt32 position;  // in text code units
};

struct TextRunRecord {
  UInt32 start;
  UInt32 length;
  UInt32 element;
  UInt32 offset;
  UInt8 direction;
};

struct ParagraphTextEntry {
  FlexVector<const void*, 16> elements;
  std::vector<UInt16> text;
  FlexVector<DirectionMark, 8> direction_marks;
  // One more than the code units: running UTF-8 byte counts.
  std::vector<UInt32> utf8_offsets{0};
  FlexVector<TextRunRecord, 32> runs;
};

class ParagraphTextCollector {
 public:
  // A new current entry.
  ParagraphTextEntry& BeginParagraph();
  ParagraphTextEntry* Current() { return m_entries.empty() ? nullptr : &m_entries.back(); }
  void RegisterElement(const void* element);
  void SetDisabled(bool on) noexcept { m_disabled = on; }

  // Appends UTF-8 text (stopping at bytes that decode to nothing), pairs
  // of surrogates above U+FFFF sharing one offset.
  void AppendText(const StringRef& utf8);
  // A tab with its own run and a left-to-right mark.
  void AddTab();

 private:
  std::deque<ParagraphTextEntry> m_entries;  // entries stay where they are
  bool m_disabled = false;
};

}  // namespace Layout
}  // namespace zel
