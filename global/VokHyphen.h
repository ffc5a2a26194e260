// TeX hyphenation (Liang's patterns and TeX exceptions) for the text
// engine and the flow layout. A dictionary is read from a TeX pattern file
// (with "\input" of further files in its folder), from any byte source, or
// from the built-in British English patterns, into two sorted tables in one
// chain; a lookup is a series of binary searches among the patterns of one
// length. Failures leave their reason in the error state; no exception
// leaves this code.
#pragma once

#include "Common/BasicTypes.h"
#include "global/Istr.h"
#include "global/VokBuffer.h"

namespace zel {
namespace Filters {
class Filter;
}

struct VOKHyphenEntry {
  UInt64 count;     // letters (a word edge '.' counts)
  istr letters;
  UInt32* values;   // count + 1; value i sits just before letter i
};

struct VOKHyphenDict {
  UInt32 pattern_count;
  VOKHyphenEntry* patterns;  // by letter count, then letters
  // Entry k: the first pattern of k + 1 letters, -1 when none, -2 after
  // the longest length.
  Int32 length_index[256];
  // Entry k: the position after the last pattern of k + 1 letters.
  UInt32 length_end[256];
  // Entry k, when patterns of k + 1 letters exist: 257 table positions
  // that split them by first letter (letter f below 256 runs from [f] to
  // [f + 1], letters from 256 on from [256] to the length's end), so a
  // search starts among the patterns with its first letter.
  UInt32* by_first[256];
  // Bit filters over hashes of the letters: every pattern, and every proper
  // prefix of a pattern. A clear bit proves absence, so a lookup skips the
  // search for a length that cannot match and stops growing a key that no
  // longer begins any pattern.
  UInt64* pattern_filter;
  UInt64* prefix_filter;
  VOKChain* chain;
  UInt32 exception_count;
  VOKHyphenEntry* exceptions;  // by letters; count is word letters + 2
};

// Longest word (and pattern) in units.
inline constexpr UInt32 kVokHyphenMaxWord = 255;
// How deep "\input" files may nest.
inline constexpr UInt32 kVokHyphenMaxDepth = 16;

// Loads from source when given (not taken over); otherwise, with a name,
// from the file the resource lookup finds for it; with neither, the
// built-in patterns. Null on failure, never a partly built dictionary.
VOKHyphenDict* loadHyphenationDict(const char* name, Filters::Filter* source);
VOKHyphenDict* vokLoadHyphenationDict(const char* name, Filters::Filter* source);
// values: 256 zeroed entries; value k is the break between units k and
// k + 1 of the word (odd allows a break). 1 when the word has a break.
int vokHyphenateWord(const VOKHyphenDict* dict, cistr word, UInt32* values);
void vokHyphenFreeDict(VOKHyphenDict* dict);
void vokHyphenFreeGlobal();

// How a named dictionary is opened: the engine core installs its resource
// lookup. The opener returns a new filter (or null with the error
// recorded) and may hand back the full path it found (freed with free).
using VokResourceOpener = Filters::Filter* (*)(const char* name, char** full_path);
void vokSetResourceOpener(VokResourceOpener opener);

}  // namespace zel
