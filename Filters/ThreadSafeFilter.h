// Concurrent readers over one seekable input filter that is not safe for
// concurrent use itself.
//
// Each reader has its own position, a 4,096-byte window and its own pooled
// iterator of the wrapped filter; every use of the pooled iterators goes
// through one mutex shared by the family. A reader fetches a block under the
// mutex and hands it out without locking. One reader belongs to one thread
// at a time: other threads get their own through CreateInputIterator.
#pragma once

#include <memory>
#include <string>

#include "Common/RefCountedObject.h"
#include "Filters/BufFilter.h"
#include "Filters/FilterPool.h"

namespace boost {
class mutex;
}

namespace zel {
namespace Filters {

class ThreadSafeFilter : public BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 4096;

  // Puts base into the pool (a new pool when none is given). The base must
  // be a seekable input filter.
  explicit ThreadSafeFilter(Ptr base, RefCountedPtr<FilterPool> pool = nullptr);
  ~ThreadSafeFilter() override;

  const char* GetName() const override { return m_name.c_str(); }
  void Consume(UInt64 n) override;
  void SetStreamLength(UInt64 length) override;
  void Flush() override {}
  bool CanSeek() const override { return true; }
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override { return m_position; }
  // A new reader of the family, starting at 0.
  Ptr CreateInputIterator() override;
  const UString& GetFilePath() const override { return m_base_filter->GetFilePath(); }
  // Forwarded to every filter of the pool under the mutex; the last result.
  UInt64 Truncate(UInt64 new_size) override;
  UInt64 Process() override;

  virtual Int64 GetBaseSize() const { return m_base_size; }
  FilterPool& GetPool() const { return *m_pool; }

 private:
  struct CopyTag {};

 public:
  // Used by CreateInputIterator, with the family's mutex held.
  ThreadSafeFilter(CopyTag, ThreadSafeFilter& other);

 private:
  Filter* m_base_filter = nullptr;  // owned by the pool
  RefCountedPtr<FilterPool> m_pool;
  std::shared_ptr<boost::mutex> m_mutex;
  Int64 m_position = 0;
  Int64 m_base_size = 0;
  Int64 m_stream_limit = -1;
  std::string m_name;
};

}  // namespace Filters
}  // namespace zel
