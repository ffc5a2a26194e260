/*
 * Keeps the measured spans of a run and the running sums of the line it is placed on. Build
 * measures pieces until one ends on a paragraph span boundary, then borrows the paragraph's spans
 * as a window and measures the tail. In the window state the entries are the leading part of
 * m_own, the window and the rest of m_own; in the plain state m_own holds them all. Count and At
 * hide the difference, and Materialize flattens the window before entries are changed. The
 * paragraph's vector must stay alive and unchanged while a window refers to it.
 */
#include "Layout/FlowDocument/TextRunSpans.h"

#include <algorithm>
#include <cmath>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {
namespace {

constexpr UInt64 kMaxEntries = 268435200;

// Added in 64 bits, as a 32-bit sum of offset and length could wrap and upset the searches below.
UInt64 EndOf(const SpanEntry& s) { return UInt64{s.offset} + s.length; }

// Called before m_own or the line's runs grow, so a throw leaves those lists as they were.
void CheckRoom(std::size_t count) {
  if (count >= kMaxEntries) {
    throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71,
                                   "Common/AlignedBufferStorage", "GrowHeapArray",
                                   "required buffer exceeds maximum size", Common::Exception::Code(0));
  }
}

// Measures the piece at run offset d; its length is kept within 1 and the
// rest of the run, so a measuring fault cannot stall or overrun the walk.
SpanEntry MeasurePiece(const SpanMeasure& measure, StringRef run, UInt32 d) {
  const StringRef rest(run.Data() + d, run.size() - d);
  SpanEntry piece = measure(rest);
  if (piece.length == 0) piece.length = 1;
  if (piece.length > rest.size()) piece.length = rest.size();
  piece.offset = d;
  return piece;
}

}  // namespace

// Finds the span that contains `offset` by binary search, so the spans must be in ascending order.
// With spans ending at 5 and 8, offset 5 gives index 1 and offset 8 gives 2, the size.
UInt32 TextRunSpans::SpanAtOffset(const std::vector<SpanEntry>& spans, UInt64 offset) noexcept {
  auto it = std::partition_point(spans.begin(), spans.end(),
                                 [offset](const SpanEntry& s) { return EndOf(s) <= offset; });
  return static_cast<UInt32>(it - spans.begin());
}

// Unlike SpanAtOffset, accepts a span that ends exactly at `offset`: with ends 5 and 8, offset 5
// gives index 0. Build takes the answer as an exclusive end, so the span reaching the run's end is
// left out and that text is measured again.
UInt32 TextRunSpans::SpanReachingEnd(const std::vector<SpanEntry>& spans, UInt32 from,
                                              UInt64 offset) noexcept {
  if (from >= spans.size()) return static_cast<UInt32>(spans.size());
  auto it = std::partition_point(spans.begin() + from, spans.end(),
                                 [offset](const SpanEntry& s) { return EndOf(s) < offset; });
  return static_cast<UInt32>(it - spans.begin());
}

void TextRunSpans::Build(const std::vector<SpanEntry>& paragraph, UInt32 base, StringRef run_text,
                         const SpanMeasure& measure, bool reversed) {
  // Entries kept from an earlier build are made whole first, so the new
  // spans follow every one of them.
  if (m_state == kWindow) Materialize();
  // Materialize reads the paragraph, base and direction of the earlier build, so they may be
  // overwritten only after it has run.
  m_paragraph = &paragraph;
  m_base = base;
  m_run_length = run_text.size();
  m_reversed = reversed;
  if (run_text.empty()) {
    m_state = kPlain;
    return;
  }
  std::vector<SpanEntry> local;
  UInt32 j = SpanAtOffset(paragraph, base);
  UInt32 d = 0;
  bool aligned = false;
  // Leading pieces, up to the first paragraph span boundary.
  for (;;) {
    CheckRoom(local.size());
    const SpanEntry piece = MeasurePiece(measure, run_text, d);
    local.push_back(piece);
    d += piece.length;
    if (d >= m_run_length) break;
    while (j < paragraph.size() && EndOf(paragraph[j]) < UInt64{base} + d) ++j;
    // Paragraph spans can be reused only from a point where a measured piece ends on a boundary. A
    // piece that crosses one moves j on and measuring continues; past the last span no match can
    // come, and the trailing loop takes the rest.
    if (j < paragraph.size() && UInt64{base} + d == EndOf(paragraph[j])) {
      aligned = true;
      break;
    }
    if (j >= paragraph.size()) break;
  }
  const UInt32 leading = static_cast<UInt32>(local.size());
  UInt32 window_start = 0, window_end = 0;
  if (aligned) {
    window_start = j + 1;
    // With paragraph ends 5, 8 and 12, base 2 and a run of 10 bytes, a first piece of 3 bytes ends
    // at 5. The window is then the span from 5 to 8, d jumps to 6, and the last 4 bytes are
    // measured.
    window_end = SpanReachingEnd(paragraph, window_start, UInt64{base} + m_run_length);
    if (window_end < window_start) window_end = window_start;
    if (window_end > window_start) d = static_cast<UInt32>(EndOf(paragraph[window_end - 1]) - base);
  }
  // Trailing pieces.
  while (d < m_run_length) {
    CheckRoom(local.size());
    const SpanEntry piece = MeasurePiece(measure, run_text, d);
    local.push_back(piece);
    d += piece.length;
  }
  // With no earlier entries the window is kept as two indexes and nothing is copied; At applies
  // the reversal when it reads.
  if (m_own.empty()) {
    m_own = std::move(local);
    m_leading = leading;
    m_window_start = window_start;
    m_window_end = window_end;
    m_state = kWindow;
    return;
  }
  // Entries are already present: insert the window, reverse, append.
  std::vector<SpanEntry> merged(local.begin(), local.begin() + leading);
  for (UInt32 w = window_start; w < window_end; ++w) {
    SpanEntry e = paragraph[w];
    e.offset -= base;
    merged.push_back(e);
  }
  merged.insert(merged.end(), local.begin() + leading, local.end());
  // Only the new entries are turned round; those of earlier builds keep their order. At does not
  // mirror in the plain state, so the stored order must be final.
  if (reversed) std::reverse(merged.begin(), merged.end());
  CheckRoom(m_own.size() + merged.size());
  m_own.insert(m_own.end(), merged.begin(), merged.end());
  m_leading = 0;
  m_window_start = m_window_end = 0;
  m_state = kPlain;
}

void TextRunSpans::Materialize() {
  if (m_state != kWindow) return;
  std::vector<SpanEntry> entries(m_own.begin(), m_own.begin() + m_leading);
  for (UInt32 w = m_window_start; w < m_window_end; ++w) entries.push_back(WindowEntry(w - m_window_start));
  entries.insert(entries.end(), m_own.begin() + m_leading, m_own.end());
  // Stored in the order At gave before, so an index names the same entry after flattening and
  // m_current stays valid.
  if (m_reversed) std::reverse(entries.begin(), entries.end());
  CheckRoom(entries.size());
  m_own = std::move(entries);
  m_leading = 0;
  m_window_start = m_window_end = 0;
  m_state = kPlain;
}

UInt32 TextRunSpans::Count() const noexcept {
  if (m_state == kWindow) return static_cast<UInt32>(m_own.size()) + (m_window_end - m_window_start);
  return static_cast<UInt32>(m_own.size());
}

SpanEntry TextRunSpans::WindowEntry(UInt32 i) const noexcept {
  SpanEntry e = (*m_paragraph)[m_window_start + i];
  e.offset -= m_base;
  return e;
}

SpanEntry TextRunSpans::At(UInt32 i) const noexcept {
  if (m_state != kWindow) return i < m_own.size() ? m_own[i] : SpanEntry{};
  const UInt32 count = Count();
  if (i >= count) return SpanEntry{};
  // The index is mirrored first and then looked up. With one leading, one window and one trailing
  // entry, index 2 skips the window and reads m_own[1].
  if (m_reversed) i = count - 1 - i;
  const UInt32 window = m_window_end - m_window_start;
  if (i < m_leading) return m_own[i];
  if (i < m_leading + window) return WindowEntry(i - m_leading);
  return m_own[i - window];
}

StringRef TextRunSpans::RemainingText(StringRef full, bool right_to_left) const {
  if (m_current >= Count()) return StringRef();
  const SpanEntry span = At(m_current);
  // Right to left, the text still to place runs from the start to the end of the current span;
  // left to right, from the span's start to the end. In 12 bytes, a span at 3 of length 4 gives
  // the first 7 or the last 9.
  if (right_to_left) {
    const UInt64 count = UInt64{span.offset} + span.length;
    if (count > full.size())
      throw LayoutAssertException("(count <= orig.size())", __LINE__, "Layout/FlowDocument/impl/SimpleTextRun",
                                  "RemainingText", "count <= orig.size()");
    return StringRef(full.Data(), static_cast<UInt32>(count));
  }
  if (span.offset > full.size())
    throw LayoutAssertException("(start <= orig.size())", __LINE__, "Layout/FlowDocument/impl/SimpleTextRun",
                                "RemainingText", "start <= orig.size()");
  return StringRef(full.Data() + span.offset, full.size() - span.offset);
}

void TextRunSpans::SplitCurrentSpan(UInt32 placed_glyphs, UInt32 placed_bytes) {
  (void)placed_glyphs;  // the glyphs are shaped again where the rest is placed
  if (placed_bytes == 0) return;
  Materialize();
  if (m_current >= m_own.size() || m_own[m_current].length < placed_bytes)
    throw LayoutAssertException("(part_1.m_size >= num_chars)", __LINE__, "Layout/FlowDocument/impl/TextRunSpans",
                                "SplitCurrentSpan", "part_1.m_size >= num_chars");
  CheckRoom(m_own.size() + 1);
  // A span at 10 of length 6 with 4 bytes placed becomes 10 with length 4 and 14 with length 2,
  // and m_current moves to the second. `first` is edited before the insert, which may move the
  // storage and leave the reference dangling.
  SpanEntry second = m_own[m_current];
  SpanEntry& first = m_own[m_current];
  first.length = placed_bytes;
  second.offset += placed_bytes;
  second.length -= placed_bytes;
  if (second.break_class != kWordSpaceClass && second.break_class != kClosingPunctClass)
    second.break_class = kSplitClass;
  first.break_class = kSplitClass;
  m_own.insert(m_own.begin() + m_current + 1, second);
  ++m_current;
}

void TextRunSpans::SkipSpacesAtBreak() noexcept {
  // m_current may stop at Count, where RemainingText answers with an empty text.
  const UInt32 count = Count();
  if (count == 0 && m_line.runs.empty()) return;
  while (m_current < count && At(m_current).break_class == kSpaceClass) ++m_current;
}

Int32 TextRunSpans::ScaledUnits(double advance) const noexcept {
  const double v = advance * m_scale;
  // Only NaN differs from itself. It is caught here, and the clamp comes before the cast, because
  // converting NaN or an out-of-range double to an integer is undefined.
  if (!(v == v)) return 0;
  return static_cast<Int32>(std::clamp(std::nearbyint(v), -1073741823.0, 1073741823.0));
}

void TextRunSpans::ResetLineAccumulators(UInt8 direction) noexcept {
  // Only the line's sums are cleared; the spans and m_current stay, so the next line goes on from
  // the current span.
  m_line.runs.clear();
  for (Int32& v : m_line.per_direction) v = 0;
  m_line.x_sum = m_line.y_sum = 0;
  m_line.end_x = m_line.end_y = 0;
  m_line.direction = direction & 3;
}

void TextRunSpans::AddAdvance(UInt8 d, Int32 units) noexcept {
  d &= 3;
  // The sum per direction keeps the sign of `units`, while the axis sums are signed by direction:
  // 50 units in direction 0 add 50 here and take 50 from x_sum.
  m_line.per_direction[d] = static_cast<Int32>(
      std::clamp<Int64>(Int64{m_line.per_direction[d]} + units, -1073741823, 1073741823));
  // Left and up count against the axis.
  const Int64 signed_units = (d == 0 || d == 1) ? -Int64{units} : Int64{units};
  if ((d & 1) == 0) m_line.x_sum += signed_units;
  else m_line.y_sum += signed_units;
}

void TextRunSpans::AddPlacedGlyphRun(Int32 total_advance, Int32 leading_offset, Int32 end_x, Int32 end_y) {
  CheckRoom(m_line.runs.size());
  m_line.runs.push_back(PlacedGlyphRun{total_advance, leading_offset});
  // The end position is replaced, not summed, so it is that of the latest run.
  m_line.end_x = end_x;
  m_line.end_y = end_y;
}

void TextRunSpans::AddExtraToLastRun(Int32 extra_units, double leading_share) noexcept {
  if (m_line.runs.empty() || m_scale == 0 || !(m_scale == m_scale)) return;
  // Dividing by the scale undoes ScaledUnits: 30 extra units at scale 0.5 add 60 to the advance,
  // and a leading share of 0.5 moves the offset by 30 of those.
  const double shaped = std::nearbyint(extra_units / m_scale);
  const double clamped = std::clamp(shaped, -1073741823.0, 1073741823.0);
  PlacedGlyphRun& run = m_line.runs.back();
  run.total_advance = static_cast<Int32>(std::clamp<Int64>(Int64{run.total_advance} + static_cast<Int64>(clamped),
                                                           -1073741823, 1073741823));
  const double lead = std::nearbyint(clamped * leading_share);
  run.leading_offset = static_cast<Int32>(
      std::clamp<Int64>(Int64{run.leading_offset} + static_cast<Int64>(lead), -1073741823, 1073741823));
}

}  // namespace Layout
}  // namespace zel
