// Where display lists and cached images live: a list of heap blocks
// (MemStorage) or a memory-mapped file of the private cache folder
// (DiskStorage). Code reaches the bytes through views; a view stays valid
// until it is destroyed, whatever happens to the storage's other views, so
// readers hold views through shared pointers.
//
// Disk files are created exclusively (O_EXCL|O_NOFOLLOW, mode 0600) and are
// reopened after an idle close only when the path still names the same file
// (device, inode, owner): a file planted at the name is never mapped.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/DiskFileRecord.h"

namespace zel {
namespace PDF {

// The system page size, queried once (4096 when the system reports 0).
UInt64 GetCachePageSize();
// Raises `n` to the next multiple of the page size.
UInt64 PageAlign(UInt64 n);

class CacheStorageView {
 public:
  virtual ~CacheStorageView() = default;
  virtual Byte* Address(UInt64 offset) = 0;
};
using CacheStorageViewPtr = std::shared_ptr<CacheStorageView>;

// One byte range of a content cache file holding whole records.
struct CacheSegment {
  UInt64 offset = 0;  // page aligned
  UInt64 length = 0;
  Int32 use_count = 0;
  CacheStorageViewPtr view;
};

class CacheStorage {
 public:
  virtual ~CacheStorage() = default;
  // Grows to at least `n` bytes (callers only grow).
  virtual void Resize(UInt64 n) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual UInt64 Size() const = 0;
  // The bytes the segments take in this storage.
  virtual UInt64 UsedSize(const std::vector<CacheSegment>& segments) const = 0;
  // A view of [offset, offset + length); length 0 means to the end.
  virtual CacheStorageViewPtr CreateView(UInt64 offset, UInt64 length) = 0;
  // The size to resize to when `request` more bytes are needed.
  virtual UInt64 GrownSize(UInt64 request) const = 0;
  // Whether lists are better written in memory and stored with Write once
  // a segment is complete: a write fault on a file mapping costs the file
  // system a journal entry per page, one write call one per segment.
  virtual bool PrefersWrites() const { return false; }
  // Stores `n` bytes at `offset` (within the size).
  virtual void Write(UInt64 offset, const Byte* data, UInt64 n);
  // A descriptor of its own for writes made without the caller's lock
  // (the caller closes it); -1 for storage that is not a file.
  virtual int DuplicateForWrite() { return -1; }
};

// Stores `n` bytes at `offset` through the descriptor `fd`, then closes
// it; false when the write failed.
bool WriteAndClose(int fd, UInt64 offset, const Byte* data, UInt64 n);

class MemStorage : public CacheStorage {
 public:
  MemStorage() = default;
  ~MemStorage() override;
  void Resize(UInt64 n) override;
  void Open() override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  UInt64 Size() const override { return m_total; }
  UInt64 UsedSize(const std::vector<CacheSegment>&) const override { return m_total; }
  // A range that would run past the end of the block holding its start is
  // placed at the start of the next block.
  CacheStorageViewPtr CreateView(UInt64 offset, UInt64 length) override;
  UInt64 GrownSize(UInt64 request) const override { return m_total + request; }

 private:
  struct Block {
    UInt64 size;
    Byte* data;
  };
  std::vector<Block> m_blocks;
  UInt64 m_total = 0;
};

class DiskStorage : public CacheStorage {
 public:
  // Creates the file at `path` (which must not exist) with `size` bytes.
  // Throws DispCacheResourceException when it cannot. With `deferred` the
  // file is made, with the same checks, only when its bytes are first
  // written or mapped (a list read once while it is in memory may reach
  // its file from another thread, or never).
  DiskStorage(const std::string& path, UInt64 size, bool deferred = false);
  ~DiskStorage() override;
  void Resize(UInt64 n) override;
  // Reopens after Close, refusing a path that no longer names our file;
  // nothing to open while a deferred file is not made yet.
  void Open() override;
  // Closes the descriptor; existing views stay mapped and valid.
  void Close() override;
  bool IsOpen() const override { return m_file.fd >= 0; }
  UInt64 Size() const override { return m_size; }
  // Whether the file exists (always, unless deferred and not needed yet).
  bool IsCreated() const noexcept { return m_created; }
  UInt64 UsedSize(const std::vector<CacheSegment>& segments) const override;
  CacheStorageViewPtr CreateView(UInt64 offset, UInt64 length) override;
  UInt64 GrownSize(UInt64 request) const override;
  bool PrefersWrites() const override { return true; }
  void Write(UInt64 offset, const Byte* data, UInt64 n) override;
  // Makes a deferred file first.
  int DuplicateForWrite() override;
  const std::string& GetPath() const noexcept { return m_file.path; }

 private:
  // Makes the file (exclusively, mode 0600, never through a link) at its
  // current size, unless it exists.
  void EnsureCreated();

  // The descriptor (-1 while closed) and the path of the file.
  Common::DiskFileRecord m_file;
  bool m_created = false;
  UInt64 m_size = 0;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  uid_t m_uid = 0;
};

// A DiskStorage on `path` when `on_disk` (its file made when first needed
// with `deferred`), else an empty MemStorage.
std::unique_ptr<CacheStorage> CreateStorage(const std::string& path, UInt64 size, bool on_disk,
                                            bool deferred = false);

}  // namespace PDF
}  // namespace zel
