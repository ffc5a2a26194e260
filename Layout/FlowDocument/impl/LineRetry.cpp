/*
 * Collects a line's text range by range, then runs the bidirectional algorithm over the ranges to
 * find where the line must be laid out again. Text comes in through SetCurrentRange and Collect,
 * RetryStartElement fills in the runs and embeddings, and EndRetry drops the ranges and allows
 * another search.
 */
#include "Layout/FlowDocument/impl/LineRetry.h"

#include <cmath>

#include "Common/UString.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/ParagraphTextCollector.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

void LineRetryRecord::SetCurrentRange(UInt32 range) {
  // A line has few ranges; a wild index is kept inside a sane bound.
  constexpr UInt32 kMaxRanges = 1u << 16;
  if (range >= kMaxRanges) range = kMaxRanges - 1;
  if (range >= m_ranges.size()) m_ranges.resize(range + 1);
  m_current = range;
}

void LineRetryRecord::Collect(Int32 element, StringRef utf8) {
  if (m_current >= m_ranges.size()) m_ranges.resize(m_current + 1);
  Range& r = m_ranges[m_current];
  // Negative means unset, so only the range's first piece of text names the element a retry starts
  // from.
  if (r.first_element < 0) r.first_element = element;
  AppendUtf16(utf8, r.text, nullptr);
}

Int32 LineRetryRecord::RetryStartElement(bool right_to_left, bool allow_retry) {
  if (m_active) return -1;
  Int32 start = -1;
  ICU::BidiWrapper bidi;
  bidi.SetEmbeddingStack(m_start_embeddings.data(), static_cast<UInt32>(m_start_embeddings.size()));
  auto open_embeddings = [&bidi](std::vector<UInt16>& out) {
    const ICU::EmbeddingView v = bidi.GetEmbeddingStack();
    out.assign(v.units, v.units + v.count);
  };
  for (Range& r : m_ranges) {
    // Recorded before the empty check, so a range without text has its embeddings too; the one
    // wrapper goes through the ranges in order.
    open_embeddings(r.embeddings);
    if (r.text.empty()) continue;
    r.used = true;
    const UString text(r.text.data(), static_cast<int>(r.text.size()));
    std::vector<ICU::BidiParagraph> paragraphs(1);
    paragraphs[0].level = right_to_left ? 1 : 0;
    bidi.CalculateRuns(text, paragraphs, false);
    r.runs.clear();
    for (Int32 i = 0; i < bidi.GetRunCount(); ++i) {
      const ICU::BidiRun run = bidi.GetRun(i);
      r.runs.push_back(VisualRunLength{run.length, run.rtl});
      r.reorders = r.reorders || run.rtl;
    }
    // The loop goes on past the first reordering range, so the later ranges get their runs as
    // well.
    if (r.reorders && start < 0) start = r.first_element;
  }
  open_embeddings(m_end_embeddings);
  if (start < 0) {
    // Drops the ranges but not m_end_embeddings, which stays readable.
    ClearLine();
    return -1;
  }
  if (allow_retry) m_active = true;
  return start;
}

void LineRetryRecord::EndRetry() {
  m_active = false;
  ClearLine();
}

const std::vector<VisualRunLength>& LineRetryRecord::RangeRuns(UInt32 range) const noexcept {
  static const std::vector<VisualRunLength> none;
  return range < m_ranges.size() ? m_ranges[range].runs : none;
}

const std::vector<UInt16>& LineRetryRecord::RangeEmbeddings(UInt32 range) const noexcept {
  static const std::vector<UInt16> none;
  return range < m_ranges.size() ? m_ranges[range].embeddings : none;
}

void LineRetryRecord::ClearLine() {
  m_ranges.clear();
  m_current = 0;
}

}  // namespace Layout
}  // namespace zel
