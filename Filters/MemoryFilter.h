// A growable in-memory stream: written through the chain, then read back.
//
// The bytes live in a shared reference-counted buffer. Copies and input
// iterators share it instead of copying, so the filter that wrote the bytes
// may go first. An output filter doubles its capacity when full; seeking
// past the end is allowed and the gap reads as zero bytes once written past.
#pragma once

#include "Common/RefCountedLargeBuffer.h"
#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class MemoryFilter : public BufFilter {
 public:
  static constexpr UInt64 kMinCapacity = 64;

  // An output filter starts empty with the whole capacity free; an input
  // filter offers the whole capacity (contents undefined).
  MemoryFilter(UInt64 capacity, bool is_input);
  // A second filter over the same memory, from its start; takes over the
  // other's attached filter.
  explicit MemoryFilter(MemoryFilter& other);

  // Makes an output filter an input filter over exactly the written bytes.
  void SwitchToInput();

  const char* GetName() const override;
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override;
  void SetStreamLength(UInt64 n) override;
  void Flush() override;
  bool CanSeek() const override;
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override;
  Ptr CreateInputIterator() override;
  UInt64 Truncate(UInt64 new_size) override;
  UInt64 GetTotalSize() override;
  bool CanSetReadMode() const override;
  void SetReadMode(bool reading) override;
  UInt64 Process() override;
  void ResetBuffer() override;

  // The buffer's capacity in bytes.
  UInt64 GetCapacity() const noexcept { return m_buf_size; }

 private:
  // Moves the data into a new shared buffer of new_capacity bytes; a larger
  // buffer is zero-filled past the old bytes.
  void Grow(UInt64 new_capacity);
  static RefCountedPtr<RefCountedLargeBuffer> Allocate(UInt64 size);

  RefCountedPtr<RefCountedLargeBuffer> m_shared;
  UInt64 m_stream_limit = ~UInt64(0);
  UInt64 m_write_pos = 0;     // offset of the next write; may pass the buffer end
  UInt64 m_written_size = 0;  // highest offset ever written
};

}  // namespace Filters
}  // namespace zel
