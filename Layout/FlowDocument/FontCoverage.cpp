/*
 * Decodes UTF-8 text in one pass, looks each code point up in a face's coverage set and either
 * grows the current run or opens a new one, so the runs lie end to end over the text; the
 * family-name test searches a lowercased copy of the name.
 */
#include "Layout/FlowDocument/FontCoverage.h"

#include <string>

#include "Common/ToLowerAsciiInPlace.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/StyleFontRequest.h"

namespace zel {
namespace Layout {

FlexVector<FontCoverageRun, 8> SplitByFontCoverage(const StringRef& text,
                                                   const FontSupport::CodepointRangeSet* coverage) {
  FlexVector<FontCoverageRun, 8> runs;
  const char* p = text.Data();
  size_t left = text.size();
  // Text keeps to a few ranges: the range of the last covered code point
  // answers most lookups without a search.
  UInt32 hit_start = 0;
  UInt64 hit_end = 0;
  while (left > 0) {
    UInt32 cp = 0;
    const size_t n = Common::DecodeUtf8(p, left, cp);
    if (n == 0) break;
    const bool ignorable = FontSupport::CodepointRangeSet::IsIgnorable(cp);
    bool covered = false;
    if (coverage != nullptr) {
      if (cp >= hit_start && cp < hit_end) {
        covered = true;
      } else if (const FontSupport::CodepointRange* range = coverage->RangeOf(cp)) {
        covered = true;
        hit_start = range->start;
        hit_end = range->End();
      }
    }
    UInt32 kind = 0;
    // Ignorable code points count as covered by any set that is not empty. Coverage wins over
    // symbol, so kind 2 is left for symbols the face lacks.
    if (coverage != nullptr && (covered || (ignorable && !coverage->Empty()))) kind = 1;
    else if (IsSymbolFallbackCodePoint(cp)) kind = 2;
    // In "A B" with only the letters covered, the space joins the run of A and the result is one
    // run of kind 1. A leading space has no run to join and is classed by itself.
    if (!runs.empty() && (runs.Back().kind == kind || ignorable || cp == 0x20)) {
      FontCoverageRun& r = runs.Back();
      r.text = StringRef(r.text.Data(), static_cast<UInt32>(p + n - r.text.Data()));
    } else {
      runs.PushBack(FontCoverageRun{kind, StringRef(p, static_cast<UInt32>(n))});
    }
    p += n;
    left -= n;
  }
  return runs;
}

bool IsSymbolFontFamily(const StringRef& family) {
  std::string lower(family.Data() != nullptr ? family.Data() : "", family.size());
  Common::ToLowerAsciiInPlace(&lower[0], static_cast<UInt32>(lower.size()));
  if (lower == "symbol") return true;
  for (const char* word : {"wingdings", "webdings", "marlett", "mt extra", "dingbat"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace Layout
}  // namespace zel
