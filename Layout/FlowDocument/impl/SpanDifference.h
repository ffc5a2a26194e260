// Rows of integer spans and their difference: the free extents of a line
// band are the spans it could use minus the spans that floats occupy.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

struct Span {
  Int32 start = 0;
  // A span covers start to start + |length| - 1; appended spans store -count.
  Int32 length = 0;
  Int32 Last() const noexcept;
};

struct SpanRow {
  static constexpr Int32 kResetLastEnd = static_cast<Int32>(0x80000001u);

  SpanRow();
  void Reset();
  // The real spans, after the sentinel.
  UInt32 Count() const noexcept { return static_cast<UInt32>(spans.size() - 1); }
  const Span& At(UInt32 i) const { return spans[i + 1]; }

  Int32 last_end = kResetLastEnd;
  Int32 extra = 0;
  std::vector<Span> spans;  // spans[0] is the sentinel, length 0
  UInt8 cover = 255;
};

// Extends the last span when [start, start + count) touches it, else appends
// {start, -count}; count > 0.
void AppendSpan(SpanRow& row, Int32 start, Int32 count);

// c := a minus b; spans of a and b are disjoint and increasing.
void SubtractSpans(const SpanRow& a, const SpanRow& b, SpanRow& c);

}  // namespace Layout
}  // namespace zel
