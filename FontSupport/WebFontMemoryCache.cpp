/*
 * Keeps copies of downloaded files in two places under one mutex: a map whose entries only Clear
 * removes, and a short list ordered by last use. Store picks the place by name and size, and
 * Lookup searches the map before the list. Both copy the bytes while the lock is held, so a
 * caller's buffer does not depend on later changes to the cache.
 */
#include "FontSupport/WebFontMemoryCache.h"

#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace FontSupport {

namespace {

void CopyInto(AlignedBuffer& out, const Byte* data, UInt32 size) {
  out.Allocate(size);
  // The copy is skipped for an empty file, because memcpy must not be given a null pointer even
  // for zero bytes.
  if (size != 0) std::memcpy(out.Data(), data, size);
}

}  // namespace

WebFontMemoryCache& WebFontMemoryCache::Instance() {
  static WebFontMemoryCache cache;
  return cache;
}

// A file of 204799 bytes is small and one of 204800 is not, unless its name ends in ".css" or
// ".json".
bool WebFontMemoryCache::IsSmall(StringRef name, UInt32 size) noexcept {
  return size <= kSmallFileLimit || name.EndsWith(".css") || name.EndsWith(".json");
}

bool WebFontMemoryCache::Lookup(StringRef name, AlignedBuffer& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto small = m_small.find(name.ToStringView());
  if (small != m_small.end() && small->second) {
    CopyInto(out, small->second->Data(), small->second->length);
    return true;
  }
  for (size_t i = 0; i < m_recent.size(); ++i) {
    if (StringRef(m_recent[i].name) != name) continue;
    CopyInto(out, m_recent[i].bytes.Data(), m_recent[i].bytes.Size());
    if (i != 0) {
      // The entry is moved out before the erase, which shifts the later entries down over its
      // place.
      Recent hit = std::move(m_recent[i]);
      m_recent.erase(m_recent.begin() + static_cast<std::ptrdiff_t>(i));
      m_recent.insert(m_recent.begin(), std::move(hit));
    }
    return true;
  }
  return false;
}

void WebFontMemoryCache::Store(StringRef name, StringRef bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (IsSmall(name, bytes.size())) {
    RefCountedPtr<RefCountedBuffer> buffer = RefCountedBuffer::Create(bytes.size());
    if (!buffer)
      throw Common::BadAllocException("allocated_array == 0", __LINE__, __FILE__, __func__,
                                      "Bad Allocation", Common::Exception::Code(-1));
    if (bytes.size() != 0) std::memcpy(buffer->Data(), bytes.Data(), bytes.size());
    // A repeated small name takes the new bytes here.
    m_small[name.ToStdString()] = std::move(buffer);
    return;
  }
  for (size_t i = 0; i < m_recent.size(); ++i) {
    if (StringRef(m_recent[i].name) != name) continue;
    if (i != 0) {
      Recent hit = std::move(m_recent[i]);
      m_recent.erase(m_recent.begin() + static_cast<std::ptrdiff_t>(i));
      m_recent.insert(m_recent.begin(), std::move(hit));
    }
    return;
  }
  Recent entry;
  entry.name = name.ToStdString();
  CopyInto(entry.bytes, reinterpret_cast<const Byte*>(bytes.Data()), bytes.size());
  m_recent.insert(m_recent.begin(), std::move(entry));
  // Storing C into the list B, A gives C, B, A; the cut to two then drops A, the least recently
  // used.
  if (m_recent.size() > kRecentCount) m_recent.resize(kRecentCount);
}

bool WebFontMemoryCache::HoldsSmall(StringRef name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_small.find(name.ToStringView());
  return it != m_small.end() && it->second;
}

std::vector<std::string> WebFontMemoryCache::RecentNames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const Recent& r : m_recent) names.push_back(r.name);
  return names;
}

void WebFontMemoryCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_small.clear();
  m_recent.clear();
}

}  // namespace FontSupport
}  // namespace zel
