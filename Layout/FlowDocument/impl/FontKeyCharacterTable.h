// Per font key ("Family_B_I", "Family_MATH" ...), the characters a document
// sets in that font, so that a font request can carry what its face must
// cover. A sorted array with a short unsorted tail: new keys cost an
// append, and the tail is merged and sorted once per nine new keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/CodepointRangeSet.h"

namespace zel {
namespace Layout {

// The characters drawn with one font key.
struct FontUsageEntry {
  std::string key;
  FontSupport::CodepointRangeSet codes;
};
using FontKeyEntry = FontUsageEntry;

class FontKeyCharacterTable {
 public:
  static constexpr std::size_t kMaxPending = 8;

  // The entry of the key, made empty when the key is new. Valid until the
  // next call.
  FontKeyEntry& FindOrAddFontKey(StringRef key);
  // Adds the characters of `text` to the key's set unless it covers them.
  void CollectCharacters(StringRef key, StringRef text);
  // The entry of the key, or null; adds nothing.
  const FontKeyEntry* Find(StringRef key) const noexcept;
  // Every key, in key order.
  std::vector<std::string> Keys() const;
  std::size_t Size() const noexcept { return m_sorted.size() + m_pending.size(); }
  void Clear() noexcept {
    m_sorted.clear();
    m_pending.clear();
  }

  std::size_t SortedCount() const noexcept { return m_sorted.size(); }
  std::size_t PendingCount() const noexcept { return m_pending.size(); }
  const FontKeyEntry& SortedAt(std::size_t i) const { return *m_sorted.at(i); }

  // Byte-wise over the shorter key, then the shorter key first.
  static bool KeyLess(StringRef a, StringRef b) noexcept;

 private:
  void Merge();

  std::vector<std::unique_ptr<FontKeyEntry>> m_sorted;
  std::vector<std::unique_ptr<FontKeyEntry>> m_pending;
};

// The order of the font usage map (font name, style text), which is also
// the order collected fonts are visited in: a longer name first, names of
// one length by larger bytes first; one name by its style text ascending,
// the shorter first on a tie ("" < "Bold" < "BoldItalic" < "Italic").
bool FontUsageKeyLess(StringRef name_a, StringRef style_a, StringRef name_b, StringRef style_b) noexcept;

}  // namespace Layout
}  // namespace zel
