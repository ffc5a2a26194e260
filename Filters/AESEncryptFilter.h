// AES-CBC encryption of the plaintext pulled from the source filter.
//
// The output starts with a fresh random 16-byte initialization vector and
// ends with padding of p bytes of value p (1 to 16), so a reader of this
// filter gets exactly what AESDecryptFilter takes back.
#pragma once

#include "Crypto/AESKeySchedule.h"
#include "Filters/CipherFilter.h"

namespace zel {
namespace Filters {

class AESEncryptFilter : public CipherFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 1024;
  static constexpr UInt32 kBlock = Common::AESKeySchedule::kBlockSize;

  // The buffer size is raised to a multiple of 16 of at least 48 bytes.
  AESEncryptFilter(Ptr source, const Byte* key, UInt32 key_length,
                   UInt64 buf_size = kDefaultBufferSize);
  AESEncryptFilter(Ptr source, const Common::AESKeySchedule& schedule,
                   UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "AESEncryptFilter"; }
  UInt64 Process() override;

 private:
  Common::AESKeySchedule m_schedule;
  Byte m_chain[kBlock] = {};
  bool m_vector_written = false;
  bool m_finished = false;
  UInt64 m_plain_count = 0;  // plaintext bytes taken from the source
};

}  // namespace Filters
}  // namespace zel
