#include "Layout/FlowDocument/FallbackFamilies.h"

#include <algorithm>

#include "Layout/FlowDocument/ReaderHelpers.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kCandidates[10] = {"Courier",   "Times",      "serif",     "Times New Roman",
                                         "Georgia",   "monospace",  "Verdana",   "sans-serif",
                                         "Helvetica", "Arial"};

template <typename F>
void ForEachWord(const StringRef& text, F&& f) {
  const char* p = text.Data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    const char* start = p;
    while (p < end && *p != ' ') ++p;
    if (p > start) f(StringRef(start, static_cast<UInt32>(p - start)));
  }
}

struct Scored {
  StringRef name;
  Int32 score;
};

}  // namespace

FlexVector<StringRef, 16> RankFallbackFamilies(const StringRef& requested) {
  FlexVector<Scored, 16> work;
  for (const char* candidate : kCandidates) {
    const StringRef name(candidate);
    // Pairs of equal words: each word of the candidate counted among the
    // requested name's (a word is never empty, so runs of spaces add none).
    Int32 score = 0;
    ForEachWord(name, [&](const StringRef& word) {
      score += static_cast<Int32>(CountMatchingTokens(requested, word));
    });
    work.PushBack(Scored{name, score});
  }
  std::stable_sort(work.begin(), work.end(),
                   [](const Scored& a, const Scored& b) { return a.score < b.score; });
  FlexVector<StringRef, 16> out;
  for (UInt32 i = work.size(); i-- > 0;) out.PushBack(work[i].name);
  return out;
}

}  // namespace Layout
}  // namespace zel
