// What a line remembers for being laid out again: the text placed in each
// of its ranges, so that a range whose bidirectional text needs reordering
// is laid out a second time in visual order, with the visual runs the
// bidirectional algorithm found for it. Also the queue of justification
// extras and the per-direction advances of a span list.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/impl/LineSignals.h"

namespace zel {
namespace Layout {

class LineRetryRecord {
 public:
  // The range that text is collected for from now on.
  void SetCurrentRange(UInt32 range);
  UInt32 CurrentRange() const noexcept { return m_current; }
  // Text of element `element` placed in the current range.
  void Collect(Int32 element, StringRef utf8);
  // The element the line must start again with, or -1: the first element
  // of the first range whose text needs reordering for a paragraph of that
  // direction. The retry becomes active (when `allow_retry`) and the
  // ranges that hold text count as used; without reordering the per-range
  // states are cleared. While a retry is active: -1.
  Int32 RetryStartElement(bool right_to_left, bool allow_retry = true);
  bool RetryActive() const noexcept { return m_active; }
  void EndRetry();
  bool RangeUsed(UInt32 range) const noexcept { return range < m_ranges.size() && m_ranges[range].used; }
  // Whether the text of a range needs reordering, and its visual runs (in
  // visual order), as the last `RetryStartElement` found them.
  bool RangeReorders(UInt32 range) const noexcept { return range < m_ranges.size() && m_ranges[range].reorders; }
  const std::vector<VisualRunLength>& RangeRuns(UInt32 range) const noexcept;
  UInt32 RangeCount() const noexcept { return static_cast<UInt32>(m_ranges.size()); }
  void ClearLine();

  // The explicit embeddings and isolates open where the line
  // starts: the bidirectional algorithm sees them in front of the first
  // range's text. `RetryStartElement` then tells those open where each
  // range starts and where the line ends, its ranges read in filling order.
  void SetEmbeddings(const std::vector<UInt16>& units) { m_start_embeddings = units; }
  const std::vector<UInt16>& RangeEmbeddings(UInt32 range) const noexcept;
  const std::vector<UInt16>& EndEmbeddings() const noexcept { return m_end_embeddings; }

 private:
  struct Range {
    std::vector<UInt16> text;
    std::vector<VisualRunLength> runs;
    std::vector<UInt16> embeddings;  // open where the range starts
    Int32 first_element = -1;
    bool used = false;
    bool reorders = false;
  };
  std::vector<Range> m_ranges;
  UInt32 m_current = 0;
  bool m_active = false;
  std::vector<UInt16> m_start_embeddings;
  std::vector<UInt16> m_end_embeddings;
};

}  // namespace Layout
}  // namespace zel
