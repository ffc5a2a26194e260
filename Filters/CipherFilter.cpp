/*
 * Forwards a stream length to the source and gives an iterator its own source reader, set to the
 * same position.
 */
#include "Filters/CipherFilter.h"

namespace zel {
namespace Filters {

void CipherFilter::SetStreamLength(UInt64 length) {
  if (m_attached) m_attached->SetStreamLength(length);
}

Filter::Ptr CipherFilter::CreateSourceIterator() {
  Ptr src = m_attached->CreateInputIterator();
  src->SetCount(m_attached->Count());
  src->Seek(m_attached->Tell(), e_begin);
  return src;
}

}  // namespace Filters
}  // namespace zel
