#include "Layout/FlowDocument/TextRunSpans.h"

#include <algorithm>

#include "Common/AlignedBufferStorage.h"

namespace zel {
namespace Layout {
namespace {

constexpr UInt64 kMaxEntries = 268435200;

UInt64 EndOf(const SpanEntry& s) { return UInt64{s.offset} + s.length; }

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

UInt32 TextRunSpans::FirstSpanEndingAfter(const std::vector<SpanEntry>& spans, UInt64 offset) noexcept {
  auto it = std::partition_point(spans.begin(), spans.end(),
                                 [offset](const SpanEntry& s) { return EndOf(s) <= offset; });
  return static_cast<UInt32>(it - spans.begin());
}

UInt32 TextRunSpans::FirstSpanEndingAtOrAfter(const std::vector<SpanEntry>& spans, UInt32 from,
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
  m_paragraph = &paragraph;
  m_base = base;
  m_run_length = run_text.size();
  m_reversed = reversed;
  if (run_text.empty()) {
    m_state = kPlain;
    return;
  }
  std::vector<SpanEntry> local;
  UInt32 j = FirstSpanEndingAfter(paragraph, base);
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
    window_end = FirstSpanEndingAtOrAfter(paragraph, window_start, UInt64{base} + m_run_length);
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
  if (m_reversed) i = count - 1 - i;
  const UInt32 window = m_window_end - m_window_start;
  if (i < m_leading) return m_own[i];
  if (i < m_leading + window) return WindowEntry(i - m_leading);
  return m_own[i - window];
}

}  // namespace Layout
}  // namespace zel
