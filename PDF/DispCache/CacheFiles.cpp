/*
 * Hands out memory for a page's display lists and decoded images, and moves finished lists to
 * storage. A list segment is written through the view from GetWriteBuffer; where the storage
 * prefers writes, that view is a heap block, stored later unless KeepInMemory claims it. Views are
 * shared pointers, so a reader's block or mapping outlives its replacement here. The methods lock
 * the file's mutex themselves, while StoreStaged expects it held; GetWriteBuffer and
 * GetMipMapBuffer release it before asking the cache to resize.
 */
#include "PDF/DispCache/CacheFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/DispCache.h"

namespace zel {
namespace PDF {

namespace {

// Blocks of the smallest segment size, kept for the next segment written
// in memory: a fresh block costs a page fault per page on first touch (or
// a heap consolidation), several times what a small page's list takes to
// write.
class StagedBlockPool {
 public:
  // Bounds the idle memory to 8 blocks of 262144 bytes, 2 MiB; a block given back beyond that is
  // freed.
  static constexpr size_t kMaxKept = 8;
  std::unique_ptr<Byte[]> Take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_free.empty()) {
        std::unique_ptr<Byte[]> b = std::move(m_free.back());
        m_free.pop_back();
        return b;
      }
    }
    // Allocated after the lock is released and left uninitialised. A recycled block still holds
    // old bytes, so nothing may be read past what was written.
    return std::unique_ptr<Byte[]>(new Byte[ContentCacheFile::kMinSegment]);
  }
  void Give(std::unique_ptr<Byte[]> b) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.size() < kMaxKept) m_free.push_back(std::move(b));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Byte[]>> m_free;
};

StagedBlockPool& StagedBlocks() {
  // Never destroyed: views may outlive static destruction order.
  static StagedBlockPool* pool = new StagedBlockPool();
  return *pool;
}

// A segment written in memory before it is stored in its file.
class StagedView : public CacheStorageView {
 public:
  // Only a length of exactly kMinSegment uses the pool; a compact copy of 1000 bytes, say, is
  // allocated and freed on its own.
  explicit StagedView(UInt64 length)
      : m_pooled(length == ContentCacheFile::kMinSegment),
        m_data(m_pooled ? StagedBlocks().Take() : std::unique_ptr<Byte[]>(new Byte[static_cast<size_t>(length)])) {}
  // Runs when the last holder, file or reader, lets go, so a block is not recycled while someone
  // still reads it.
  ~StagedView() override {
    if (m_pooled) StagedBlocks().Give(std::move(m_data));
  }
  Byte* Address(UInt64 offset) override { return m_data.get() + offset; }

 private:
  // Must stay declared before m_data, whose initialiser reads it.
  bool m_pooled;
  std::unique_ptr<Byte[]> m_data;
};

}  // namespace

UInt64 BasicCacheFile::EnsureCapacity(UInt64 n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_storage) return 0;
  n = PageAlign(n);
  // Both sides are rounded, so with 4096-byte pages a storage of 5000 bytes is not resized for a
  // request of 6000: both come to 8192.
  if (n > PageAlign(m_storage->Size())) m_storage->Resize(n);
  return m_storage->Size();
}

// With a nonzero `need`, `offset` tells where writing in the last segment stopped. Space is worked
// out under the lock, the storage grown without it, and the segment added under it again.
void ContentCacheFile::GetWriteBuffer(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) {
  UInt64 seg_offset = 0, length = 0, grow_to = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_storage) ZEL_CACHE_THROW("m_storage", "GetWriteBuffer", "Failed to create write mapping");
    if (need == 0) {
      // Searched from the end, where the segment written last lies.
      for (size_t i = m_segments.size(); i-- > 0;) {
        CacheSegment& s = m_segments[i];
        if (offset >= s.offset && offset < s.offset + s.length) {
          if (!m_write_view || i + 1 != m_segments.size()) {
            // Writing goes on in a segment already stored: through a
            // mapping of the file.
            if (m_staged) StoreStaged(m_segments.back().length);
            try {
              m_write_view = m_storage->CreateView(s.offset, s.length);
            } catch (const Common::Exception&) {
              ZEL_CACHE_THROW("m_write_view", "GetWriteBuffer", "Failed to create write mapping");
            }
          }
          begin = m_write_view->Address(offset - s.offset);
          end = m_write_view->Address(s.length);
          begin_offset = offset;
          return;
        }
      }
    }
    // A new segment: the last one keeps only the bytes used in it.
    if (!m_segments.empty()) {
      CacheSegment& last = m_segments.back();
      // The trimmed length decides where the next segment goes: a last segment at 0 written up to
      // 10000 shrinks from 262144 to 10000 bytes, and on disk with 4096-byte pages the new one
      // starts at 12288.
      if (offset >= last.offset && offset <= last.offset + last.length) last.length = offset - last.offset;
      if (m_staged) StoreStaged(last.length);
    }
    seg_offset = PageAlign(m_storage->UsedSize(m_segments));
    length = PageAlign(need > kMinSegment ? need : kMinSegment);
    // GrownSize takes the number of bytes missing, not the new total; grow_to stays 0 when the
    // storage already has room.
    if (m_storage->Size() < seg_offset + length) grow_to = m_storage->GrownSize(seg_offset + length - m_storage->Size());
  }
  if (grow_to) mp_cache->Resize(*this, grow_to);
  std::lock_guard<std::mutex> lock(m_mutex);
  CacheSegment seg;
  seg.offset = seg_offset;
  seg.length = length;
  // Checked again because the storage can be taken or replaced while the lock is released.
  if (!m_storage) ZEL_CACHE_THROW("m_storage", "GetWriteBuffer", "Failed to create write mapping");
  try {
    if (m_storage->PrefersWrites()) {
      m_write_view = std::make_shared<StagedView>(length);
      m_staged = true;
    } else {
      m_write_view = m_storage->CreateView(seg_offset, length);
    }
  } catch (const Common::Exception&) {
    ZEL_CACHE_THROW("m_write_view", "GetWriteBuffer", "Failed to create write mapping");
  } catch (const std::bad_alloc&) {
    ZEL_CACHE_THROW("m_write_view", "GetWriteBuffer", "Failed to create write mapping");
  }
  // Added only once its view exists, so a failed mapping leaves no segment without memory. The
  // read views run parallel to the segments: index i in one belongs to index i in the other.
  m_segments.push_back(seg);
  m_read_views.emplace_back();
  begin = m_write_view->Address(0);
  end = m_write_view->Address(length);
  begin_offset = seg_offset;
}

// Null means that no segment holds the offset; a segment that exists but cannot be mapped throws
// instead.
Byte* ContentCacheFile::GetReadBuffer(UInt64 offset, CacheStorageViewPtr& pin, Byte*& segment_end) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (size_t i = 0; i < m_segments.size(); ++i) {
    const CacheSegment& s = m_segments[i];
    if (offset < s.offset || offset >= s.offset + s.length) continue;
    // Readers of one segment share a view while any of them pins it; after the last lets go, the
    // weak pointer is empty and the segment is mapped anew.
    CacheStorageViewPtr view = m_read_views[i].lock();
    if (!view) {
      // The last segment is read through its write view while there is one. For a staged segment
      // this is the only place its bytes exist.
      if (i + 1 == m_segments.size() && m_write_view) {
        view = m_write_view;
      } else {
        // The staged bytes did not reach the file, so mapping it would show readers something
        // other than the list.
        if (m_store_failed) ZEL_CACHE_THROW("view", "GetReadBuffer", "Failed to create read mapping");
        try {
          if (!m_storage->IsOpen()) m_storage->Open();
          view = m_storage->CreateView(s.offset, s.length);
        } catch (const Common::Exception&) {
          ZEL_CACHE_THROW("view", "GetReadBuffer", "Failed to create read mapping");
        } catch (const CacheException&) {
          ZEL_CACHE_THROW("view", "GetReadBuffer", "Failed to create read mapping");
        }
      }
      m_read_views[i] = view;
    }
    pin = view;
    segment_end = view->Address(s.length);
    return view->Address(offset - s.offset);
  }
  return nullptr;
}

void ContentCacheFile::StoreStaged(UInt64 length) {
  if (!m_staged || m_segments.empty()) return;
  // Cleared before the attempt, so a failed store is not tried again by Close; m_store_failed then
  // turns later reads into exceptions.
  m_staged = false;
  const CacheSegment& last = m_segments.back();
  // The move empties m_write_view, which sends later readers to the file, while the local pointer
  // keeps the block alive for the write.
  CacheStorageViewPtr staged = std::move(m_write_view);
  try {
    if (!m_storage) throw Common::Exception("m_storage", __LINE__, __FILE__, "StoreStaged", "No storage");
    mp_cache->EnsureFolder();
    m_storage->Write(last.offset, staged->Address(0), std::min(length, last.length));
  } catch (const Common::Exception&) {
    m_store_failed = true;
  } catch (const CacheException&) {
    m_store_failed = true;
  }
  if (m_store_failed) ZEL_CACHE_THROW("m_storage->Write", "StoreStaged", "Failed to store the cached list");
}

std::optional<UInt64> ContentCacheFile::MemoryOnlyLength(UInt64 end_offset) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only a disk storage whose file has not been created qualifies; once the file exists, keeping
  // the list in memory would save nothing.
  auto* disk = dynamic_cast<DiskStorage*>(m_storage.get());
  if (!m_staged || m_keep_staged || m_segments.size() != 1 || !disk || disk->IsCreated()) return std::nullopt;
  const CacheSegment& s = m_segments.front();
  // An end before the segment gives 0 instead of wrapping below zero, and one past it is cut to
  // the segment's length.
  return std::min(end_offset > s.offset ? end_offset - s.offset : 0, s.length);
}

bool ContentCacheFile::HasStagedSegment() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_staged && !m_keep_staged && !m_segments.empty();
}

bool ContentCacheFile::KeepInMemory(UInt64 end_offset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto* disk = dynamic_cast<DiskStorage*>(m_storage.get());
  if (!m_staged || m_keep_staged || m_segments.size() != 1 || !disk || disk->IsCreated()) return false;
  CacheSegment& s = m_segments.front();
  const UInt64 used = std::min(end_offset > s.offset ? end_offset - s.offset : 0, s.length);
  CacheStorageViewPtr compact;
  try {
    // Built before anything is changed, so running out of memory leaves the list staged as it was.
    compact = std::make_shared<StagedView>(used);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (used) std::memcpy(compact->Address(0), m_write_view->Address(0), static_cast<size_t>(used));
  // Readers that pinned the segment's block keep it; later ones get these.
  m_write_view = std::move(compact);
  // Readers take the end of the segment from this length, so it must shrink together with the
  // block.
  s.length = used;
  // m_staged stays true; this flag is what makes FinishWrites, FinishWritesAside and Close leave
  // the block alone.
  m_keep_staged = true;
  return true;
}

void ContentCacheFile::FinishWrites(UInt64 end_offset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_staged || m_keep_staged || m_segments.empty()) return;
  const CacheSegment& last = m_segments.back();
  StoreStaged(end_offset > last.offset ? end_offset - last.offset : 0);
}

// Works in three steps: take what the write needs under the lock, write without it, then lock
// again and switch readers over to the file.
void ContentCacheFile::FinishWritesAside(UInt64 end_offset) {
  CacheStorageViewPtr staged;
  UInt64 offset = 0, n = 0, size = 0;
  int fd = -1;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_staged || m_keep_staged || m_segments.empty() || !m_storage) return;
    const CacheSegment& last = m_segments.back();
    offset = last.offset;
    n = std::min(end_offset > last.offset ? end_offset - last.offset : 0, last.length);
    // This copy of the pointer keeps the block alive during the write, even if the file drops its
    // own view meanwhile.
    staged = m_write_view;
    auto* disk = dynamic_cast<DiskStorage*>(m_storage.get());
    if (disk && !disk->IsCreated()) {
      // Made below, outside the lock; nobody else makes it (only stored
      // segments are mapped, and this is the first to be stored).
      path = disk->GetPath();
      size = disk->Size();
    } else {
      try {
        // A duplicate descriptor stays usable if the storage closes its own while the lock is
        // released.
        fd = n ? m_storage->DuplicateForWrite() : -1;
      } catch (const Common::Exception&) {
        fd = -1;
      }
      // No descriptor of its own (or nothing to write): stored here.
      if (fd < 0) {
        StoreStaged(n);
        return;
      }
    }
  }
  std::unique_ptr<DiskStorage> made;
  bool ok = true;
  if (fd >= 0) {
    ok = WriteAndClose(fd, offset, staged->Address(0), n);
  } else {
    try {
      mp_cache->EnsureFolder();
      made = std::make_unique<DiskStorage>(path, size);
      made->Write(offset, staged->Address(0), n);
    } catch (const Common::Exception&) {
      ok = false;
    } catch (const CacheException&) {
      ok = false;
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The storage is looked up again since it may have changed; one that was resized meanwhile no
  // longer matches, and the write counts as failed. Replacing the old storage does not delete the
  // new file at the same path, because its destructor unlinks only a file it created.
  auto* disk = dynamic_cast<DiskStorage*>(m_storage.get());
  // The file made here takes the place of the one not made yet (the same
  // name and size); a failed one leaves nothing behind.
  if (ok && made && disk && !disk->IsCreated() && disk->Size() == made->Size()) m_storage = std::move(made);
  else if (made) ok = false;
  // Readers who pinned the block keep it; later ones map the file.
  if (m_staged && m_write_view == staged) {
    m_staged = false;
    m_write_view.reset();
    if (!ok) m_store_failed = true;
  }
}

void ContentCacheFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    // Nobody told how far the last segment was written: all of it.
    if (m_staged && !m_keep_staged && !m_segments.empty()) StoreStaged(m_segments.back().length);
  } catch (const CacheException&) {
    // Its readers fall back to the content.
  }
  // A segment kept in memory is read from its block until the file goes.
  if (!m_keep_staged) m_write_view.reset();
  // Views still pinned by readers stay mapped, as a mapping does not depend on the descriptor it
  // was made from.
  if (m_storage) m_storage->Close();
}


// Looks for an earlier file range, then an earlier heap buffer, and only then makes a new one. A
// new image skips both lookups, though a small one still gets the heap block already under its
// key.
ImageCacheFile::Buffer ImageCacheFile::GetMipMapBuffer(UInt64 key, UInt64 total, bool new_image, const void* reader) {
  Buffer out;
  UInt64 offset = 0, length = 0, grow_to = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    CacheStorageViewPtr& held = m_held[reader];
    if (!new_image) {
      if (auto it = m_offsets.find(key); it != m_offsets.end() && it->second.length >= total && m_storage) {
        try {
          if (!m_storage->IsOpen()) m_storage->Open();
          // Replaces the reader's previous view, which is unmapped here unless a Buffer returned
          // earlier still holds it.
          held = m_storage->CreateView(it->second.offset, it->second.length);
        } catch (const Common::Exception&) {
          ZEL_CACHE_THROW("view", "GetMipMapBuffer", "Failed to create read mapping");
        }
        out.view = held;
        out.data = held->Address(0);
        out.size = it->second.length;
        return out;
      }
      if (total <= kMaxSmallBytes) {
        if (auto it = m_small.find(key); it != m_small.end() && m_small_sizes[key] >= total) {
          out.data = it->second.get();
          out.size = m_small_sizes[key];
          return out;
        }
      }
    }
    if (total == 0) ZEL_CACHE_THROW("total_size == 0", "GetMipMapBuffer", "cannot map a zero size buffer");
    // A key that already has a heap buffer may use it even when the limit is reached; other small
    // images then go to the file.
    if (total <= kMaxSmallBytes && (m_small.size() < kMaxSmallImages || m_small.count(key))) {
      std::unique_ptr<Byte[]>& b = m_small[key];
      // Every small buffer has room for the largest small total, so a key
      // decoded again never outgrows the bytes its earlier callers hold.
      if (!b) {
        // Totals of 100 and later 500 under one key thus share the same 512-byte block, and the
        // pointer does not change.
        b = std::make_unique<Byte[]>(kMaxSmallBytes + 1);
        m_small_sizes[key] = kMaxSmallBytes + 1;
      }
      out.data = b.get();
      out.size = m_small_sizes[key];
      return out;
    }
    if (!m_storage) ZEL_CACHE_THROW("m_storage", "GetMipMapBuffer", "Failed to create write mapping");
    length = PageAlign(total);
    // Rounding up a huge total wraps to a smaller number, which the first test catches; the second
    // keeps offset plus length from wrapping.
    if (length < total || m_write_offset > ~UInt64{0} - length)
      ZEL_CACHE_THROW("total_size", "GetMipMapBuffer", "Failed to create write mapping");
    offset = m_write_offset;
    if (m_storage->Size() < offset + length) grow_to = offset + length;
  }
  // The budget is changed without the file's lock (the cache takes it).
  if (grow_to) mp_cache->Resize(*this, grow_to);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Another call may have taken this range while the lock was released. The moved write offset
  // reveals it, and this call fails instead of sharing the bytes.
  if (!m_storage || m_storage->Size() < offset + length || m_write_offset != offset)
    ZEL_CACHE_THROW("m_storage", "GetMipMapBuffer", "Failed to create write mapping");
  CacheStorageViewPtr view;
  try {
    if (!m_storage->IsOpen()) m_storage->Open();
    view = m_storage->CreateView(offset, length);
  } catch (const Common::Exception&) {
    ZEL_CACHE_THROW("view", "GetMipMapBuffer", "Failed to create write mapping");
  }
  // Recorded only after the mapping succeeded, so a failure leaves the range free for the next
  // call. With 4096-byte pages, a total of 5000 at offset 8192 takes 8192 bytes and moves the
  // write offset to 16384.
  m_held[reader] = view;
  m_offsets[key] = FileRange{offset, length};
  m_write_offset = offset + length;
  out.view = view;
  out.data = view->Address(0);
  out.size = length;
  return out;
}

void ImageCacheFile::AddReader(const void* reader) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held[reader].reset();
}

void ImageCacheFile::RemoveReader(const void* reader) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held.erase(reader);
}

// The ranges and heap buffers stay recorded, so a later request for a known key reopens the
// storage and finds its image again.
void ImageCacheFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held.clear();
  if (m_storage) m_storage->Close();
}

}  // namespace PDF
}  // namespace zel
