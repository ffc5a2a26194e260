#include "Filters/AESDecryptFilter.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

UInt64 AESBufferSize(UInt64 requested, UInt64 minimum) {
  const UInt64 n = std::max(requested, minimum);
  ZEL_VERIFY(n <= kMaxBufferBytes, "AES filter buffer too large");
  return (n + 15) / 16 * 16;
}

AESDecryptFilter::AESDecryptFilter(Ptr source, const Byte* key, UInt32 key_length,
                                   UInt64 buf_size)
    : AESDecryptFilter(std::move(source),
                       Common::AESKeySchedule(key, key_length, Common::AESKeySchedule::e_decrypt),
                       buf_size) {}

AESDecryptFilter::AESDecryptFilter(Ptr source, const Common::AESKeySchedule& schedule,
                                   UInt64 buf_size)
    : CipherFilter(std::move(source), AESBufferSize(buf_size, 2 * kBlock)), m_schedule(schedule) {
  ZEL_VERIFY(m_schedule.GetDirection() == Common::AESKeySchedule::e_decrypt,
             "AESDecryptFilter needs a decryption key schedule");
  ReadVector();
}

AESDecryptFilter::AESDecryptFilter(CopyTag, Ptr source, const AESDecryptFilter& state)
    : CipherFilter(std::move(source), state.m_buf_size),
      m_schedule(state.m_schedule),
      m_finished(state.m_finished),
      m_holding(state.m_holding) {
  std::memcpy(m_chain, state.m_chain, kBlock);
  std::memcpy(m_held, state.m_held, kBlock);
}

void AESDecryptFilter::ReadVector() {
  // A source shorter than the vector leaves the rest of it zero; the empty
  // data that follows is then reported by Process.
  if (!m_attached) return;
  FilterReader reader(m_attached.get());
  reader.Read(m_chain, kBlock);
  reader.Commit();
}

Filter::Ptr AESDecryptFilter::CreateInputIterator() {
  ZEL_VERIFY(m_attached != nullptr, "AESDecryptFilter has no source to iterate");
  Ptr src = CreateSourceIterator();
  auto it = std::make_unique<AESDecryptFilter>(CopyTag{}, std::move(src), *this);
  it->SetCount(Count());
  return it;
}

UInt64 AESDecryptFilter::Process() {
  if (m_finished || !m_attached) return 0;
  Byte* const buf = mp_buf_begin;
  UInt64 start = 0;
  if (m_holding) {
    std::memcpy(buf, m_held, kBlock);
    start = kBlock;
    m_holding = false;
  }
  FilterReader reader(m_attached.get());
  const UInt64 dec_len = reader.Read(buf + start, static_cast<std::size_t>(m_buf_size - start));
  reader.Commit();
  if (!(dec_len >= 16 && (dec_len % 16) == 0))
    Common::OnSoftAssertion("dec_len>=16 && (dec_len%16)==0", __LINE__, __FILE__, __func__,
                            "AESDecryptFilter: Stream length not divisible by 16.");
  // A run that is no multiple of 16 is refused by the cipher and stays as read.
  Common::AESCBCDecrypt(buf + start, buf + start, dec_len, m_chain, m_schedule);

  const UInt64 filled = start + dec_len;
  if (filled == m_buf_size && m_attached->Size() > 0) {
    std::memcpy(m_held, buf + filled - kBlock, kBlock);
    m_holding = true;
    return filled - kBlock;
  }

  m_finished = true;
  if (filled == 0) {
    Common::OnSoftAssertion("next_out-1 < mp_buf_begin", __LINE__, __FILE__, __func__,
                            "AESDecryptFilter: no data in the final window.");
    return 0;
  }
  const UInt64 pad = buf[filled - 1];
  if (pad > filled || pad > 16) {
    Common::OnSoftAssertion("pad_len <= 16 && pad_len <= out_len", __LINE__, __FILE__, __func__,
                            "Incorrect number of padding bytes.");
    return 0;
  }
  return filled - pad;
}

}  // namespace Filters
}  // namespace zel
