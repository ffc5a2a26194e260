// Read-only filters over memory that somebody else holds.
//
// ExtBufInputFilter reads the caller's bytes in place: the whole memory is
// its window and nothing is copied; the caller keeps the bytes alive.
// ExtSharedBufInputFilter also holds a reference on the object that owns the
// bytes, so they live as long as the longest-lived filter over them.
#pragma once

#include <memory>

#include "Common/RefCountedBuffer.h"
#include "Common/RefCountedObject.h"
#include "Common/StringRef.h"
#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class ExtBufInputFilter : public BufFilter {
 public:
  ExtBufInputFilter(const void* data, UInt64 length);
  explicit ExtBufInputFilter(StringRef bytes) : ExtBufInputFilter(bytes.Data(), bytes.size()) {}

  const char* GetName() const override;
  // The window never moves back to the start at the end of the data, so
  // Tell stays right after the last byte has been read.
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 SetCount(UInt64 new_count) override;
  void SetStreamLength(UInt64 n) override;
  void Flush() override;
  bool CanSeek() const override;
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override;
  Ptr CreateInputIterator() override;
  UInt64 Process() override;

 protected:
  // Positions a fresh iterator like this filter: offset, count and limit.
  void CopyPositionTo(ExtBufInputFilter& it);

  UInt64 m_remaining = ~UInt64(0);  // bytes still readable; all ones: no limit
};

class ExtSharedBufInputFilter : public ExtBufInputFilter {
 public:
  // Over `length` bytes at `data` that `owner` keeps alive.
  ExtSharedBufInputFilter(RefCountedPtr<RefCountedObject> owner, const void* data, UInt64 length);

  const char* GetName() const override;
  Ptr CreateInputIterator() override;

  RefCountedObject* GetSharedBuffer() const noexcept { return m_shared.Get(); }

 private:
  RefCountedPtr<RefCountedObject> m_shared;
};

// A filter over the payload of a reference-counted buffer, read in place
// from the start; it holds one reference until it is destroyed. A null
// buffer, or one already being destroyed (no reference can be taken), gives
// a filter over no bytes. The way to read back data kept in such a buffer.
std::unique_ptr<ExtSharedBufInputFilter> OpenSharedBufferFilter(const RefCountedPtr<RefCountedBuffer>& buffer);

}  // namespace Filters
}  // namespace zel
