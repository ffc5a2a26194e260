#include "Layout/FlowDocument/impl/SpanDifference.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zel {
namespace Layout {

Int32 Span::Last() const noexcept {
  const Int64 n = length < 0 ? -static_cast<Int64>(length) : length;
  return static_cast<Int32>(start + n - 1);
}

SpanRow::SpanRow() { Reset(); }

void SpanRow::Reset() {
  last_end = kResetLastEnd;
  extra = 0;
  cover = 255;
  spans.assign(1, Span{});
}

void AppendSpan(SpanRow& row, Int32 start, Int32 count) {
  Span& last = row.spans.back();
  if (static_cast<Int64>(row.last_end) + 1 == start && last.length != 0) {
    last.length -= count;
  } else {
    row.spans.push_back(Span{start, -count});
  }
  row.last_end = static_cast<Int32>(static_cast<Int64>(start) + count - 1);
}

namespace {

void AppendRange(SpanRow& c, Int64 lo, Int64 hi) {
  if (lo > hi) return;
  AppendSpan(c, static_cast<Int32>(lo), static_cast<Int32>(hi - lo + 1));
}

}  // namespace

void SubtractSpans(const SpanRow& a, const SpanRow& b, SpanRow& c) {
  c.Reset();
  const UInt32 na = a.Count();
  const UInt32 nb = b.Count();
  if (na == 0) return;
  if (nb == 0) {
    for (UInt32 i = 0; i < na; ++i) AppendRange(c, a.At(i).start, a.At(i).Last());
    return;
  }
  // The last position of a already decided. Starting below every span keeps
  // spans at negative positions (a start of -1 would swallow them).
  Int64 done = std::numeric_limits<Int64>::min();
  UInt32 ia = 0;
  UInt32 ib = 0;
  while (ib < nb) {
    const Int64 as = a.At(ia).start, ae = a.At(ia).Last();
    const Int64 bs = b.At(ib).start, be = b.At(ib).Last();
    done = std::max(done, as - 1);
    const Int64 lo = std::max(as, bs), hi = std::min(ae, be);
    if (lo <= hi) {
      if (as < lo) AppendRange(c, done + 1, lo - 1);
      done = hi;
    } else if (hi >= as && done < ae) {
      AppendRange(c, done + 1, ae);
      done = ae;
    }
    if (ae == be) {
      if (ia + 1 < na) ++ia;
      ++ib;
    } else if (ae < be) {
      if (ia + 1 < na) {
        ++ia;
      } else {
        break;
      }
    } else {
      ++ib;
    }
  }
  const Int64 as = a.At(ia).start, ae = a.At(ia).Last();
  done = std::max(done, as - 1);
  AppendRange(c, done + 1, ae);
  for (UInt32 i = ia + 1; i < na; ++i) AppendRange(c, a.At(i).start, a.At(i).Last());
}

}  // namespace Layout
}  // namespace zel
