#include "Filters/FilterWriterSink.h"

#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

FilterWriterSink::FilterWriterSink(FilterWriter& target)
    : BufFilter(nullptr, kBufferSize, false), m_target(&target) {}

UInt64 FilterWriterSink::Process() {
  const UInt64 filled = static_cast<UInt64>(mp_cur - mp_buf_begin);
  if (filled != 0) m_target->WriteBuffer(mp_buf_begin, static_cast<std::size_t>(filled));
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void FilterWriterSink::Flush() {
  Process();
  mp_cur = mp_buf_begin;
  m_avail = m_buf_size;
  m_target->Flush();
}

}  // namespace Filters
}  // namespace zel
