// What the enhanced hinter remembers across the paths of a page: for x and
// for y separately, the value every unsnapped coordinate was snapped to, so
// that an edge two paths share lands on one pixel boundary. Two
// generations per axis keep it bounded: lookups see the most recent 2047 to
// 4093 distinct keys.
#pragma once

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

// Open-addressing map from uint32 to uint32 with triangular probing. The
// key with all bits set marks an empty bucket and is never stored.
class CoordMap {
 public:
  static constexpr UInt32 kEmptyKey = 0xFFFFFFFFu;
  static constexpr UInt32 kInitialBuckets = 8192;

  // The buckets are allocated by the first insertion: many maps (one set
  // per render context) are made and never filled.
  explicit CoordMap(UInt32 buckets = kInitialBuckets) : m_bucket_count(BucketsFor(buckets / 2, 0)) {}

  UInt32 BucketCount() const noexcept { return m_bucket_count; }
  UInt32 Size() const noexcept { return m_used; }
  bool Find(UInt32 key, UInt32& value) const noexcept;
  // Inserts a key known to be absent; the map doubles first when it is
  // about to reach half load.
  void Insert(UInt32 key, UInt32 value);
  // Empties every bucket, keeping the bucket count: only the buckets
  // filled since the last clear while they are few, else all of them.
  void Clear() noexcept;
  // Rebuilds with the smallest power of two not below 2 * size buckets
  // (0 doubles the current count; at least 16).
  void Rehash(UInt32 size);
  void Resize() { Rehash(kInitialBuckets / 2); }

 private:
  struct Entry {
    UInt32 key;
    UInt32 value;
  };
  // The bucket holding key, or the empty bucket where it would go.
  UInt32 Probe(UInt32 key) const noexcept;
  // The bucket count Rehash(size) makes from a table of `current` buckets.
  static UInt32 BucketsFor(UInt32 size, UInt32 current) noexcept;

  // Storage for m_bucket_count buckets, all empty (the table held none).
  void Allocate();
  void ClearAll() noexcept;

  // The buckets filled since the last clear, while there are at most
  // kTracked of them (a count above it means more).
  static constexpr UInt32 kTracked = 32;
  UInt32 m_bucket_count = 0;
  UInt32 m_used = 0;
  UInt32 m_filled_count = 0;
  UInt32 m_filled[kTracked] = {};
  AlignedBufferStorage<Entry> m_buckets;
};

struct HintPoint {
  Int32 x = 0;
  Int32 y = 0;
  bool operator==(const HintPoint& o) const noexcept { return x == o.x && y == o.y; }
  bool operator!=(const HintPoint& o) const noexcept { return !(*this == o); }
};

class SnapCache {
 public:
  // Insertions into the secondary after which the generations swap.
  static constexpr UInt32 kGenerationSize = 2047;

  SnapCache() = default;

  struct Found {
    bool x = false;
    bool y = false;
  };
  // Looks key up per axis: a found axis takes the stored value; a missing
  // one is inserted as key -> value when asked to (and counts as found).
  Found LookupOrInsert(HintPoint key, HintPoint& value, bool insert_x, bool insert_y);
  // Looks up only; found axes take the stored value.
  Found Lookup(HintPoint key, HintPoint& value) const noexcept;
  bool FindX(Int32 key, Int32& value) const noexcept;
  bool FindY(Int32 key, Int32& value) const noexcept;
  void Clear() noexcept;
  const CoordMap& PrimaryX() const noexcept { return *m_x_primary; }
  const CoordMap& SecondaryX() const noexcept { return *m_x_secondary; }

 private:
  static void InsertGenerational(CoordMap*& primary, CoordMap*& secondary, UInt32 key, UInt32 value);

  CoordMap m_maps[4];
  CoordMap* m_x_primary = &m_maps[0];
  CoordMap* m_x_secondary = &m_maps[1];
  CoordMap* m_y_primary = &m_maps[2];
  CoordMap* m_y_secondary = &m_maps[3];
};

}  // namespace PDF
}  // namespace zel
