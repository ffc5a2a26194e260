/*
 * Keeps cache bytes either in heap blocks or in a file mapped page by page, behind one interface
 * of resizing, views and writes. A disk storage may be deferred: until the first view, write or
 * duplicated descriptor it only records its size, then creates the file and reserves that much.
 * Closing gives up the descriptor but keeps the file, which Open finds again and checks by
 * identity; the destructor deletes it. The classes take no lock themselves, so callers must
 * serialise their calls.
 */
#include "PDF/DispCache/CacheStorage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "PDF/DispCache/CacheException.h"

namespace zel {
namespace PDF {

UInt64 GetCachePageSize() {
  static const UInt64 size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<UInt64>(s) : UInt64{4096};
  }();
  return size;
}

UInt64 PageAlign(UInt64 n) {
  const UInt64 p = GetCachePageSize();
  // With 4096-byte pages, 5000 becomes 8192, while 4096 and 0 stay as they are. Values near the
  // top of the range wrap, so callers with unchecked sizes must test the result.
  return (n + p - 1) / p * p;
}

namespace {

[[noreturn]] void ThrowResource(const char* func, const char* msg) {
  // Reads errno, so it has to hold the failed call's error when this is called.
  const std::string text = std::string(msg) + ": " + std::strerror(errno);
  throw DispCacheResourceException("&interprocess_exception != 0", __LINE__, __FILE__, func, text.c_str(),
                                   Common::Exception::Code(0));
}

class MemStorageView : public CacheStorageView {
 public:
  // Owns nothing: the address is good only while the MemStorage that made the view exists.
  explicit MemStorageView(Byte* start) : mp_start(start) {}
  Byte* Address(UInt64 offset) override { return mp_start + offset; }

 private:
  Byte* mp_start;
};

class DiskStorageView : public CacheStorageView {
 public:
  DiskStorageView(void* map, size_t length, UInt64 delta) : mp_map(map), m_length(length), m_delta(delta) {}
  // map and length are those of the mmap call; m_delta matters only for addresses.
  ~DiskStorageView() override { ::munmap(mp_map, m_length); }
  Byte* Address(UInt64 offset) override { return static_cast<Byte*>(mp_map) + m_delta + offset; }

 private:
  void* mp_map;
  size_t m_length;
  UInt64 m_delta;
};

}  // namespace

MemStorage::~MemStorage() {
  for (Block& b : m_blocks) std::free(b.data);
}

// Growth adds a block and leaves the earlier ones where they are, so addresses already handed out
// stay good.
void MemStorage::Resize(UInt64 n) {
  if (n <= m_total) return;
  const UInt64 size = n - m_total;
  if (size > SIZE_MAX - 16) throw std::bad_alloc();
  // aligned_alloc wants a multiple of the alignment, so 100 bytes are allocated as 112; the block
  // still counts as 100.
  void* data = std::aligned_alloc(16, static_cast<size_t>((size + 15) / 16 * 16));
  if (!data) throw std::bad_alloc();
  m_blocks.push_back({size, static_cast<Byte*>(data)});
  m_total = n;
}

CacheStorageViewPtr MemStorage::CreateView(UInt64 offset, UInt64 length) {
  for (size_t i = 0; i < m_blocks.size(); ++i) {
    const Block& b = m_blocks[i];
    if (offset < b.size) {
      if (length <= b.size - offset) return std::make_shared<MemStorageView>(b.data + offset);
      // Straddles the block end: the range starts in the next block.
      if (i + 1 < m_blocks.size()) return std::make_shared<MemStorageView>(m_blocks[i + 1].data);
      ZEL_CACHE_THROW("offset + length <= size", "CreateView", "Range past the end of the storage");
    }
    // Makes the offset relative to the next block: with blocks of 100 and 50 bytes, offset 120
    // becomes 20 in the second.
    offset -= b.size;
  }
  ZEL_CACHE_THROW("offset < size", "CreateView", "Range past the end of the storage");
}

DiskStorage::DiskStorage(const std::string& path, UInt64 size, bool deferred) : m_size(size) {
  m_file.path = path;
  if (!deferred) EnsureCreated();
}

void DiskStorage::EnsureCreated() {
  if (m_created) return;
  // O_EXCL refuses a path that already exists and O_NOFOLLOW a symbolic link, so the storage
  // starts with a new file, readable and writable by its owner only.
  m_file.fd = ::open(m_file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_file.fd < 0) ThrowResource("CreateStorage", "Could not Create file mapping");
  struct stat st;
  if (::fstat(m_file.fd, &st) != 0) {
    ::close(m_file.fd);
    m_file.fd = -1;
    ::unlink(m_file.path.c_str());
    ThrowResource("CreateStorage", "Could not Create file mapping");
  }
  // Remembered so that Open can tell this file from another one put at the same path.
  m_dev = st.st_dev, m_ino = st.st_ino, m_uid = st.st_uid;
  m_created = true;
  // A deferred file takes the size its storage was given meanwhile.
  const UInt64 size = m_size;
  // Resize ignores a size that is not larger than the current one; starting from 0 makes it
  // reserve the whole range.
  m_size = 0;
  try {
    Resize(size);
  } catch (...) {
    ::close(m_file.fd);
    m_file.fd = -1;
    m_created = false;
    ::unlink(m_file.path.c_str());
    throw;
  }
}

DiskStorage::~DiskStorage() {
  // Only a file this object created is deleted. Existing mappings survive the unlink until their
  // views go.
  if (m_created) ::unlink(m_file.path.c_str());
  m_file.Release();
}

void DiskStorage::Resize(UInt64 n) {
  if (n <= m_size) return;
  if (!m_created) {
    m_size = n;
    return;
  }
  if (m_file.fd < 0) Open();
  // The new range gets real blocks now: pages of a sparse file that a full
  // disk cannot back would kill the process (SIGBUS) when a mapped view
  // first writes them, where a failure here is an exception the caller
  // falls back from.
  const int err = ::posix_fallocate(m_file.fd, static_cast<off_t>(m_size), static_cast<off_t>(n - m_size));
  if (err != 0) {
    // posix_fallocate returns its error and does not set errno, which ThrowResource reads.
    errno = err;
    ThrowResource("Resize", "Could not Resize file mapping");
  }
  m_size = n;
}

void DiskStorage::Open() {
  if (m_file.fd >= 0 || !m_created) return;
  const int fd = ::open(m_file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) ThrowResource("Open", "Could not open the cache file");
  struct stat st;
  // Checked on the opened descriptor, not on the path, so the file examined is the one that will
  // be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_dev || st.st_ino != m_ino ||
      st.st_uid != m_uid) {
    ::close(fd);
    throw DispCacheResourceException("same file", __LINE__, __FILE__, "Open",
                                     "The cache file was replaced; it is not used");
  }
  m_file.fd = fd;
}

void DiskStorage::Close() {
  if (m_file.fd >= 0) ::close(m_file.fd);
  m_file.fd = -1;
}

UInt64 DiskStorage::UsedSize(const std::vector<CacheSegment>& segments) const {
  UInt64 sum = 0;
  // Rounds each segment by itself, as each starts on a page: lengths of 10000 and 262144 count as
  // 12288 + 262144 = 274432 with 4096-byte pages.
  for (const CacheSegment& s : segments) sum += PageAlign(s.length);
  return sum;
}

UInt64 DiskStorage::GrownSize(UInt64 request) const {
  // At least doubles, so repeated small requests cause few resizes: 262144 bytes asked for 4096
  // more become 524288.
  const UInt64 a = m_size + request, b = 2 * m_size;
  return a > b ? a : b;
}

CacheStorageViewPtr DiskStorage::CreateView(UInt64 offset, UInt64 length) {
  EnsureCreated();
  if (m_file.fd < 0) ZEL_CACHE_THROW("Null pointer dereference", "DiskStorageView", "Unexpected: file mapping is null.");
  // A length of 0 stands for everything from the offset to the end.
  if (length == 0) {
    if (offset > m_size) ZEL_CACHE_THROW("offset <= size", "DiskStorageView", "Range past the end of the file");
    length = m_size - offset;
  }
  if (offset + length > m_size) ZEL_CACHE_THROW("offset + length <= size", "DiskStorageView", "Range past the end of the file");
  // mmap accepts only page-aligned file offsets. With 4096-byte pages, offset 5000 maps from 4096
  // with a delta of 904, which the view adds back.
  const UInt64 base = offset / GetCachePageSize() * GetCachePageSize();
  const UInt64 delta = offset - base;
  const size_t map_len = static_cast<size_t>(delta + length);
  // An empty range still maps one byte, because mmap rejects a length of 0.
  void* map = ::mmap(nullptr, map_len ? map_len : 1, PROT_READ | PROT_WRITE, MAP_SHARED, m_file.fd, static_cast<off_t>(base));
  if (map == MAP_FAILED) ThrowResource("DiskStorageView", "Could not map the cache file");
  return std::make_shared<DiskStorageView>(map, map_len ? map_len : 1, delta);
}

void CacheStorage::Write(UInt64 offset, const Byte* data, UInt64 n) {
  if (n == 0) return;
  // Comparing n with the room left avoids the sum offset + n, which could wrap.
  if (offset > Size() || n > Size() - offset)
    ZEL_CACHE_THROW("offset + n <= size", "Write", "Range past the end of the storage");
  CacheStorageViewPtr view = CreateView(offset, n);
  std::memcpy(view->Address(0), data, static_cast<size_t>(n));
}

void DiskStorage::Write(UInt64 offset, const Byte* data, UInt64 n) {
  if (offset > m_size || n > m_size - offset)
    ZEL_CACHE_THROW("offset + n <= size", "Write", "Range past the end of the file");
  EnsureCreated();
  if (m_file.fd < 0) Open();
  while (n > 0) {
    const ssize_t done = ::pwrite(m_file.fd, data, static_cast<size_t>(n), static_cast<off_t>(offset));
    // An interrupted call is repeated with nothing advanced; a short write moves all three values
    // on and continues with the rest.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ThrowResource("Write", "Could not write the cache file");
    data += done;
    offset += static_cast<UInt64>(done);
    n -= static_cast<UInt64>(done);
  }
}

int DiskStorage::DuplicateForWrite() {
  EnsureCreated();
  if (m_file.fd < 0) Open();
  // The duplicate shares the open file but is closed separately; pwrite takes its own offset, so a
  // shared file position does not matter.
  const int fd = ::fcntl(m_file.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowResource("DuplicateForWrite", "Could not write the cache file");
  return fd;
}

// Reports failure by its result instead of throwing, and closes the descriptor either way, so the
// caller must not use it again.
bool WriteAndClose(int fd, UInt64 offset, const Byte* data, UInt64 n) {
  bool ok = true;
  while (n > 0) {
    const ssize_t done = ::pwrite(fd, data, static_cast<size_t>(n), static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      ok = false;
      break;
    }
    data += done;
    offset += static_cast<UInt64>(done);
    n -= static_cast<UInt64>(done);
  }
  ::close(fd);
  return ok;
}

std::unique_ptr<CacheStorage> CreateStorage(const std::string& path, UInt64 size, bool on_disk, bool deferred) {
  // Path and size are not used in memory: the storage starts empty and gets its blocks from
  // Resize.
  if (!on_disk) return std::make_unique<MemStorage>();
  try {
    return std::make_unique<DiskStorage>(path, size, deferred);
  } catch (const DispCacheResourceException& e) {
    const std::string text = std::string("Could not Create file mapping (") + e.GetMessage() + ")";
    throw DispCacheResourceException("&interprocess_exception != 0", __LINE__, __FILE__, "CreateStorage",
                                     text.c_str(), Common::Exception::Code(0));
  }
}

}  // namespace PDF
}  // namespace zel
