// RC4 decryption and encryption of the bytes pulled from the source filter.
// RC4 is its own inverse, so one filter serves reading and writing.
#pragma once

#include "Common/RC4.h"
#include "Filters/CipherFilter.h"

namespace zel {
namespace Filters {

class CryptoFilter : public CipherFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 1024;

  // Keys up to 256 bytes take part (the security handlers pass at most 16).
  CryptoFilter(Ptr source, const Byte* key, Int32 key_length,
               UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "CryptoFilter"; }
  // An independent reader over the data that follows this filter's window,
  // with a copy of the cipher state.
  Ptr CreateInputIterator() override;
  UInt64 Process() override;

 private:
  struct CopyTag {};

 public:
  // Used by CreateInputIterator only (the tag is private).
  CryptoFilter(CopyTag, Ptr source, const Common::RC4& state, UInt64 buf_size);

 private:

  Common::RC4 m_rc4;
};

}  // namespace Filters
}  // namespace zel
