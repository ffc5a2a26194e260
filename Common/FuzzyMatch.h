// Fuzzy, in-order scoring of one name inside another, for choosing the
// closest font name. Every pattern character must occur in the text in order
// (case ignored through the simple lower-case mapping); runs of adjacent
// matches, matches after a separator and camel-case humps score, skipped
// characters cost. Texts are UTF-8.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

// The bonuses and penalties of a scoring, and its longest run of matched
// characters (written by every scoring, so one record serves one thread).
struct FuzzyMatchWeights {
  Int32 adjacency_bonus = 5;
  Int32 separator_bonus = 10;
  Int32 camel_bonus = 10;
  Int32 leading_penalty = -3;
  Int32 max_leading_penalty = -9;
  Int32 unmatched_penalty = -1;
  Int32 longest_run = 0;
};

// Scores `pattern` inside `text`; true when the whole pattern matched in
// order. `score` is written either way.
bool FuzzyMatchScore(FuzzyMatchWeights& weights, const StringRef& pattern, const StringRef& text, Int32& score);

// Both directions: true when either matched; the larger score and the
// longer of the two runs.
bool FuzzyMatchBoth(FuzzyMatchWeights& weights, const StringRef& first, const StringRef& second, Int32& score);

}  // namespace Common
}  // namespace zel
