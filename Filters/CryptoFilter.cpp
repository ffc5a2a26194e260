/*
 * Fills the buffer from the source and runs RC4 over it in place. The cipher state carries on from
 * one Process call to the next, so bytes must pass through once and in order.
 */
#include "Filters/CryptoFilter.h"

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

CryptoFilter::CryptoFilter(Ptr source, const Byte* key, Int32 key_length, UInt64 buf_size)
    : CipherFilter(std::move(source), buf_size) {
  m_rc4.SetKey(key, key_length);
}

CryptoFilter::CryptoFilter(CopyTag, Ptr source, const Common::RC4& state, UInt64 buf_size)
    : CipherFilter(std::move(source), buf_size), m_rc4(state) {}

Filter::Ptr CryptoFilter::CreateInputIterator() {
  ZEL_VERIFY(m_attached != nullptr, "CryptoFilter has no source to iterate");
  // The source position and the cipher state are copied together; both stand just after the bytes
  // already processed, so the iterator's keystream matches its data.
  Ptr src = CreateSourceIterator();
  auto it = std::make_unique<CryptoFilter>(CopyTag{}, std::move(src), m_rc4, m_buf_size);
  it->SetCount(Count());
  return it;
}

UInt64 CryptoFilter::Process() {
  if (!m_attached || m_buf_size == 0) return 0;
  FilterReader reader(m_attached.get());
  const std::size_t n = reader.Read(mp_buf_begin, static_cast<std::size_t>(m_buf_size));
  reader.Commit();
  m_rc4.Process(mp_buf_begin, mp_buf_begin, n);
  return n;
}

}  // namespace Filters
}  // namespace zel
