/*
 * Stores entries while there is room for their bytes and finds them by key or by source, so keys
 * of one source can share an entry. One map owns the entries; the alias and source maps only point
 * at them, so an entry must outlive both.
 */
#include "PDF/Render/Images/ReducedImageReuse.h"

namespace zel {
namespace PDF {

const ReducedImageReuse::Entry* ReducedImageReuse::Find(const Key& key) const {
  if (auto it = m_entries.find(key); it != m_entries.end()) return it->second.get();
  auto alias = m_aliases.find(key);
  return alias == m_aliases.end() ? nullptr : alias->second;
}

const ReducedImageReuse::Entry* ReducedImageReuse::Find(const SourceKey& key) const {
  auto it = m_by_source.find(key);
  return it == m_by_source.end() ? nullptr : it->second;
}

const ReducedImageReuse::Entry* ReducedImageReuse::Put(const Key& key, const SourceKey& source, Entry&& entry) {
  if (const Entry* known = Find(source)) {
    Alias(key, known);
    // Looks the key up again because a key that already had an entry keeps it, and Alias then adds
    // nothing.
    return Find(key);
  }
  const Entry* kept = Put(key, std::move(entry));
  if (kept) m_by_source.emplace(source, kept);
  return kept;
}

void ReducedImageReuse::Alias(const Key& key, const Entry* entry) {
  if (entry && !Find(key)) m_aliases.emplace(key, entry);
}

const ReducedImageReuse::Entry* ReducedImageReuse::Put(const Key& key, Entry&& entry) {
  if (const Entry* known = Find(key)) return known;
  // Measured before the move below, which may empty the entry.
  const UInt64 bytes = entry.Bytes();
  if (!HasRoom(bytes)) return nullptr;
  // On the heap, so pointers handed out stay good when the map grows.
  auto stored = std::make_unique<Entry>(std::move(entry));
  const Entry* result = stored.get();
  m_entries.emplace(key, std::move(stored));
  m_used += bytes;
  return result;
}

}  // namespace PDF
}  // namespace zel
