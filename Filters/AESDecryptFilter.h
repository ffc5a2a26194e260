// AES-CBC decryption of the bytes pulled from the source filter.
//
// The first 16 source bytes are the initialization vector. The filter lags
// one block behind its source so that the final block's padding can be
// removed. Damaged data (a length that is no multiple of 16, an empty final
// window, a bad padding length) is reported to the soft check and never
// throws; a bad final padding drops the final window.
#pragma once

#include "Crypto/AESKeySchedule.h"
#include "Filters/CipherFilter.h"

namespace zel {
namespace Filters {

class AESDecryptFilter : public CipherFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 1024;
  static constexpr UInt32 kBlock = Common::AESKeySchedule::kBlockSize;

  // Reads the vector from the source. The buffer size is raised to a
  // multiple of 16 of at least 32 bytes.
  AESDecryptFilter(Ptr source, const Byte* key, UInt32 key_length,
                   UInt64 buf_size = kDefaultBufferSize);
  AESDecryptFilter(Ptr source, const Common::AESKeySchedule& schedule,
                   UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "AESDecryptFilter"; }
  // An independent reader over the data that follows this filter's window,
  // with a copy of the cipher state.
  Ptr CreateInputIterator() override;
  UInt64 Process() override;

 private:
  struct CopyTag {};

 public:
  // Used by CreateInputIterator only (the tag is private).
  AESDecryptFilter(CopyTag, Ptr source, const AESDecryptFilter& state);

 private:
  void ReadVector();

  Common::AESKeySchedule m_schedule;
  Byte m_chain[kBlock] = {};
  Byte m_held[kBlock] = {};
  bool m_finished = false;
  bool m_holding = false;
};

// The buffer size that the AES filters use for a requested size.
UInt64 AESBufferSize(UInt64 requested, UInt64 minimum);

}  // namespace Filters
}  // namespace zel
