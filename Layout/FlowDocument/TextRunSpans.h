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
  // The break classes a split reads: spaces, a word with its space, a piece
  // of a cut span, a span ending in a closing mark.
  static constexpr UInt32 kSpaceClass = 0;
  static constexpr UInt32 kWordSpaceClass = 1;
  static constexpr UInt32 kSplitClass = 3;
  static constexpr UInt32 kClosingPunctClass = 7;

  // What the run has placed on the current line: its glyph runs (each with
  // its total advance and the leading offset justification moves), the
  // advances added per direction (0 left, 1 up, 2 right, 3 down), their
  // sums on the two axes and where the last placed glyph ended.
  struct PlacedGlyphRun {
    Int32 total_advance = 0;
    Int32 leading_offset = 0;
  };
  struct LineAccumulators {
    std::vector<PlacedGlyphRun> runs;
    Int32 per_direction[4] = {0, 0, 0, 0};
    Int64 x_sum = 0;
    Int64 y_sum = 0;
    Int32 end_x = 0;
    Int32 end_y = 0;
    UInt8 direction = 2;  // the line's inline direction
  };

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

  // The first span not yet placed, in reading order.
  UInt32 CurrentIndex() const noexcept { return m_current; }
  void SetCurrentIndex(UInt32 i) noexcept { m_current = i; }
  // The run's text not yet placed, given its whole text: for a run served
  // from its end (right to left) the text up to the end of the current
  // span, else the text from the current span's start; empty once every
  // span is placed. A span outside the text is a fault.
  StringRef RemainingText(StringRef full, bool right_to_left) const;
  // Cuts the current span after `placed_bytes` (of `placed_glyphs` glyphs)
  // placed at a line end: the placed part becomes a split piece, the rest
  // (a split piece, or a word with its space or a closing mark as before)
  // becomes the current span. Nothing for 0 bytes; more bytes than the
  // span holds is a fault.
  void SplitCurrentSpan(UInt32 placed_glyphs, UInt32 placed_bytes);
  // Moves the current span past the space spans at a line break.
  void SkipSpacesAtBreak() noexcept;

  // The style's scale (units per shaped advance unit) and the values in
  // units it gives, rounded to the nearest, ties to even.
  void SetScale(double scale) noexcept { m_scale = scale; }
  double Scale() const noexcept { return m_scale; }
  Int32 ScaledUnits(double advance) const noexcept;
  // The line's accumulators, cleared for a new line along `direction`.
  void ResetLineAccumulators(UInt8 direction) noexcept;
  // An advance of `units` along direction d (an extra width of
  // justification, an inline border's inset).
  void AddAdvance(UInt8 d, Int32 units) noexcept;
  // A glyph run placed on the line, its pen ending at (end_x, end_y).
  void AddPlacedGlyphRun(Int32 total_advance, Int32 leading_offset, Int32 end_x, Int32 end_y);
  // An extra width (units) given to the last placed run: its total grows
  // by the extra in shaped units (divided by the scale, rounded); the
  // leading offset by `leading_share` of that.
  void AddExtraToLastRun(Int32 extra_units, double leading_share) noexcept;
  const LineAccumulators& Line() const noexcept { return m_line; }

  // The first paragraph span whose end lies beyond `offset`.
  static UInt32 SpanAtOffset(const std::vector<SpanEntry>& spans, UInt64 offset) noexcept;
  // The first paragraph span from `from` whose end is at or after `offset`.
  static UInt32 SpanReachingEnd(const std::vector<SpanEntry>& spans, UInt32 from,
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
  UInt32 m_current = 0;
  double m_scale = 1.0;
  LineAccumulators m_line;
};

}  // namespace Layout
}  // namespace zel
