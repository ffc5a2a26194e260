// Little-endian reads over a bounded run of metafile bytes. Every read
// checks its range in 64 bits and throws "Record too short" outside it, so
// a record whose counts or offsets lie ends its own handling and nothing
// past its bytes is read. Fields need no alignment (translated WMF records
// are "40 + n" bytes long), so values are assembled byte by byte.
#pragma once

#include <cstring>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"

namespace zel {
namespace EMF {

class RecordReader {
 public:
  RecordReader() noexcept = default;
  RecordReader(const Byte* data, UInt64 size) noexcept : m_data(data), m_size(data ? size : 0) {}

  UInt64 Size() const noexcept { return m_size; }
  const Byte* Data() const noexcept { return m_data; }
  bool Has(UInt64 offset, UInt64 length) const noexcept {
    return offset <= m_size && length <= m_size - offset;
  }
  // The bytes [offset, offset + length), checked.
  const Byte* Ptr(UInt64 offset, UInt64 length) const {
    Need(offset, length);
    return m_data + offset;
  }
  // A reader over a checked part of these bytes.
  RecordReader Sub(UInt64 offset, UInt64 length) const { return RecordReader(Ptr(offset, length), length); }

  UInt8 U8(UInt64 offset) const { return *Ptr(offset, 1); }
  UInt16 U16(UInt64 offset) const {
    const Byte* p = Ptr(offset, 2);
    return static_cast<UInt16>(p[0] | (p[1] << 8));
  }
  Int16 I16(UInt64 offset) const { return static_cast<Int16>(U16(offset)); }
  UInt32 U32(UInt64 offset) const {
    const Byte* p = Ptr(offset, 4);
    return static_cast<UInt32>(p[0]) | (static_cast<UInt32>(p[1]) << 8) | (static_cast<UInt32>(p[2]) << 16) |
           (static_cast<UInt32>(p[3]) << 24);
  }
  Int32 I32(UInt64 offset) const { return static_cast<Int32>(U32(offset)); }
  float F32(UInt64 offset) const {
    const UInt32 bits = U32(offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }

 private:
  void Need(UInt64 offset, UInt64 length) const {
    ZEL_VERIFY(Has(offset, length), "Record too short");
  }
  const Byte* m_data = nullptr;
  UInt64 m_size = 0;
};

// One EMF record as the walk sees it: type, size and its bytes.
struct EMFRecord {
  UInt32 type = 0;
  UInt32 size = 0;
  RecordReader bytes;
};

// Walks the records of EMF bytes. Next fails (and the walk stops) at a
// record whose size is below 8, not a multiple of 4 or past the end.
class EMFRecordIterator {
 public:
  EMFRecordIterator(const Byte* data, UInt64 size) noexcept : m_all(data, size) {}
  // The record at the current offset; false when none can be read there.
  bool Current(EMFRecord& out) const noexcept {
    if (!m_all.Has(m_offset, 8)) return false;
    const UInt32 type = m_all.U32(m_offset);
    const UInt32 size = m_all.U32(m_offset + 4);
    if (size < 8 || size % 4 != 0 || !m_all.Has(m_offset, size)) return false;
    out.type = type;
    out.size = size;
    out.bytes = m_all.Sub(m_offset, size);
    return true;
  }
  // Moves past the current record; false when that is not possible.
  bool Advance() noexcept {
    EMFRecord r;
    if (!Current(r)) return false;
    m_offset += r.size;
    return true;
  }
  UInt64 Offset() const noexcept { return m_offset; }
  void SetOffset(UInt64 offset) noexcept { m_offset = offset; }
  const RecordReader& All() const noexcept { return m_all; }

 private:
  RecordReader m_all;
  UInt64 m_offset = 0;
};

}  // namespace EMF
}  // namespace zel
