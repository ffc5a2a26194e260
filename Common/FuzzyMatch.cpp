#include "Common/FuzzyMatch.h"

#include <algorithm>
#include <climits>

#include "Common/UnicodeTables.h"
#include "Common/Utf8.h"

namespace zel {
namespace Common {

namespace {

// One code point of UTF-8 text at `i`; a byte that starts no valid sequence
// counts as a character of its own.
UInt32 NextCodePoint(const StringRef& text, UInt32& i) noexcept {
  UInt32 cp = 0;
  const std::size_t len = DecodeUtf8(text.Data() + i, text.size() - i, cp, Utf8Rule::e_lead_bytes);
  if (len != 0) {
    i += static_cast<UInt32>(len);
    return cp;
  }
  return static_cast<unsigned char>(text[i++]);
}

}  // namespace

// Every matched character may become the pending candidate: its score is
// paid out when the next pattern character is seen, or replaced (at the cost
// of one skipped character) by a later match of the same character that
// scores at least as well. Amounts that fall due on a space or underscore
// wait for the next other character and are lost when that one is unmatched.
bool FuzzyMatchScore(FuzzyMatchWeights& w, const StringRef& pattern, const StringRef& text, Int32& result) {
  w.longest_run = 0;

  // Start: the shorter text's length less the position of its first
  // occurrence in the longer one (-1 when it does not occur).
  const bool pattern_shorter = pattern.size() < text.size();
  const StringRef shorter = pattern_shorter ? pattern : text;
  const StringRef longer = pattern_shorter ? text : pattern;
  long long score = 0;
  if (shorter.size() != 0) {
    const UInt32 at = longer.Find(shorter);
    score = static_cast<long long>(shorter.size()) - (at == StringRef::npos ? -1 : static_cast<long long>(at));
  }

  UInt32 rest = 0;    // start of the unmatched rest of the pattern
  long long before = 0;  // text code points before the current one
  Int32 run = 0;
  long long deferred = 0;
  bool have_candidate = false;
  UInt32 candidate_cp = 0;
  long long candidate_score = 0;
  bool previous_matched = false, previous_lower = false, previous_separator = true;
  for (UInt32 i = 0; i < text.size(); ++before) {
    const UInt32 l = NextCodePoint(text, i);
    const UInt32 lower_l = Uni::SimpleLowerCase(l);
    UInt32 h = 0;
    UInt32 after_h = rest;
    const bool have_h = rest < pattern.size();
    if (have_h) h = NextCodePoint(pattern, after_h);
    const bool next_match = have_h && Uni::SimpleLowerCase(h) == lower_l;
    const bool rematch = have_candidate && Uni::SimpleLowerCase(candidate_cp) == lower_l;
    long long amount = 0;
    if (have_candidate && (next_match || (have_h && Uni::SimpleLowerCase(candidate_cp) == Uni::SimpleLowerCase(h)))) {
      amount += candidate_score;
      have_candidate = false;
    }
    const bool separator = l == ' ' || l == '_';
    if (next_match || rematch) {
      if (rest == 0) amount += std::max<long long>(w.max_leading_penalty, w.leading_penalty * std::min<long long>(before, 1 << 20));
      long long here = 0;
      if (previous_matched && !separator) {
        here += w.adjacency_bonus;
        ++run;
      } else if (!separator) {
        run = 1;
      }
      if (previous_separator) here += w.separator_bonus;
      if (previous_lower && !separator && Uni::SimpleUpperCase(l) == l) here += w.camel_bonus;
      if (next_match) rest = after_h;
      if (here >= (have_candidate ? candidate_score : 0)) {
        if (have_candidate) amount += w.unmatched_penalty;
        have_candidate = true;
        candidate_cp = l;
        candidate_score = here;
      }
      previous_matched = true;
    } else {
      w.longest_run = std::max(w.longest_run, run);
      amount += w.unmatched_penalty;
      deferred = 0;
      run = 0;
      previous_matched = false;
    }
    previous_lower = Uni::SimpleLowerCase(l) == l;
    if (separator) {
      deferred += amount;
    } else {
      score += amount + deferred;
      deferred = 0;
    }
    previous_separator = separator;
  }
  w.longest_run = std::max(w.longest_run, run);
  if (have_candidate) score += candidate_score;
  if (rest < pattern.size()) score -= pattern.size() - rest;
  result = static_cast<Int32>(std::clamp<long long>(score, INT_MIN, INT_MAX));
  return rest == pattern.size();
}

bool FuzzyMatchBoth(FuzzyMatchWeights& w, const StringRef& first, const StringRef& second, Int32& score) {
  Int32 x = 0, y = 0;
  const bool a = FuzzyMatchScore(w, first, second, x);
  const Int32 run = w.longest_run;
  const bool b = FuzzyMatchScore(w, second, first, y);
  w.longest_run = std::max(run, w.longest_run);
  score = std::max(x, y);
  return a || b;
}

}  // namespace Common
}  // namespace zel
