#include "PDF/Render/Images/ReducedImageReuse.h"

namespace zel {
namespace PDF {

const ReducedImageReuse::Entry* ReducedImageReuse::Find(const Key& key) const {
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second.get();
}

const ReducedImageReuse::Entry* ReducedImageReuse::Put(const Key& key, Entry&& entry) {
  if (const Entry* known = Find(key)) return known;
  const UInt64 bytes = entry.Bytes();
  if (!HasRoom(bytes)) return nullptr;
  auto stored = std::make_unique<Entry>(std::move(entry));
  const Entry* result = stored.get();
  m_entries.emplace(key, std::move(stored));
  m_used += bytes;
  return result;
}

}  // namespace PDF
}  // namespace zel
