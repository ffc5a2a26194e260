// A place to park a stream of bytes and read it back later as an input
// filter. DiskFilterStorage keeps the bytes in a file, so that large data
// (compressed undo snapshots, for instance) need not stay in memory.
#pragma once

#include "Common/RefCountedObject.h"
#include "Common/StackBackedString.h"
#include "Filters/Filter.h"

namespace zel {

class UString;

namespace Filters {

class iFilterStore : public RefCountedObject {
 public:
  ~iFilterStore() override;
  // Appends everything the source delivers; returns the byte count.
  virtual UInt64 Store(Filter& source) = 0;
  // Ends writing and returns a reader over what was stored; null when
  // nothing was stored since the last call.
  virtual Filter::Ptr OpenForReading() = 0;
};

class DiskFilterStorage : public iFilterStore {
 public:
  static constexpr UInt64 kFileBufferSize = 65536;

  // No file is touched yet; backslashes in the path become slashes.
  explicit DiskFilterStorage(const UString& path);
  ~DiskFilterStorage() override;

  const char* RefCountedClassName() const noexcept override { return "DiskFilterStorage"; }

  // The first Store after construction or OpenForReading starts the file
  // afresh; later ones append. Returns 0 without writing when the path is
  // empty or its folders cannot be made; file errors throw.
  UInt64 Store(Filter& source) override;
  Filter::Ptr OpenForReading() override;

  StringRef GetPath() const noexcept { return m_path.View(); }

 private:
  bool SetUpWriteFilter();
  void CloseWriteFilter();

  StackBackedString<16> m_path;
  Filter::Ptr m_write_filter;
};

}  // namespace Filters
}  // namespace zel
