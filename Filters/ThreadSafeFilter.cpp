#include "Filters/ThreadSafeFilter.h"

#include <algorithm>

#include <boost/thread/exceptions.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

namespace {
std::shared_ptr<boost::mutex> MakeMutex() {
  try {
    return std::make_shared<boost::mutex>();
  } catch (const boost::thread_resource_error&) {
    ZEL_THROW("boost:: mutex constructor failed in pthread_mutex_init");
  }
}
}  // namespace

ThreadSafeFilter::ThreadSafeFilter(Ptr base, RefCountedPtr<FilterPool> pool)
    : BufFilter(nullptr, kBufferSize, true),
      m_pool(pool ? std::move(pool) : RefCountedPtr<FilterPool>(new FilterPool)) {
  ZEL_VERIFY(base != nullptr, "Provided filter is not a seekable input filter");
  m_base_filter = m_pool->Add(std::move(base));
  m_mutex = MakeMutex();
  ZEL_VERIFY(m_base_filter->CanSeek() && m_base_filter->IsInputFilter(),
             "Provided filter is not a seekable input filter");
  m_base_filter->Seek(0, e_end);
  m_base_size = m_base_filter->Tell();
  m_base_filter->Seek(0, e_begin);
  m_name = "ThreadSafeFilter: ";
  if (const char* name = m_base_filter->GetName()) m_name += name;
}

ThreadSafeFilter::ThreadSafeFilter(CopyTag, ThreadSafeFilter& other)
    : BufFilter(nullptr, kBufferSize, true),
      m_base_filter(other.m_pool->Acquire(*other.m_base_filter)),
      m_pool(other.m_pool),
      m_mutex(other.m_mutex),
      m_base_size(other.m_base_size),
      m_name(other.m_name) {}

ThreadSafeFilter::~ThreadSafeFilter() {
  if (m_pool && m_base_filter) {
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    m_pool->Release(m_base_filter);
  }
}

void ThreadSafeFilter::Consume(UInt64 n) {
  m_position += static_cast<Int64>(n);
  BufFilter::Consume(n);
}

void ThreadSafeFilter::SetStreamLength(UInt64 length) {
  m_stream_limit = static_cast<Int64>(length);
  m_avail = std::min(m_avail, length);
}

void ThreadSafeFilter::Seek(Int64 offset, SeekOrigin origin) {
  Int64 tmp_offset = m_position;
  if (origin == e_cur)
    tmp_offset = m_position + offset;
  else if (origin == e_end)
    tmp_offset = m_base_size + offset;
  else if (origin == e_begin)
    tmp_offset = offset;
  ZEL_VERIFY(tmp_offset >= 0 && tmp_offset <= (Int64)m_base_size, "Seek failed");
  m_position = tmp_offset;
  m_avail = 0;
  mp_cur = mp_buf_end;
  m_count = 0;
}

Filter::Ptr ThreadSafeFilter::CreateInputIterator() {
  boost::lock_guard<boost::mutex> lock(*m_mutex);
  return std::make_unique<ThreadSafeFilter>(CopyTag{}, *this);
}

UInt64 ThreadSafeFilter::Truncate(UInt64 new_size) {
  boost::lock_guard<boost::mutex> lock(*m_mutex);
  UInt64 result = 0;
  for (UInt32 i = 0; i < m_pool->GetFilterCount(); ++i)
    result = m_pool->GetFilter(i)->Truncate(new_size);
  return result;
}

UInt64 ThreadSafeFilter::Process() {
  if (m_stream_limit == 0) return 0;
  const UInt64 want = std::min<UInt64>(static_cast<UInt64>(m_stream_limit), m_buf_size);
  std::size_t got = 0;
  {
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    m_base_filter->Seek(m_position, e_begin);
    FilterReader reader(m_base_filter);
    got = reader.Read(mp_buf_begin, static_cast<std::size_t>(want));
    reader.Commit();
  }
  if (m_stream_limit > 0) m_stream_limit -= static_cast<Int64>(got);
  return got;
}

}  // namespace Filters
}  // namespace zel
