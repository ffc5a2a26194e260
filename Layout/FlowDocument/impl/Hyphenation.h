// Where words may be hyphenated: at their soft hyphens, else by the TeX
// patterns of the text's language. UK English patterns are built in; other
// languages come from chunks named by their two-letter key in the layout
// resource container. A dictionary cache lives with one layout.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
struct VOKHyphenDict;
namespace Filters {
class ChunkedFileContainer;
}
namespace Layout {

// The dictionary key of a language tag: its first two bytes as they are
// (no case folding; a shorter tag gives a shorter key). Only "en" names
// the built-in dictionary.
std::string HyphenationLanguageKey(StringRef language_tag);

// The process-wide layout resource container over the built-in resource
// block, made once on first use; null while that block is empty. It is
// never destroyed, nor is the lock that guards its lookups.
Filters::ChunkedFileContainer* LayoutResourceContainer();

// The dictionaries one layout has loaded, by language key; freed with it.
class HyphenationDictionaries {
 public:
  // `resources` overrides the built-in container (tests); null uses it.
  explicit HyphenationDictionaries(Filters::ChunkedFileContainer* resources = nullptr) : m_resources(resources) {}
  ~HyphenationDictionaries();
  HyphenationDictionaries(const HyphenationDictionaries&) = delete;
  HyphenationDictionaries& operator=(const HyphenationDictionaries&) = delete;

  // The dictionary for a language tag, or null. Only loaded dictionaries
  // are cached; a missing one is looked up again next time.
  const VOKHyphenDict* ForLanguage(StringRef language_tag);
  UInt32 Lookups() const noexcept { return m_lookups; }

 private:
  Filters::ChunkedFileContainer* m_resources;
  std::map<std::string, VOKHyphenDict*> m_cache;
  UInt32 m_lookups = 0;
};

// The hyphenation marks of a UTF-8 word, one per character (a character
// beyond the BMP counts once): an odd mark at k allows a hyphen after
// character k. Soft hyphens (U+00AD) replace the patterns; without them,
// with `automatic` on and a dictionary, the patterns decide; a word of
// more than 255 UTF-16 units gets none. Empty when nothing allows a break.
std::vector<UInt32> WordHyphenMarks(StringRef word, bool automatic, const VOKHyphenDict* dictionary);

// The number of characters to place before a hyphen when `fitting`
// characters fit: the largest c from fitting - 1 down to 2 whose mark at
// c - 1 is odd; 0 when fitting is below 3 or nothing allows it.
UInt32 ChooseHyphenCount(const std::vector<UInt32>& marks, UInt32 fitting) noexcept;

// The character a glyph stands for, by its cluster (the byte offset of its
// text), so per-character marks can be read while walking glyphs; -1 for a
// cluster outside the text. `char_starts` are the byte offsets of the
// word's characters, ascending.
Int32 CharacterOfCluster(const std::vector<UInt32>& char_starts, UInt32 cluster) noexcept;

// The last character, before the glyph with which the advances reach
// `available`, whose mark is odd (-1 for none): the pending hyphen of a
// word that continues into the next runs. Glyph clusters are mapped to
// characters and checked against the marks.
Int32 PendingHyphenIndex(const std::vector<UInt32>& marks, const std::vector<UInt32>& char_starts,
                         const UInt32* clusters, const Int32* advances, UInt32 glyph_count, Int64 available) noexcept;

// The byte offsets of the characters of a UTF-8 text.
std::vector<UInt32> CharacterStarts(StringRef text);

}  // namespace Layout
}  // namespace zel
