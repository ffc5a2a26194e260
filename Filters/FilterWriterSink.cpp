#include "Filters/FilterWriterSink.h"

#include <memory>

#include "Filters/Base64Encode.h"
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

void WriteBase64Through(FilterWriter& target, const void* bytes, std::size_t n) {
  Base64Encode encoder(std::make_unique<FilterWriterSink>(target), -1, Base64Encode::kDefaultBufferSize);
  FilterWriter w(encoder);
  w.WriteBuffer(bytes, n);
  // Commits, then encodes the carried bytes with padding and flushes the
  // sink into the target.
  w.Flush();
}

void FilterWriterSink::Flush() {
  Process();
  mp_cur = mp_buf_begin;
  m_avail = m_buf_size;
  m_target->Flush();
}

}  // namespace Filters
}  // namespace zel
