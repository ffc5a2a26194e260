// Parsers of two option texts: the list of pages to convert ("1,3-5,odd",
// "8-", "2-9even" ...) and the user crop box ("x1,y1,x2,y2").
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace dravik {

// An ordered set of page numbers (all above 0), kept as the items of the
// list named them: single numbers, and runs first..last of every number or
// of every second one. The list "-" of a document whose page tree claims
// two thousand million pages is then one run, not two thousand million
// numbers. Walk it in ascending order with Next.
class PageSet {
 public:
  void Clear() noexcept {
    m_singles.clear();
    m_runs.clear();
  }
  void Add(Int32 page);
  // first..last (first <= last) with a step of 1 or 2; nothing when empty.
  void AddRun(Int32 first, Int32 last, Int32 step);

  bool Empty() const noexcept { return m_singles.empty() && m_runs.empty(); }
  // The smallest number above `after` (Next(0) is the first), 0 when none.
  Int32 Next(Int32 after) const;
  // The largest number, 0 when empty.
  Int32 Last() const;
  // True when the set holds exactly one number.
  bool HoldsOne() const {
    const Int32 first = Next(0);
    return first != 0 && Next(first) == 0;
  }

 private:
  struct Run {
    Int32 first;
    Int32 last;  // a member: first plus a multiple of step
    Int32 step;
  };
  std::set<Int32> m_singles;
  std::vector<Run> m_runs;
};

// Empties `pages` and fills it from `list`; throws Common::Exception on a
// zero page or a bad range, keeping the numbers added before it.
void ParsePages(const std::string& list, PageSet& pages, Int32 page_count);

// True when the text holds four numbers, which are then left normalised in
// `rect`.
bool ParseCropOption(const std::string& text, Common::Rect& rect);

}  // namespace dravik
}  // namespace zel
