// The span list of a text run. A paragraph's text is cut into spans once
// (words, space runs, dashes with their break and direction classes); a
// run's list refers to the paragraph's spans that lie wholly inside the run
// (the window) and measures only the pieces at its two ends itself.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

struct SpanEntry {
  UInt32 offset = 0;  // from the start of the text it belongs to
  UInt32 length = 0;  // bytes
  UInt32 break_class = 0;
  UInt32 direction_class = 0;
  bool operator==(const SpanEntry& o) const noexcept {
    return offset == o.offset && length == o.length && break_class == o.break_class &&
           direction_class == o.direction_class;
  }
};

// Measures one span from the front of a text: its length in bytes (at least
// 1 and at most the text's length are used), break class and direction
// class; the offset is ignored.
using SpanMeasure = std::function<SpanEntry(StringRef text)>;

class TextRunSpans {
 public:
  enum State : UInt8 { kNotBuilt = 0, kPlain = 1, kWindow = 2 };

  // `paragraph` are the paragraph's spans (offsets into the paragraph's
  // text), `base` the run's offset in that text, `run_text` the run's text.
  void Build(const std::vector<SpanEntry>& paragraph, UInt32 base, StringRef run_text,
             const SpanMeasure& measure, bool reversed);
  // Turns a window list into a plain one; nothing otherwise.
  void Materialize();

  State GetState() const noexcept { return m_state; }
  UInt32 Count() const noexcept;
  // Span i in reading order, its offset relative to the run.
  SpanEntry At(UInt32 i) const noexcept;
  UInt32 LeadingCount() const noexcept { return m_leading; }
  UInt32 WindowStart() const noexcept { return m_window_start; }
  UInt32 WindowEnd() const noexcept { return m_window_end; }
  const std::vector<SpanEntry>& OwnEntries() const noexcept { return m_own; }

  // The first paragraph span whose end lies beyond `offset`.
  static UInt32 FirstSpanEndingAfter(const std::vector<SpanEntry>& spans, UInt64 offset) noexcept;
  // The first paragraph span from `from` whose end is at or after `offset`.
  static UInt32 FirstSpanEndingAtOrAfter(const std::vector<SpanEntry>& spans, UInt32 from,
                                         UInt64 offset) noexcept;

 private:
  SpanEntry WindowEntry(UInt32 i) const noexcept;

  State m_state = kNotBuilt;
  UInt32 m_leading = 0;
  UInt32 m_window_start = 0;
  UInt32 m_window_end = 0;
  std::vector<SpanEntry> m_own;
  const std::vector<SpanEntry>* m_paragraph = nullptr;
  UInt32 m_base = 0;
  UInt32 m_run_length = 0;
  bool m_reversed = false;
};

}  // namespace Layout
}  // namespace zel
