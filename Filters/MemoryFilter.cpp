/*
 * Keeps a whole stream in one reference-counted buffer, to be written and then read back. In
 * output mode m_write_pos and m_written_size track where writing stands and how much there is,
 * while m_buf_size is the capacity; Begin and Size call Process to grow the buffer once no room is
 * left. In input mode m_buf_size is the end of the data and Process adds nothing. SwitchToInput
 * goes from the first mode to the second and keeps the written size; SetReadMode sets either mode
 * and resets the positions and the written size.
 */
#include "Filters/MemoryFilter.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/MemoryFilter";
constexpr UInt64 kGapGrowth = 1024;
}  // namespace

MemoryFilter::MemoryFilter(UInt64 capacity, bool is_input) : BufFilter(is_input) {
  m_buf_size = std::max(capacity, kMinCapacity);
  ResetBuffer();
}

// Shares other's buffer instead of copying the bytes, and takes its attached filter away from it,
// which is why other is not const.
MemoryFilter::MemoryFilter(MemoryFilter& other) : BufFilter(other.m_is_input) {
  m_attached = other.ReleaseAttachedFilter();
  m_stream_limit = other.m_stream_limit;
  mp_buf_begin = other.mp_buf_begin;
  mp_buf_end = other.mp_buf_end;
  m_buf_size = other.m_buf_size;
  m_shared = other.m_shared;
  ResetBuffer();
}

RefCountedPtr<RefCountedLargeBuffer> MemoryFilter::Allocate(UInt64 size) {
  // A 32-bit address space cannot hold the buffer: say so rather than fail
  // as an allocation.
  if (sizeof(void*) < 8 && size > 0xffffffffu)
    throw Common::Exception("size <= 0xffffffff", __LINE__, kSource, "MemoryFilter", "%s",
                            "MemoryFilter cannot support buffers of greater than 2^32 bytes on this platform");
  RefCountedPtr<RefCountedLargeBuffer> buf = RefCountedLargeBuffer::Create(size);
  // Nothing changes when the memory cannot be had.
  ZEL_VERIFY_T(Common::BadAllocException, buf, "Bad Allocation");
  return buf;
}

void MemoryFilter::ResetBuffer() {
  // A buffer already held is reused with its old contents; just the positions and counts start
  // over.
  if (!m_shared || mp_buf_begin != m_shared->Data()) {
    if (!m_shared) m_shared = Allocate(m_buf_size);
    mp_buf_begin = m_shared->Data();
    mp_buf_end = mp_buf_begin + m_buf_size;
  }
  mp_cur = mp_buf_begin;
  m_write_pos = 0;
  m_avail = std::min(m_buf_size, m_stream_limit);
  m_count = 0;
  m_written_size = 0;
}

void MemoryFilter::SwitchToInput() {
  if (m_is_input) return;
  m_is_input = true;
  // Unwritten capacity must not be read: with 10 bytes written, Size now answers 10 however large
  // the buffer is.
  m_buf_size = m_written_size;
  mp_buf_end = mp_buf_begin + m_written_size;
  mp_cur = mp_buf_begin;
  m_avail = m_written_size;
  m_count = 0;
  m_stream_limit = ~UInt64(0);
}

const char* MemoryFilter::GetName() const { return "MemoryFilter"; }

// Growing swaps the buffer, so a pointer from an earlier call may no longer be the place to write.
Byte* MemoryFilter::Begin() {
  if (m_avail == 0) m_avail = Process();
  return mp_cur;
}

UInt64 MemoryFilter::Size() {
  if (m_avail == 0) m_avail = Process();
  return m_avail;
}

void MemoryFilter::Consume(UInt64 n) {
  BufFilter::Consume(n);
  if (!m_is_input) {
    // Taken from mp_cur, so the base call has to come first. Writing 30 bytes at offset 20 of 100
    // gives a position of 50 and leaves the size at 100.
    m_write_pos = static_cast<UInt64>(mp_cur - mp_buf_begin);
    m_written_size = std::max(m_written_size, m_write_pos);
  }
}

UInt64 MemoryFilter::Count() { return m_is_input ? m_count : m_written_size; }

// After a seek past the capacity mp_cur is held at the buffer's end, so the output position comes
// from m_write_pos.
Int64 MemoryFilter::Tell() {
  return m_is_input ? mp_cur - mp_buf_begin : static_cast<Int64>(m_write_pos);
}

void MemoryFilter::SetStreamLength(UInt64 n) {
  m_stream_limit = n;
  if (n < static_cast<UInt64>(mp_buf_end - mp_cur)) m_avail = n;
}

void MemoryFilter::Flush() {}

bool MemoryFilter::CanSeek() const { return true; }

bool MemoryFilter::CanSetReadMode() const { return true; }

void MemoryFilter::SetReadMode(bool reading) {
  m_is_input = reading;
  ResetBuffer();
}

void MemoryFilter::Grow(UInt64 new_capacity) {
  // Allocated and filled before m_shared is replaced: a failed allocation leaves the filter as it
  // was.
  RefCountedPtr<RefCountedLargeBuffer> fresh = Allocate(new_capacity);
  const UInt64 keep = std::min(m_buf_size, new_capacity);
  if (keep != 0) std::memcpy(fresh->Data(), mp_buf_begin, static_cast<std::size_t>(keep));
  if (new_capacity > keep)
    std::memset(fresh->Data() + keep, 0, static_cast<std::size_t>(new_capacity - keep));
  const UInt64 cur_offset = std::min(static_cast<UInt64>(mp_cur - mp_buf_begin), new_capacity);
  m_shared = std::move(fresh);
  mp_buf_begin = m_shared->Data();
  mp_buf_end = mp_buf_begin + new_capacity;
  mp_cur = mp_buf_begin + cur_offset;
  m_buf_size = new_capacity;
}

UInt64 MemoryFilter::Process() {
  if (m_is_input) return 0;
  if (m_write_pos > m_buf_size) {
    // A seek went past the end: the gap becomes zero bytes.
    const UInt64 p = m_write_pos;
    m_written_size = p;
    // A seek to 5000 in a 1024-byte buffer gives 6024 bytes here, with mp_cur at 5000 and 1024
    // bytes of room.
    Grow(p + kGapGrowth);
    mp_cur = mp_buf_begin + p;
    return kGapGrowth;
  }
  const UInt64 old_capacity = m_buf_size;
  // A full buffer of 1024 bytes becomes 2048, and writing goes on at 1024.
  Grow(old_capacity * 2);
  mp_cur = mp_buf_begin + old_capacity;
  m_write_pos = old_capacity;
  return old_capacity;
}

void MemoryFilter::Seek(Int64 offset, SeekOrigin origin) {
  Int64 base;
  switch (origin) {
    case e_begin: base = 0; break;
    case e_cur: base = m_is_input ? mp_cur - mp_buf_begin : static_cast<Int64>(m_write_pos); break;
    case e_end: base = m_is_input ? static_cast<Int64>(m_buf_size) : static_cast<Int64>(m_written_size); break;
    default:
      throw Common::Exception("false", __LINE__, kSource, "Seek", "%s", "File seek failed");
  }
  const Int64 target = base + offset;
  if (target < 0)
    throw Common::Exception("mp_buf_begin<=new_pos", __LINE__, kSource, "Seek", "%s",
                            "File seek failed");
  const UInt64 t = static_cast<UInt64>(target);
  if (m_is_input) {
    // Reading cannot go past the data, whereas writing may: Process extends the buffer when room
    // is next asked for.
    if (t > m_buf_size)
      throw Common::Exception("new_pos<=mp_buf_end", __LINE__, kSource, "Seek", "%s",
                              "File seek failed");
    mp_cur = mp_buf_begin + t;
  } else {
    m_write_pos = t;
    mp_cur = mp_buf_begin + std::min(t, m_buf_size);
  }
  m_count = 0;
  m_avail = std::min(static_cast<UInt64>(mp_buf_end - mp_cur), m_stream_limit);
}

UInt64 MemoryFilter::Truncate(UInt64 new_size) {
  ZEL_VERIFY_AT(!m_is_input, __LINE__, kSource, "Truncate",
                "Truncate cannot be applied to read-only filters");
  const UInt64 pos = static_cast<UInt64>(Tell());
  if (new_size < m_written_size) {
    m_written_size = new_size;
  } else {
    if (new_size > m_buf_size) Grow(new_size);
    // Bytes past the old end may hold what an earlier truncation cut off.
    const UInt64 old_size = m_written_size;
    // Cutting 100 bytes to 40 and then extending to 60 must show zeros in bytes 40 to 59, not the
    // old data.
    std::memset(mp_buf_begin + old_size, 0, static_cast<std::size_t>(new_size - old_size));
    m_written_size = new_size;
  }
  // Back to where writing was, but never past the new end, so that cut
  // bytes cannot come back with the next write.
  Seek(static_cast<Int64>(std::min(pos, new_size)), e_begin);
  return new_size;
}

Filter::Ptr MemoryFilter::CreateInputIterator() {
  std::unique_ptr<ExtSharedBufInputFilter> it;
  if (m_is_input) {
    it = std::make_unique<ExtSharedBufInputFilter>(m_shared, mp_buf_begin, m_buf_size);
  } else {
    // Later writes would show through a shared buffer, so the iterator gets a copy of the bytes
    // written so far.
    RefCountedPtr<RefCountedLargeBuffer> copy = Allocate(m_written_size);
    if (m_written_size != 0)
      std::memcpy(copy->Data(), mp_buf_begin, static_cast<std::size_t>(m_written_size));
    Byte* data = copy->Data();
    it = std::make_unique<ExtSharedBufInputFilter>(std::move(copy), data, m_written_size);
  }
  // All ones stands for no limit.
  if (m_stream_limit != ~UInt64(0)) it->SetStreamLength(m_stream_limit);
  return it;
}

UInt64 MemoryFilter::GetTotalSize() { return m_is_input ? m_buf_size : m_written_size; }

}  // namespace Filters
}  // namespace zel
