// Plain byte reading and writing in memory, for record converters that
// walk and build byte runs themselves. The reader looks at the data through
// its owner's pointer and never fails: a read past the end copies what is
// left (or nothing) and says how much. The writer fills a buffer of fixed
// capacity and refuses a write that would leave no byte free, so its owner
// can grow the buffer and carry on from the count written. Values are in
// the machine's byte order (metafile data is little-endian, as the machines
// this runs on).
#pragma once

#include <cstring>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

struct MemByteReader {
  void Init(const Byte* const& data, UInt64 length) noexcept {
    mp_data = &data;
    m_length = length;
    m_read = 0;
    m_read32 = 0;
    m_pos = data;
    m_end = data + length;
  }
  // Copies min(n, bytes left) bytes into `out` and answers the count.
  UInt64 Read(void* out, UInt64 n) noexcept {
    const UInt64 k = n < Left() ? n : Left();
    if (k == 0) return 0;
    std::memcpy(out, m_pos, static_cast<std::size_t>(k));
    m_pos += k;
    m_read += k;
    m_read32 += static_cast<UInt32>(k);
    return k;
  }
  UInt64 Read1(void* out) noexcept { return Read(out, 1); }
  UInt64 Read2(void* out) noexcept { return Read(out, 2); }
  UInt64 Read4(void* out) noexcept { return Read(out, 4); }
  // Moves on by n bytes, or to the end when fewer are left; answers how
  // far it moved. The read counts stay.
  UInt64 Skip(UInt64 n) noexcept {
    const UInt64 left = Left();
    if (left == 0) return 0;
    if (n < left) {
      m_pos += n;
      return n;
    }
    m_pos = m_end;
    return left;
  }

  UInt64 Left() const noexcept { return static_cast<UInt64>(m_end - m_pos); }
  UInt64 Offset() const noexcept { return static_cast<UInt64>(m_pos - *mp_data); }
  UInt64 BytesRead() const noexcept { return m_read; }

  const Byte* const* mp_data = nullptr;
  UInt64 m_length = 0;
  UInt64 m_read = 0;
  UInt32 m_read32 = 0;
  const Byte* m_pos = nullptr;
  const Byte* m_end = nullptr;
};

struct MemByteWriter {
  // No buffer: every write fails.
  void Init() noexcept { *this = MemByteWriter(); }
  // Writing starts `start` bytes into the buffer, counted as written.
  void Init(Byte* buffer, UInt64 capacity, UInt64 start) noexcept {
    m_written = start;
    m_pos = buffer + start;
    m_end = buffer + capacity;
    m_capacity = capacity;
  }
  // Copies the n bytes and answers true, or writes nothing and answers
  // false when n is at least the room left (one byte always stays free).
  bool Write(const void* data, UInt64 n) noexcept {
    if (n >= static_cast<UInt64>(m_end - m_pos)) return false;
    if (n) std::memcpy(m_pos, data, static_cast<std::size_t>(n));
    m_pos += n;
    m_written += n;
    return true;
  }

  UInt64 m_written = 0;
  Byte* m_pos = nullptr;
  Byte* m_end = nullptr;
  UInt64 m_capacity = 0;
};

}  // namespace Filters
}  // namespace zel
