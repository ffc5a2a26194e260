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
class iTextStyle;
class TextRunSpans;
}  // namespace Layout
}  // namespace zel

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

// What the collector reads of a laid-out text run.
struct CollectedTextRun {
  const void* element = nullptr;
  // The run's whole text and the style it is drawn with.
  StringRef text;
  const iTextStyle* style = nullptr;
  // Its spans (offsets relative to the run's text), the first not yet
  // collected and the limit of spans laid out.
  const TextRunSpans* spans = nullptr;
  UInt32 first_uncollected = 0;
  UInt32 span_limit = 0xFFFFFFFFu;
  // The run starts its text (no correction against a partly collected run).
  bool starts_text = true;
};

// Appends UTF-8 text to UTF-16 `text` and, when given, the running byte
// counts to `offsets` (whose last value is the count so far): the two
// units of a character above U+FFFF both carry the count after it. A byte
// that starts no character, or a sequence cut off at the end, takes one
// U+FFFD and counts one byte, so the walk always reaches the end and the
// counts stay those of the source.
void AppendUtf16(const StringRef& utf8, std::vector<UInt16>& text, std::vector<UInt32>* offsets);

class ParagraphTextCollector {
 public:
  // A new current entry.
  ParagraphTextEntry& BeginParagraph();
  ParagraphTextEntry* Current() { return m_entries.empty() ? nullptr : &m_entries.back(); }
  // `text_length`: the length of the element's text when it is a run.
  void RegisterElement(const void* element, UInt32 text_length = 0);
  void SetDisabled(bool on) noexcept { m_disabled = on; }

  // Appends UTF-8 text through AppendUtf16.
  void AppendText(const StringRef& utf8);
  // A tab with its own run and a left-to-right mark.
  void AddTab();
  // The run's spans not yet collected, with a run record and, where the
  // direction changes or a tab precedes, a direction mark; with `flag` set
  // and a context mode of 3 the mark is right to left.
  void AddTextRun(const CollectedTextRun& run, bool flag, Int32 context_mode);
  // The run whose text was only partly collected, for the next collection.
  const void* LastRegistered() const noexcept { return m_last_registered; }

 private:
  std::deque<ParagraphTextEntry> m_entries;  // entries stay where they are
  bool m_disabled = false;
  const void* m_last_registered = nullptr;
  UInt32 m_last_registered_length = 0;
};

}  // namespace Layout
}  // namespace zel
