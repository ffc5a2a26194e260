/*
 * Looks up named items in a packed archive and returns views of their bytes. The constructor
 * splits the archive into its three records, unscrambles the names, builds a name index and
 * derives the chunk boundaries from the distinct chunk offsets. A read then goes from name to item
 * entry to chunk, unpacking the chunk into its cache slot if needed, and cuts the item out of it.
 * Index names point into m_names and views point into the archive or the cache, so neither the
 * name table nor a filled slot may change afterwards.
 */
#include "Filters/ChunkedFileContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <boost/thread/mutex.hpp>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Filters/BrotliDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateDecode.h"
#include "Filters/LZMADecode.h"

namespace zel {
namespace Filters {

namespace {
constexpr UInt32 kRecentLimit = 8;
constexpr std::size_t kReadStep = 2048;

UInt32 LoadLE32(const Byte* p) {
  return UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16 | UInt32{p[3]} << 24;
}

// Byte-wise over the shorter name, then the shorter first.
bool NameLess(StringRef a, StringRef b) {
  const UInt32 n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.Data(), b.Data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

// The size test for 0 keeps memcmp away from the null pointer an empty name may hold.
bool NameEqual(StringRef a, StringRef b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.Data(), b.Data(), a.size()) == 0);
}

// A lock that does nothing without a mutex.
class OptionalLock {
 public:
  // Locks for the lifetime of the object, so the mutex is released on an exception as well.
  // Copying is barred because a copy would unlock a second time.
  explicit OptionalLock(boost::mutex* m) : m_mutex(m) {
    if (m_mutex) m_mutex->lock();
  }
  ~OptionalLock() {
    if (m_mutex) m_mutex->unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  boost::mutex* m_mutex;
};
}  // namespace

// A record is a little-endian length, the payload padded to a multiple of four, and a
// little-endian CRC-32 of the payload without its padding. A payload of 5 bytes is padded to 8 and
// the record takes 16 bytes. Throws when the record is cut short or the CRC differs.
std::pair<ChunkedFileContainer::View, ChunkedFileContainer::View>
ChunkedFileContainer::ReadBufferPlusCRC(View in) {
  ZEL_VERIFY(in.data != nullptr && in.size >= 8, "bad chunked data: record header is cut short");
  const UInt64 len = LoadLE32(in.data);
  // Computed in 64 bits, so a length close to 2^32 cannot wrap round and pass the size check.
  const UInt64 padded = (len + 3) / 4 * 4;
  ZEL_VERIFY(padded + 8 <= in.size,
             "bad chunked data: record of %llu bytes does not fit in the %u bytes left",
             static_cast<unsigned long long>(len), in.size);
  const Byte* payload = in.data + 4;
  const UInt32 crc_check =
      static_cast<UInt32>(crc32(crc32(0L, Z_NULL, 0), payload, static_cast<uInt>(len)));
  const UInt32 expected_crc = LoadLE32(payload + padded);
  ZEL_VERIFY(crc_check == expected_crc, "CRC check failed, bad chunked data");
  View body{payload, static_cast<UInt32>(len)};
  View rest{in.data + padded + 8, static_cast<UInt32>(in.size - padded - 8)};
  return {body, rest};
}

ChunkedFileContainer::ChunkedFileContainer(View archive, boost::mutex* mutex,
                                           UInt64 max_chunk_bytes)
    : m_mutex(mutex), m_max_chunk_bytes(max_chunk_bytes) {
  // Each record starts where the one before it ended, so the order of these three reads is fixed.
  // Nothing may follow the third.
  auto items = ReadBufferPlusCRC(archive);
  auto names = ReadBufferPlusCRC(items.second);
  auto pair = ReadBufferPlusCRC(names.second);
  if (!pair.second.empty())
    throw Common::Exception("pair.second.empty()", __LINE__, __FILE__, __func__,
                            "unexpected data: compressed chunks not in correct format");
  m_items = items.first.data;
  // Bytes after the last complete entry are ignored.
  m_item_count = items.first.size / kEntryBytes;
  m_chunk_data = pair.first;

  m_names.assign(names.first.data, names.first.data + names.first.size);
  // One to three bytes left over at the end of the table are not scrambled and stay as they are.
  for (std::size_t i = 0; i + 4 <= m_names.size(); i += 4)
    for (int k = 0; k < 4; ++k) m_names[i + k] ^= kNameMask[k];

  std::vector<UInt32> offsets;
  offsets.reserve(m_item_count);
  for (UInt32 i = 0; i < m_item_count; ++i) {
    const Item it = ItemAt(i);
    ZEL_VERIFY(it.name_offset < m_names.size(),
               "bad chunked data: name offset %u of item %u lies outside the name table",
               it.name_offset, i);
    const Byte* start = m_names.data() + it.name_offset;
    // The search stops at the end of the table, so a name without its NUL is reported instead of
    // being read past the end.
    const void* nul = std::memchr(start, 0, m_names.size() - it.name_offset);
    ZEL_VERIFY(nul != nullptr, "bad chunked data: name of item %u is not terminated", i);
    ZEL_VERIFY(it.chunk_offset <= m_chunk_data.size,
               "bad chunked data: chunk offset %u of item %u lies outside the chunk data",
               it.chunk_offset, i);
    const StringRef name(reinterpret_cast<const char*>(start),
                         static_cast<UInt32>(static_cast<const Byte*>(nul) - start));
    // Find may merge m_recent into m_sorted on the way, so the entry of an earlier duplicate can
    // be in either list.
    const Int64 found = Find(name);
    if (found >= 0) {
      // The later of two entries with one name wins.
      for (auto* v : {&m_recent, &m_sorted})
        for (IndexEntry& e : *v)
          if (e.item == static_cast<UInt32>(found)) e.item = i;
    } else {
      m_recent.push_back({i, name});
    }
    offsets.push_back(it.chunk_offset);
  }
  // Leaves m_recent empty, so lookups after construction no longer reorder the index.
  MergeRecent();
  std::sort(offsets.begin(), offsets.end());
  // Items that share a chunk have the same offset. Keeping each offset once, in ascending order,
  // lets GetChunk take the next one as the end of a chunk.
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  m_chunk_offsets = std::move(offsets);
  m_chunk_cache.resize(m_chunk_offsets.size());
}

ChunkedFileContainer::~ChunkedFileContainer() = default;

ChunkedFileContainer::Item ChunkedFileContainer::ItemAt(UInt32 i) const {
  const Byte* p = m_items + std::size_t{i} * kEntryBytes;
  return {LoadLE32(p), LoadLE32(p + 4), LoadLE32(p + 8), LoadLE32(p + 12)};
}

// Sorts by the same NameLess that Find searches with; a different order would make the binary
// search miss names.
void ChunkedFileContainer::MergeRecent() {
  m_sorted.insert(m_sorted.end(), m_recent.begin(), m_recent.end());
  m_recent.clear();
  std::sort(m_sorted.begin(), m_sorted.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return NameLess(a.name, b.name); });
}

// Scans the few recent names one by one and searches the sorted rest by halves. Additions are
// gathered in m_recent so that the index is not sorted again for each new name.
Int64 ChunkedFileContainer::Find(StringRef name) {
  if (m_recent.size() > kRecentLimit) MergeRecent();
  for (const IndexEntry& e : m_recent)
    if (NameEqual(e.name, name)) return e.item;
  auto it = std::lower_bound(
      m_sorted.begin(), m_sorted.end(), name,
      [](const IndexEntry& e, StringRef n) { return NameLess(e.name, n); });
  if (it != m_sorted.end() && NameEqual(it->name, name)) return it->item;
  return -1;
}

// A chunk runs to the next offset, the last one to the end of the chunk data: offsets 0, 100 and
// 250 in 400 bytes give sizes of 100, 150 and 150. Its first byte tells how the rest is stored. A
// plain chunk is returned as a view into the archive and never enters the cache. The caller must
// hold the lock, since a slot may be filled here.
ChunkedFileContainer::View ChunkedFileContainer::GetChunk(UInt32 i) {
  const UInt32 begin = m_chunk_offsets[i];
  const UInt32 end = i + 1 < m_chunk_offsets.size() ? m_chunk_offsets[i + 1] : m_chunk_data.size;
  const View c{m_chunk_data.data + begin, end - begin};
  if (!c.empty() && c.data[0] == 0) return {c.data + 1, c.size - 1};

  std::vector<Byte>& slot = m_chunk_cache[i];
  if (!c.empty() && slot.empty()) {
    Filter::Ptr chain = std::make_unique<ExtBufInputFilter>(c.data + 1, c.size - 1);
    switch (c.data[0]) {
      case 1: chain = std::make_unique<FlateDecode>(std::move(chain), 4096); break;
      case 2: chain = std::make_unique<LZMADecode>(std::move(chain), 16384); break;
      case 3: chain = std::make_unique<BrotliDecode>(std::move(chain), 65536); break;
      default: break;  // read unchanged
    }
    std::vector<Byte> unpacked;
    FilterReader reader(chain.get());
    for (;;) {
      const std::size_t at = unpacked.size();
      // Tested before the buffer grows, so a small packed chunk cannot expand into unbounded
      // memory.
      if (at + kReadStep > m_max_chunk_bytes)
        throw StorageCapacityException("unpacked.size() <= max_chunk_bytes", __LINE__, __FILE__,
                                       __func__, "required buffer exceeds maximum size");
      unpacked.resize(at + kReadStep);
      const std::size_t n = reader.Read(unpacked.data() + at, kReadStep);
      unpacked.resize(at + n);
      // A short read marks the end of the data.
      if (n < kReadStep) break;
    }
    reader.Commit();
    FlushFilterChain(*chain);
    // The slot is filled only after the whole chunk has been unpacked. An exception before this
    // leaves it empty, and the next request starts over.
    slot = std::move(unpacked);
  }
  if (slot.empty()) return {};
  return {slot.data(), static_cast<UInt32>(slot.size())};
}

ChunkedFileContainer::View ChunkedFileContainer::ReadChunkLocked(StringRef name) {
  const Int64 found = Find(name);
  if (found < 0) return {};
  const Item it = ItemAt(static_cast<UInt32>(found));
  // The search cannot fail, because the constructor recorded the chunk offset of every item.
  const UInt32 i = static_cast<UInt32>(
      std::find(m_chunk_offsets.begin(), m_chunk_offsets.end(), it.chunk_offset) -
      m_chunk_offsets.begin());
  const View chunk = GetChunk(i);
  // An item that starts past its chunk's end is empty, one that runs past it
  // is cut at the end.
  if (it.offset >= chunk.size) return {chunk.data ? chunk.data + chunk.size : nullptr, 0};
  // The subtraction cannot wrap, as the offset is below the chunk size here. An item of 20 bytes
  // at offset 90 of a 100-byte chunk yields 10 bytes.
  return {chunk.data + it.offset, std::min(it.size, chunk.size - it.offset)};
}

// The lock covers both the lookup and the unpacking. The view can be used after it is released
// because a filled slot is not changed again.
ChunkedFileContainer::View ChunkedFileContainer::ReadChunk(StringRef name) {
  OptionalLock lock(m_mutex);
  return ReadChunkLocked(name);
}

bool ChunkedFileContainer::Contains(StringRef name) {
  OptionalLock lock(m_mutex);
  return Find(name) >= 0;
}

}  // namespace Filters
}  // namespace zel
