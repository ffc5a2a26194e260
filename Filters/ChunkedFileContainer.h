// A read-only archive of named items held in memory.
//
// The archive is three CRC-protected records: a table of 16-byte item
// entries, a scrambled table of NUL-terminated names, and the chunk data.
// Each chunk holds the bytes of one or more items, stored plain or packed
// with Flate, LZMA or Brotli, and is unpacked the first time one of its
// items is asked for; unpacked chunks stay for the container's lifetime, so
// the views handed out stay valid. The archive is checked when the container
// is built: every name and chunk offset must lie inside its record.
//
// The caller's archive bytes must outlive the container. With a mutex, reads
// from several threads are serialised; without one, one thread at a time.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace boost {
class mutex;
}

namespace zel {
namespace Filters {

class ChunkedFileContainer {
 public:
  // Pointer and 32-bit length of bytes inside the archive or the cache.
  struct View {
    const Byte* data = nullptr;
    UInt32 size = 0;
    bool empty() const noexcept { return size == 0; }
  };

  // The mask by which every complete group of four name-table bytes is
  // scrambled (exclusive or).
  static constexpr Byte kNameMask[4] = {0x5C, 0xA3, 0x17, 0xE9};
  static constexpr UInt32 kEntryBytes = 16;

  // Checks and indexes the archive. max_chunk_bytes bounds the size of one
  // unpacked chunk (a larger one throws when it is unpacked).
  explicit ChunkedFileContainer(View archive, boost::mutex* mutex = nullptr,
                                UInt64 max_chunk_bytes = kMaxBufferBytes);
  ChunkedFileContainer(const ChunkedFileContainer&) = delete;
  ChunkedFileContainer& operator=(const ChunkedFileContainer&) = delete;
  ~ChunkedFileContainer();

  // One CRC-protected record: {payload, the bytes after the record}.
  static std::pair<View, View> ReadBufferPlusCRC(View in);

  // The bytes of the named item, or {null, 0} when there is none.
  View ReadChunk(StringRef name);
  bool Contains(StringRef name);

  UInt32 GetItemCount() const noexcept { return m_item_count; }
  UInt32 GetChunkCount() const noexcept { return static_cast<UInt32>(m_chunk_offsets.size()); }
  // Whether chunk i has been unpacked into the cache.
  bool IsChunkCached(UInt32 i) const { return !m_chunk_cache.at(i).empty(); }

 private:
  struct Item {
    UInt32 name_offset;
    UInt32 chunk_offset;
    UInt32 offset;
    UInt32 size;
  };
  struct IndexEntry {
    UInt32 item;  // index into the item table
    StringRef name;
  };

  Item ItemAt(UInt32 i) const;
  // The item index of `name`, or -1.
  Int64 Find(StringRef name);
  void MergeRecent();
  View GetChunk(UInt32 i);
  View ReadChunkLocked(StringRef name);

  std::vector<Byte> m_names;  // the name table, unscrambled
  std::vector<IndexEntry> m_sorted;
  std::vector<IndexEntry> m_recent;
  std::vector<UInt32> m_chunk_offsets;
  std::vector<std::vector<Byte>> m_chunk_cache;
  View m_chunk_data;
  const Byte* m_items = nullptr;
  UInt32 m_item_count = 0;
  boost::mutex* m_mutex;
  UInt64 m_max_chunk_bytes;
};

}  // namespace Filters
}  // namespace zel
