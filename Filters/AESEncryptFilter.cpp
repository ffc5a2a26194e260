#include "Filters/AESEncryptFilter.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/AESDecryptFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

AESEncryptFilter::AESEncryptFilter(Ptr source, const Byte* key, UInt32 key_length,
                                   UInt64 buf_size)
    : AESEncryptFilter(std::move(source),
                       Common::AESKeySchedule(key, key_length, Common::AESKeySchedule::e_encrypt),
                       buf_size) {}

AESEncryptFilter::AESEncryptFilter(Ptr source, const Common::AESKeySchedule& schedule,
                                   UInt64 buf_size)
    : CipherFilter(std::move(source), AESBufferSize(buf_size, 3 * kBlock)), m_schedule(schedule) {
  ZEL_VERIFY(m_schedule.GetDirection() == Common::AESKeySchedule::e_encrypt,
             "AESEncryptFilter needs an encryption key schedule");
}

UInt64 AESEncryptFilter::Process() {
  if (m_finished) return 0;
  Byte* const buf = mp_buf_begin;
  UInt64 start = 0;
  UInt64 reserve = kBlock;  // room for the padding block
  if (!m_vector_written) {
    // Every stream gets its own unpredictable vector.
    Common::FillRandomBytes(m_chain, kBlock);
    std::memcpy(buf, m_chain, kBlock);
    m_vector_written = true;
    start = kBlock;
    reserve = 2 * kBlock;
  }
  UInt64 n = 0;
  bool exhausted = true;
  if (m_attached) {
    FilterReader reader(m_attached.get());
    n = reader.Read(buf + start, static_cast<std::size_t>(m_buf_size - reserve));
    reader.Commit();
    exhausted = m_attached->Size() == 0;
  }
  m_plain_count += n;
  if (exhausted) {
    m_finished = true;
    const Byte pad = static_cast<Byte>(16 - m_plain_count % 16);
    std::memset(buf + start + n, pad, pad);
    n += pad;
  }
  ZEL_VERIFY(Common::AESCBCEncrypt(buf + start, buf + start, n, m_chain, m_schedule),
             "AES encryption failed");
  return start + n;
}

}  // namespace Filters
}  // namespace zel
