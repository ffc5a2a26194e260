/*
 * Keeps one shared owner per face, with a hash set of face addresses to skip repeats; the owners
 * stop an address from being reused while its key is in the set.
 */
#include "Layout/FlowDocument/impl/UsedFaces.h"

namespace zel {
namespace Layout {

// Needs a power-of-two table with an empty bucket left: the triangular steps then reach each
// bucket, so the search ends.
size_t AddressSet::Find(UInt64 key) const noexcept {
  const size_t mask = m_keys.size() - 1;
  size_t at = key & mask;
  for (size_t i = 1; m_keys[at] != key && m_keys[at] != kEmpty; ++i) at = (key + i * (i + 1) / 2) & mask;
  return at;
}

bool AddressSet::Contains(UInt64 key) const noexcept {
  if (m_keys.empty() || key == kEmpty) return false;
  return m_keys[Find(key)] == key;
}

void AddressSet::Grow(UInt32 requested) {
  size_t buckets;
  if (requested == 0) {
    buckets = m_keys.empty() ? 16 : m_keys.size() * 2;
  } else {
    buckets = 1;
    while (buckets < size_t{requested} * 2) buckets *= 2;
  }
  std::vector<UInt64> old;
  old.swap(m_keys);
  m_keys.assign(buckets, kEmpty);
  for (UInt64 k : old)
    if (k != kEmpty) m_keys[Find(k)] = k;
}

bool AddressSet::Insert(UInt64 key) {
  if (key == kEmpty) return false;
  if (Contains(key)) return false;
  // Growing before the table is half full keeps that empty bucket: with 16 buckets, the eighth key
  // doubles them to 32.
  if (m_keys.empty() || m_count >= m_keys.size() / 2 - 1) Grow(0);
  m_keys[Find(key)] = key;
  ++m_count;
  return true;
}

void UsedFaces::Use(std::shared_ptr<const void> face) {
  if (!face) return;
  if (m_set.Insert(reinterpret_cast<UInt64>(face.get()))) m_faces.push_back(std::move(face));
}

}  // namespace Layout
}  // namespace zel
