/*
 * Remembers snapped coordinates in open-addressing tables, a primary and a secondary for each
 * axis. A new key goes into both tables of its axis, while lookups read only the primary. Once the
 * secondary holds kGenerationSize keys the two trade places and the former primary is emptied, so
 * old keys drop out without any record of their age. Buckets are allocated by the first insertion
 * and kept when a table is cleared.
 */
#include "PDF/Render/SnapCache.h"

#include <utility>

namespace zel {
namespace PDF {

// The low bits of the key pick the first bucket: in a table of 8192, key 5 tries buckets 5, 6, 8
// and 11. Insert keeps the load below half, so a search for an absent key ends at an empty bucket.
UInt32 CoordMap::Probe(UInt32 key) const noexcept {
  const UInt32 mask = m_bucket_count - 1;
  const Entry* b = m_buckets.Data();
  UInt32 i = key & mask;
  // Triangular steps visit every bucket of a power-of-two table once.
  for (UInt32 k = 1; k <= m_bucket_count; ++k) {
    if (b[i].key == key || b[i].key == kEmptyKey) return i;
    i = (key + k * (k + 1) / 2) & mask;
  }
  return i;
}

bool CoordMap::Find(UInt32 key, UInt32& value) const noexcept {
  // A count of 0 also covers the table that has no buckets yet. The marker key must be refused
  // here, because it would match an empty bucket and count as found.
  if (m_used == 0 || key == kEmptyKey) return false;
  const Entry& e = m_buckets.Data()[Probe(key)];
  if (e.key != key) return false;
  value = e.value;
  return true;
}

void CoordMap::Insert(UInt32 key, UInt32 value) {
  // For SnapCache this is the coordinate -1, which is therefore not kept.
  if (key == kEmptyKey) return;
  if (m_buckets.Size() == 0) Allocate();
  // With 8192 buckets this doubles once 4095 are used. It has to come before Probe, since a
  // rebuild moves the entries and makes an earlier index useless.
  if (m_used >= m_bucket_count / 2 - 1) Rehash(0);
  const UInt32 i = Probe(key);
  Entry& e = m_buckets.Data()[i];
  if (e.key == kEmptyKey) {
    ++m_used;
    if (m_filled_count < kTracked) m_filled[m_filled_count] = i;
    // The count stops at kTracked + 1, which tells Clear that the list of indices is incomplete.
    if (m_filled_count <= kTracked) ++m_filled_count;
  }
  e.key = key;
  e.value = value;
}

void CoordMap::Clear() noexcept {
  if (m_filled_count > kTracked) {
    ClearAll();
    return;
  }
  Entry* b = m_buckets.Data();
  for (UInt32 k = 0; k < m_filled_count; ++k) b[m_filled[k]] = Entry{kEmptyKey, 0};
  m_filled_count = 0;
  m_used = 0;
}

void CoordMap::Allocate() {
  // Every bucket is marked empty right away: the storage's own zero fill
  // would only be written over.
  m_buckets.EnsureCapacity(m_bucket_count);
  m_buckets.SetCount(m_bucket_count);
  ClearAll();
}

void CoordMap::ClearAll() noexcept {
  Entry* b = m_buckets.Data();
  const UInt32 n = m_buckets.Size();
  for (UInt32 i = 0; i < n; ++i) b[i] = Entry{kEmptyKey, 0};
  m_filled_count = 0;
  m_used = 0;
}

// A size of 3 gives 8 buckets, and size 0 doubles `current`. Working in 64 bits keeps the doubling
// from overflowing before the cap of 2^30 applies.
UInt32 CoordMap::BucketsFor(UInt32 size, UInt32 current) noexcept {
  UInt64 want;
  if (size == 0) {
    want = UInt64{current} * 2;
  } else {
    want = 1;
    while (want < UInt64{size} * 2) want <<= 1;
  }
  if (want == 0) want = 16;
  if (want > (1u << 30)) want = 1u << 30;
  return static_cast<UInt32>(want);
}

void CoordMap::Rehash(UInt32 size) {
  AlignedBufferStorage<Entry> old(std::move(m_buckets));
  // An unallocated table holds nothing to move.
  const UInt32 old_count = old.Size();
  m_bucket_count = BucketsFor(size, m_bucket_count);
  Allocate();
  const Entry* o = old.Data();
  // Entries are inserted anew because their buckets depend on the mask. Allocate has set the
  // counts to 0, so Insert counts them again.
  for (UInt32 i = 0; i < old_count; ++i) {
    if (o[i].key != kEmptyKey) Insert(o[i].key, o[i].value);
  }
}

void SnapCache::InsertGenerational(CoordMap*& primary, CoordMap*& secondary, UInt32 key, UInt32 value) {
  primary->Insert(key, value);
  secondary->Insert(key, value);
  // The primary holds every key of the secondary, so after the swap lookups still find the latest
  // 2047. The pointers are passed by reference, so the swap changes the cache's own members.
  if (secondary->Size() == kGenerationSize) {
    std::swap(primary, secondary);
    secondary->Clear();
  }
}

// `value` works both ways: it is overwritten on a hit and supplies the value to store on an
// insertion. The casts to unsigned and back keep negative coordinates intact.
SnapCache::Found SnapCache::LookupOrInsert(HintPoint key, HintPoint& value, bool insert_x, bool insert_y) {
  Found f;
  UInt32 v;
  if (m_x_primary->Find(static_cast<UInt32>(key.x), v)) {
    value.x = static_cast<Int32>(v);
    f.x = true;
  } else if (insert_x) {
    InsertGenerational(m_x_primary, m_x_secondary, static_cast<UInt32>(key.x), static_cast<UInt32>(value.x));
    f.x = true;
  }
  if (m_y_primary->Find(static_cast<UInt32>(key.y), v)) {
    value.y = static_cast<Int32>(v);
    f.y = true;
  } else if (insert_y) {
    InsertGenerational(m_y_primary, m_y_secondary, static_cast<UInt32>(key.y), static_cast<UInt32>(value.y));
    f.y = true;
  }
  return f;
}

SnapCache::Found SnapCache::Lookup(HintPoint key, HintPoint& value) const noexcept {
  Found f;
  f.x = FindX(key.x, value.x);
  f.y = FindY(key.y, value.y);
  return f;
}

bool SnapCache::FindX(Int32 key, Int32& value) const noexcept {
  UInt32 v;
  if (!m_x_primary->Find(static_cast<UInt32>(key), v)) return false;
  value = static_cast<Int32>(v);
  return true;
}

bool SnapCache::FindY(Int32 key, Int32& value) const noexcept {
  UInt32 v;
  if (!m_y_primary->Find(static_cast<UInt32>(key), v)) return false;
  value = static_cast<Int32>(v);
  return true;
}

void SnapCache::Clear() noexcept {
  // Which table is primary may stay as it is, since all four end up empty.
  for (CoordMap& m : m_maps) {
    if (m.Size() != 0) m.Clear();
  }
}

}  // namespace PDF
}  // namespace zel
