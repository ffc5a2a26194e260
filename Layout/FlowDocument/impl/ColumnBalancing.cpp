/*
 * Holds two independent layout decisions: the smallest height found at which segments fill a
 * number of columns in order, and the child and offset at which a group of children is broken.
 * Both work on plain numbers and keep no state between calls, but the first uses the caller's
 * break list as its work space.
 */
#include "Layout/FlowDocument/impl/ColumnBalancing.h"

#include <algorithm>
#include <limits>

namespace zel {
namespace Layout {

Int32 BalanceColumnHeight(Int32 total, std::vector<Int32>& breaks, UInt32 columns) {
  if (breaks.empty()) return 0;
  const Int64 k = std::max<UInt32>(columns, 1);
  breaks.push_back(total);
  std::sort(breaks.begin(), breaks.end());
  // Runs from the back so that each subtraction still sees a position. Breaks 30 and 60 with total
  // 100 become segments 30, 30, 40; for two columns the height starts at 50, overflows by at least
  // 10, and settles at 60.
  for (std::size_t i = breaks.size() - 1; i > 0; --i) breaks[i] -= breaks[i - 1];
  const Int64 largest = *std::max_element(breaks.begin(), breaks.end());
  breaks.erase(std::remove(breaks.begin(), breaks.end(), 0), breaks.end());
  Int64 h = std::max<Int64>(largest, total / k);
  for (;;) {
    std::size_t next = 0;
    Int64 smallest_overflow = std::numeric_limits<Int64>::max();
    for (Int64 col = 0; col < k && next < breaks.size(); ++col) {
      Int64 sum = 0;
      while (next < breaks.size() && sum + breaks[next] <= h) sum += breaks[next++];
      if (next < breaks.size()) smallest_overflow = std::min(smallest_overflow, sum + breaks[next] - h);
    }
    if (next == breaks.size()) return static_cast<Int32>(std::min<Int64>(h, INT32_MAX));
    // Every segment fits an empty column (h is at least the largest), so
    // each pass takes at least one and the overflow is positive.
    h += std::max<Int64>(smallest_overflow, 1);
  }
}

std::pair<Int32, Int64> ChooseGroupBreak(const GroupBreakList& list, bool s, Int64 f, bool c, bool d) {
  const std::vector<GroupBreakRecord>& R = list.records;
  const std::size_t n = R.size();
  const std::pair<Int32, Int64> none{-1, 0};
  if (n == 0) return none;
  if (!list.flag && !R.back().keep_with_next && f == 0) return none;
  Int32 res = s ? -1 : R[0].child;
  Int64 h = 0;
  bool seen = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const GroupBreakRecord& r = R[i];
    const Int64 placed = r.placed, first_min = r.first_minimum, second_min = r.second_minimum;
    if (r.candidate != -1) {
      if (!r.no_split) {
        const Int64 e = r.candidate;
        // A candidate that leaves less than the first minimum is moved up to it: placed 100,
        // candidate 5 and minimums 20 and 30 give offset 20, while candidate 60 gives 61.
        const Int64 q = e + 1 < first_min ? std::min(first_min - 1, placed - 1) : e;
        if (placed - q > second_min) return {r.child, q + 1};
      }
      seen = true;
    }
    if (!r.keep_with_next) {
      res = R[i + 1].child;
      if (seen) return {res, 0};
      h = 0;
    } else if (!r.no_split && placed > second_min && placed - second_min >= first_min) {
      // Remembers a break that leaves exactly the second minimum behind it, used if no better one
      // turns up.
      const Int64 m = placed - second_min;
      res = r.child;
      if (seen && r.candidate == -1) return {res, m};
      h = m;
    }
  }
  const GroupBreakRecord& z = R[n - 1];
  const Int64 zp = z.placed, zf = z.first_minimum, zs = z.second_minimum;
  int step;
  Int64 g = 0;
  if (seen) {
    step = z.no_split ? 7 : 5;
  } else {
    g = z.candidate;
    step = g == -1 ? 6 : (z.no_split ? 7 : 5);
  }
  // Decides on the last child, whose height also includes f. Each step moves only to a higher one,
  // so the loop ends; -1 in res means no earlier break was remembered.
  for (;;) {
    switch (step) {
      case 5:
        if (g + 1 < zf) g = std::min(zp + f - 1, zf - 1);
        if (zp + f - g > zs) return {z.child, g + 1};
        step = 6;
        break;
      case 6:
        step = z.no_split ? 7 : 8;
        break;
      case 7:
        if (res != -1) return {res, h};
        if (!c) {
          step = 8;
        } else if (n == 1) {
          if (f == 0) return {-1, h};
          step = 8;
        } else {
          step = 9;
        }
        break;
      case 8:
        if (zp >= zf && zp - zf + f >= zs) {
          h = zp - zs + f;
          if (zp <= h) return none;
          res = z.child;
        }
        if (res != -1) return {res, h};
        step = 9;
        break;
      default:  // 9
        if (n <= 1 || d) return {-1, h};
        return {z.child, 0};
    }
  }
}

}  // namespace Layout
}  // namespace zel
