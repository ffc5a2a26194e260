// The link of a byte-stream chain.
//
// Every byte stream (files, memory, PDF stream data, codecs, crypt filters)
// is a Filter. A filter owns at most one attached filter below it: an input
// filter pulls bytes from it, an output filter pushes bytes into it, and the
// filter at the far end is the source or the sink. Bytes move through a
// window: Begin gives its start, Size its length (0 is the end of data for an
// input filter), and Consume hands back how many bytes were read or filled.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {

class UString;

namespace Filters {

// Seek origins, the C library's values.
enum SeekOrigin : Int32 { e_begin = 0, e_cur = 1, e_end = 2 };

class Filter {
 public:
  using Ptr = std::unique_ptr<Filter>;

  explicit Filter(Ptr attached = nullptr) noexcept;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  // Destroys the attached filter with this one; never flushes.
  virtual ~Filter();

  // Takes ownership of f; the filter attached before is destroyed unless it
  // is f itself.
  virtual void AttachFilter(Ptr f);
  // Hands the attached filter to the caller; the link becomes empty.
  virtual Ptr ReleaseAttachedFilter();
  virtual Filter* GetAttachedFilter();
  // The last filter of the chain (this one when nothing is attached).
  virtual Filter* GetSourceFilter();

  // The class name text ("MemoryFilter", "StdFile" ...).
  virtual const char* GetName() const = 0;
  // The PDF filter that decodes this filter's output; the name by default.
  virtual const char* GetDecodeName() const;

  virtual Byte* Begin() = 0;
  virtual UInt64 Size() = 0;
  virtual void Consume(UInt64 n) = 0;
  virtual UInt64 Count() = 0;
  // Stores a new count and returns the old one.
  virtual UInt64 SetCount(UInt64 new_count) = 0;
  // Limits what an input filter may still deliver; ignored by default.
  virtual void SetStreamLength(UInt64 length);
  virtual void Flush() = 0;
  virtual bool IsInputFilter() const = 0;

  virtual bool CanSeek() const;
  virtual void Seek(Int64 offset, SeekOrigin origin);
  virtual Int64 Tell();
  // A new, independent reader over the same data, owned by the caller.
  virtual Ptr CreateInputIterator();
  // The file behind the filter; a shared empty string when there is none.
  virtual const UString& GetFilePath() const;
  virtual UInt64 Truncate(UInt64 new_size);
  // The data size as seen by an input iterator; 0 when it cannot seek.
  virtual UInt64 GetTotalSize();
  virtual bool CanSetReadMode() const;
  virtual void SetReadMode(bool reading);

  // Input: fills the buffer with the next bytes and returns how many (0 at
  // the end). Output: drains the filled buffer into the attached filter and
  // returns the free space of the emptied buffer.
  virtual UInt64 Process() = 0;

 protected:
  Ptr m_attached;
};

// Flushes the filter, then each filter below it down to the end of the chain.
void FlushFilterChain(Filter& f);

}  // namespace Filters
}  // namespace zel
