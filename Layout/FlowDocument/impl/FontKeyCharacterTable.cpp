/*
 * Keeps one entry per font key in two lists, a sorted one searched by halving and a short pending
 * one searched in full, so a lookup has to look in both. FindOrAddFontKey appends to the pending
 * list and lets Merge empty it into the sorted one; CollectCharacters uses it to grow an entry's
 * character set. Sorting and searching must share the order of KeyLess, or the binary search
 * misses keys.
 */
#include "Layout/FlowDocument/impl/FontKeyCharacterTable.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace Layout {

namespace {
StringRef KeyOf(const FontKeyEntry& e) { return StringRef(e.key.data(), static_cast<UInt32>(e.key.size())); }
bool KeyEqual(StringRef a, StringRef b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.Data(), b.Data(), a.size()) == 0);
}
}  // namespace

bool FontKeyCharacterTable::KeyLess(StringRef a, StringRef b) noexcept {
  const UInt32 n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.Data(), b.Data(), n);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// Only the pointers move, so an entry keeps its address. No two entries share a key, so the order
// in which the pending ones are appended does not show after the sort.
void FontKeyCharacterTable::Merge() {
  for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) m_sorted.push_back(std::move(*it));
  m_pending.clear();
  std::sort(m_sorted.begin(), m_sorted.end(),
            [](const auto& x, const auto& y) { return KeyLess(KeyOf(*x), KeyOf(*y)); });
}

FontKeyEntry& FontKeyCharacterTable::FindOrAddFontKey(StringRef key) {
  // Nine pending entries exceed the limit of 8, so the first call after the ninth new key merges,
  // even when it asks for a known key.
  if (m_pending.size() > kMaxPending) Merge();
  for (auto& e : m_pending)
    if (KeyEqual(KeyOf(*e), key)) return *e;
  auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                             [](const auto& e, StringRef k) { return KeyLess(KeyOf(*e), k); });
  if (it != m_sorted.end() && KeyEqual(KeyOf(**it), key)) return **it;
  auto entry = std::make_unique<FontKeyEntry>();
  // An empty key may carry a null data pointer, which std::string::assign must not be given.
  entry->key.assign(key.Data() != nullptr ? key.Data() : "", key.size());
  m_pending.push_back(std::move(entry));
  return *m_pending.back();
}

void FontKeyCharacterTable::CollectCharacters(StringRef key, StringRef text) {
  FontKeyEntry& e = FindOrAddFontKey(key);
  if (!e.codes.CoversText(text)) e.codes.AddText(text);
}

const FontKeyEntry* FontKeyCharacterTable::Find(StringRef key) const noexcept {
  for (const auto& e : m_pending)
    if (KeyEqual(KeyOf(*e), key)) return e.get();
  auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                             [](const auto& e, StringRef k) { return KeyLess(KeyOf(*e), k); });
  if (it != m_sorted.end() && KeyEqual(KeyOf(**it), key)) return it->get();
  return nullptr;
}

std::vector<std::string> FontKeyCharacterTable::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(Size());
  for (const auto& e : m_sorted) keys.push_back(e->key);
  for (const auto& e : m_pending) keys.push_back(e->key);
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return KeyLess(StringRef(a.data(), static_cast<UInt32>(a.size())), StringRef(b.data(), static_cast<UInt32>(b.size())));
  });
  return keys;
}

// Length decides before content: "Sans Mono" comes before "Serif" (9 bytes against 5), and "bb"
// before "aa". Equal pairs give false, as sorting and ordered maps require.
bool FontUsageKeyLess(StringRef name_a, StringRef style_a, StringRef name_b, StringRef style_b) noexcept {
  if (name_a.size() != name_b.size()) return name_a.size() > name_b.size();
  const int c = name_a.size() == 0 ? 0 : std::memcmp(name_a.Data(), name_b.Data(), name_a.size());
  if (c != 0) return c > 0;
  return FontKeyCharacterTable::KeyLess(style_a, style_b);
}

}  // namespace Layout
}  // namespace zel
