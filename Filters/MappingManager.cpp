/*
 * Serves reads from four file handles, each parked on one chunk, and swaps a chunk in when a read
 * misses. ReadAt registers the caller as a reader under the mutex, gets a slot from GetMapping and
 * copies under that slot's spin word. GetMapping, GetFileSize, SetFileSize and CloseMappings
 * change slots or the size only with the mutex held and after WaitForReaders. Init has to succeed
 * before the first read; Close and the destructor take no lock, so they need all reads to be over.
 */
#include "Filters/MappingManager.h"

#include <algorithm>
#include <exception>

#include <boost/filesystem.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/MappingManager";

bool PathExists(const std::string& p) {
  boost::system::error_code ec;
  return !p.empty() && boost::filesystem::exists(p, ec) && !ec;
}

bool PathIsDirectory(const std::string& p) {
  boost::system::error_code ec;
  return !p.empty() && boost::filesystem::is_directory(p, ec) && !ec;
}

// Refuses a chunk past the one that holds the end of the file.
void CheckChunk(UInt32 chunk_index, Int64 file_size) {
  // The chunk just past a file that ends on a chunk boundary is let through: in an 8 MiB file,
  // offset 8 MiB is chunk 1 <= 1, and the read then finds 0 available bytes.
  if (!(chunk_index <= static_cast<UInt64>(file_size) / MappingManager::kMaxChunkSize))
    throw Common::Exception("chunk_index <= m_entire_file_size/kMaxChunkSize", __LINE__, kSource,
                            "GetMapping", "%s", "Cannot access file at this offset!");
}

// Releases a spin word however the copy ends.
struct SpinGuard {
  explicit SpinGuard(std::atomic<Int32>* w) noexcept : word(w) {
    if (word)
      while (word->exchange(1, std::memory_order_acquire) > 0) {
      }
  }
  ~SpinGuard() {
    if (word) word->store(0, std::memory_order_release);
  }
  std::atomic<Int32>* word;
};

// Takes a reader's registration back however the read ends.
struct ReaderGuard {
  explicit ReaderGuard(std::atomic<Int32>& c) noexcept : count(c) {}
  // Runs on a throw too; a count left behind would keep WaitForReaders spinning.
  ~ReaderGuard() { count.fetch_sub(1); }
  std::atomic<Int32>& count;
};
}  // namespace

// A failing mutex creation throws Boost's resource error.
MappingManager::MappingManager(Int32 open_mode)
    : m_mutex(std::make_unique<boost::mutex>()), m_update_mode(open_mode == 1) {}

MappingManager::~MappingManager() {
  try {
    Close();
  } catch (...) {
    // Destruction goes on whatever closing reports.
  }
  EmptySlots();
  if (m_mapped_file) std::fclose(m_mapped_file);
  m_mapped_file = nullptr;
}

std::FILE* MappingManager::OpenHandle() const {
  return fopen64(m_path.c_str(), m_update_mode ? "r+b" : "rb");
}

void MappingManager::Init(const std::string& filename) {
  m_path = filename;
  if (!PathExists(filename))
    throw Common::Exception("PathOps::Exists(filename)", __LINE__, kSource, "Init",
                            "MappingManager file not found: %s", filename.c_str());
  if (PathIsDirectory(filename))
    throw Common::Exception("!PathOps::IsDirectory(filename)", __LINE__, kSource, "Init",
                            "MappingManager expected file but got a folder: %s",
                            filename.c_str());
  try {
    m_entire_file_size = CreateCoreHandle();
    OpenInitialSlots();
    m_is_open = true;
  } catch (const std::exception& e) {
    throw Common::Exception("false", __LINE__, kSource, "Init", "Error opening file: %s\n%s",
                            filename.c_str(), e.what());
  }
}

Int64 MappingManager::CreateCoreHandle() {
  m_mapped_file = OpenHandle();
  ZEL_VERIFY_AT(m_mapped_file, __LINE__, kSource, "CreateCoreHandle",
                "failed to open file for read");
  fseeko64(m_mapped_file, 0, SEEK_END);
  const Int64 size = ftello64(m_mapped_file);
  fseeko64(m_mapped_file, 0, SEEK_SET);
  return size;
}

void MappingManager::OpenInitialSlots() {
  if (m_entire_file_size == -1) UpdateFileSize(-1);
  EmptySlots();
  m_next_slot = 0;
  const UInt64 size = static_cast<UInt64>(m_entire_file_size.load());
  // Rounded up: 20 MiB makes 3 chunks, which are installed in the order 0, 2, 1 and leave
  // m_next_slot at 3.
  const UInt32 n = static_cast<UInt32>((size + kMaxChunkSize - 1) >> kChunkShift);
  // First, last, second and third chunks: the places a PDF reader looks first.
  if (n >= 1) Install(CreateMapping(0, nullptr));
  if (n >= 2) Install(CreateMapping(n - 1, nullptr));
  if (n >= 3) Install(CreateMapping(1, nullptr));
  if (n >= 4) Install(CreateMapping(2, nullptr));
}

MappingManager::Mapping MappingManager::CreateMapping(UInt32 k, Mapping* reuse) {
  Mapping m;
  m.chunk_index = k;
  // Taking the handle leaves the old slot empty, so Install does not close it, and a failed seek
  // leaves no slot pointing to a closed file.
  if (reuse != nullptr) std::swap(m.file, reuse->file);
  if (m.file == nullptr) m.file = OpenHandle();
  const Int64 start = static_cast<Int64>(UInt64(k) << kChunkShift);
  const int seek_result = m.file != nullptr ? fseeko64(m.file, start, SEEK_SET) : -1;
  if (seek_result != 0) {
    if (m.file) std::fclose(m.file);
    ZEL_VERIFY_AT(seek_result == 0, __LINE__, kSource, "CreateMapping", "file seek failed");
  }
  const UInt64 size = static_cast<UInt64>(m_entire_file_size.load());
  const UInt64 begin = UInt64(k) << kChunkShift;
  // Chunk 2 of a 20 MiB file begins at 16 MiB and has 4 MiB; a chunk that begins at or past the
  // end has 0.
  m.available = size < begin + kMaxChunkSize ? (size > begin ? size - begin : 0) : kMaxChunkSize;
  return m;
}

MappingManager::Mapping& MappingManager::Install(const Mapping& m) {
  Mapping& slot = m_slots[m_next_slot];
  EmptySlot(slot);
  slot = m;
  // The spin word belongs to the slot, not to the handle, and travels with the copy of the mapping
  // that a reader gets.
  slot.spin = &m_spins[m_next_slot];
  m_next_slot = (m_next_slot + 1) % kSlotCount;
  return slot;
}

void MappingManager::EmptySlot(Mapping& slot) noexcept {
  if (slot.file) std::fclose(slot.file);
  slot.file = nullptr;
  slot.available = 0;
  slot.chunk_index = kNoChunk;
}

void MappingManager::EmptySlots() noexcept {
  for (Mapping& s : m_slots) EmptySlot(s);
}

const MappingManager::Mapping* MappingManager::FindLive(UInt32 k) const noexcept {
  for (const Mapping& s : m_slots)
    if (s.file != nullptr && s.chunk_index == k) return &s;
  return nullptr;
}

// With three readers registered, one of them copying and two queued in GetMapping, the counts are
// 3 and 2; when the copy ends both are 2 and the slots may change.
void MappingManager::WaitForReaders() const noexcept {
  while (m_active_readers.load() != m_waiting_replacers.load()) {
  }
}

MappingManager::Mapping MappingManager::GetMapping(UInt32 k) {
  ZEL_VERIFY_AT(m_is_open, __LINE__, kSource, "GetMapping", "File is closed, cannot access data");
  // The fast path needs a known size; measuring changes slots, which only
  // the exclusive path below may do.
  const Int64 known = m_entire_file_size.load();
  if (known != -1) {
    CheckChunk(k, known);
    if (const Mapping* hit = FindLive(k)) return *hit;
  }

  // Counted before locking: this reader is registered itself, so the thread that holds the mutex,
  // and its own wait below, would otherwise wait for it without end. The caller must therefore be
  // registered, as ReadAt sees to.
  m_waiting_replacers.fetch_add(1);
  boost::unique_lock<boost::mutex> lock(*m_mutex);
  WaitForReaders();
  m_waiting_replacers.fetch_sub(1);
  if (m_entire_file_size == -1) UpdateFileSize(-1);
  CheckChunk(k, m_entire_file_size.load());
  // Another reader may have installed the same chunk while this one waited for the mutex.
  if (const Mapping* hit = FindLive(k)) return *hit;
  return Install(CreateMapping(k, &m_slots[m_next_slot]));
}

UInt64 MappingManager::ReadAt(Byte* buf, Int64 offset, UInt64 count) {
  if (m_entire_file_size == 0 || offset < 0) return 0;
  {
    // Registering under the mutex keeps new readers out while a slot is being replaced. It is
    // released at once, since GetMapping may lock it again and a boost::mutex is not recursive.
    boost::unique_lock<boost::mutex> lock(*m_mutex);
    m_active_readers.fetch_add(1);
  }
  ReaderGuard registered(m_active_readers);
  const UInt64 off = static_cast<UInt64>(offset);
  const Mapping m = GetMapping(static_cast<UInt32>(off >> kChunkShift));
  // An offset 100 bytes before the end of a full chunk with a count of 16384 gives n = 100; the
  // caller's next read starts in the following chunk.
  const UInt64 o = off & (kMaxChunkSize - 1);
  // An offset at or past the chunk's end (a stale or smaller size) reads nothing.
  const UInt64 n = o < m.available ? std::min(count, m.available - o) : 0;
  if (n > 0) CopyChunkImpl(buf, m, o, n);
  return n;
}

void MappingManager::CopyChunkImpl(Byte* buf, const Mapping& m, UInt64 offset_in_chunk,
                                   UInt64 count) {
  SpinGuard spin(m.spin);
  const Int64 target = static_cast<Int64>((UInt64(m.chunk_index) << kChunkShift) + offset_in_chunk);
  size_t actually_read = 0;
  // Sequential reads find the handle already in place and skip the seek. fread asks for one item
  // of count bytes, so a short read counts as a failure.
  if (ftello64(m.file) == target || fseeko64(m.file, target, SEEK_SET) == 0)
    actually_read = std::fread(buf, static_cast<size_t>(count), 1, m.file);
  if (actually_read != 1) std::clearerr(m.file);
  ZEL_VERIFY_AT(actually_read == 1, __LINE__, kSource, "CopyChunkImpl", "File read failed");
}

void MappingManager::UpdateFileSize(Int64 limit) {
  UInt64 s = boost::filesystem::file_size(m_path);
  if (limit != -1 && static_cast<UInt64>(limit) < s) s = static_cast<UInt64>(limit);
  // An unchanged size keeps the slots; otherwise they go, since their available counts came from
  // the old size.
  if (static_cast<Int64>(s) == m_entire_file_size.load()) return;
  EmptySlots();
  m_entire_file_size = static_cast<Int64>(s);
}

Int64 MappingManager::GetFileSize() {
  boost::unique_lock<boost::mutex> lock(*m_mutex);
  WaitForReaders();
  if (m_entire_file_size == -1) UpdateFileSize(-1);
  return m_entire_file_size;
}

void MappingManager::SetFileSize(Int64 limit) {
  boost::unique_lock<boost::mutex> lock(*m_mutex);
  WaitForReaders();
  UpdateFileSize(limit);
}

// The core handle and m_is_open stay, so the next GetMapping can measure the file and open slots
// again; after Close it refuses.
void MappingManager::CloseMappings() {
  boost::unique_lock<boost::mutex> lock(*m_mutex);
  WaitForReaders();
  EmptySlots();
  m_entire_file_size = -1;
}

void MappingManager::Close() {
  EmptySlots();
  m_entire_file_size = -1;
  if (m_mapped_file) std::fclose(m_mapped_file);
  m_mapped_file = nullptr;
  m_is_open = false;
}

}  // namespace Filters
}  // namespace zel
