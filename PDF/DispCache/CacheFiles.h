// The two cache files of a cached page: the content file holding its
// display lists in segments (each a page-aligned byte range of whole
// records), and the image file holding decoded images. Budget changes go
// through the owning DispCache, which may evict idle pages to make room.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/DispCache/CacheStorage.h"

namespace zel {
namespace PDF {

class DispCache;

class BasicCacheFile {
 public:
  BasicCacheFile(DispCache* cache, Int32 page, bool on_disk) : mp_cache(cache), m_page(page), m_on_disk(on_disk) {}
  virtual ~BasicCacheFile() = default;
  BasicCacheFile(const BasicCacheFile&) = delete;
  BasicCacheFile& operator=(const BasicCacheFile&) = delete;

  virtual void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_storage) m_storage->Open();
  }
  // Drops the views the file holds and closes the storage (data is kept).
  virtual void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_storage) m_storage->Close();
  }
  bool HasStorage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_storage != nullptr;
  }
  UInt64 StorageSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_storage ? m_storage->Size() : 0;
  }
  // Grows the storage to `n` page-aligned bytes when it is smaller;
  // answers the size it has afterwards.
  UInt64 EnsureCapacity(UInt64 n);
  void SetStorage(std::unique_ptr<CacheStorage> s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_storage = std::move(s);
  }
  std::unique_ptr<CacheStorage> TakeStorage() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_storage);
  }
  Int32 GetPage() const noexcept { return m_page; }
  bool IsOnDisk() const noexcept { return m_on_disk; }
  DispCache* GetCache() const noexcept { return mp_cache; }

 protected:
  DispCache* mp_cache;
  Int32 m_page;
  bool m_on_disk;
  // A leaf lock: guards the storage and the segments, never held while
  // the cache's budget is changed.
  mutable std::mutex m_mutex;
  std::unique_ptr<CacheStorage> m_storage;
};

class ContentCacheFile : public BasicCacheFile {
 public:
  static constexpr UInt64 kMinSegment = 262144;
  using BasicCacheFile::BasicCacheFile;

  // Writable memory at file offset `offset`: with `need` 0 the rest of the
  // segment that holds it, otherwise a new segment of at least `need` bytes.
  void GetWriteBuffer(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset);
  // The readable bytes from `offset` to the end of its segment, with the
  // view that keeps them mapped; null when no segment holds it.
  Byte* GetReadBuffer(UInt64 offset, CacheStorageViewPtr& pin, Byte*& segment_end);
  // The parse wrote everything up to `end_offset`: a segment still being
  // written in memory is stored. Throws CacheException when it cannot be.
  void FinishWrites(UInt64 end_offset);
  // The same, for a list no one writes any more, with the file written
  // outside the file's lock: readers go on reading the segment in memory
  // meanwhile instead of waiting for the write.
  void FinishWritesAside(UInt64 end_offset);
  // Stores a segment still written in memory (unless it is kept there),
  // then closes.
  void Close() override;
  // For a list written in memory in one segment and never stored, the bytes
  // of it up to `end_offset` (what the parse wrote; an empty list has 0);
  // nothing for any other list.
  std::optional<UInt64> MemoryOnlyLength(UInt64 end_offset) const;
  // Whether a segment written in memory waits to be stored: false once it
  // is stored or kept in memory, and before any was written.
  bool HasStagedSegment() const;
  // Such a list stays in memory from now on, in a block of just its bytes
  // (the segment's block goes back to be written again): no file is made
  // for it. False (and nothing changes) for any other list.
  bool KeepInMemory(UInt64 end_offset);
  std::vector<CacheSegment> GetSegments() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_segments;
  }

 private:
  // Stores the first `length` bytes of the segment written in memory (the
  // last one), which then is read from the file. Called locked.
  void StoreStaged(UInt64 length);

  std::vector<CacheSegment> m_segments;
  // Weak: a segment stays mapped while a reader pins it or it is written.
  std::vector<std::weak_ptr<CacheStorageView>> m_read_views;
  // The last segment's memory while it is written: a mapping of the file,
  // or (m_staged, for storage that prefers writes) a block of memory that
  // is stored when the segment is complete. Readers read the block
  // meanwhile; those who pinned it keep it after it was stored.
  CacheStorageViewPtr m_write_view;
  bool m_staged = false;
  bool m_keep_staged = false;  // the staged segment is never stored
  // A staged segment could not be stored: the file holds no list.
  bool m_store_failed = false;
};

// Decoded images: each cached image's mip levels get one buffer, keyed by
// the image's request key. Buffers of at most kMaxSmallBytes stay on the
// heap (at most kMaxSmallImages of them); larger ones are page-aligned
// ranges of the file, appended at the write offset, and stay mapped for the
// reader that asked until it asks for another one or goes. The record of
// cached images belongs to the image layer; this file keeps only bytes.
class ImageCacheFile : public BasicCacheFile {
 public:
  static constexpr UInt64 kMaxSmallBytes = 511;
  static constexpr size_t kMaxSmallImages = 5000;
  using BasicCacheFile::BasicCacheFile;

  struct Buffer {
    Byte* data = nullptr;
    UInt64 size = 0;           // usable bytes (page-aligned for file ranges)
    CacheStorageViewPtr view;  // keeps a file range mapped; null for heap buffers
  };
  // The buffer for `total` bytes of levels under `key`. An image that is
  // not new gets its earlier buffer back when it has one. Throws
  // CacheException for a total of 0, when the budget refuses the growth,
  // or when the range cannot be mapped.
  Buffer GetMipMapBuffer(UInt64 key, UInt64 total, bool new_image, const void* reader);
  // A reader starts (its held buffer is dropped) or goes.
  void AddReader(const void* reader);
  void RemoveReader(const void* reader);
  void Close() override;

  size_t SmallCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_small.size();
  }
  UInt64 WriteOffset() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_write_offset;
  }

 private:
  struct FileRange {
    UInt64 offset = 0;
    UInt64 length = 0;
  };
  std::map<UInt64, std::unique_ptr<Byte[]>> m_small;
  std::map<UInt64, UInt64> m_small_sizes;
  std::map<UInt64, FileRange> m_offsets;
  UInt64 m_write_offset = 0;
  std::map<const void*, CacheStorageViewPtr> m_held;
};

}  // namespace PDF
}  // namespace zel
