/*
 * Keeps the embedded reader and the owned source on the same filter.
 */
#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

ReaderFilter::ReaderFilter(Ptr source, UInt64 buf_size)
    : BufFilter(std::move(source), buf_size, true), m_reader(m_attached.get()) {}

void ReaderFilter::AttachFilter(Ptr f) {
  // The pointer is taken before the move empties f.
  m_reader.AttachFilter(f.get());
  BufFilter::AttachFilter(std::move(f));
}

void ReaderFilter::Flush() {
  m_reader.Commit();
  if (m_attached) m_attached->Flush();
}

}  // namespace Filters
}  // namespace zel
