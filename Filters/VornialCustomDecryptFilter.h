// The custom security handler's scrambler: the data combined by exclusive
// or with a 32-bit key word, byte i of the stream with byte (i mod 4) of the
// word, least significant byte first. The word is the caller's key combined
// with the scheme's key mask, a process-wide setting that the custom
// security handler must share; it is never logged or shown.
#pragma once

#include "Filters/CipherFilter.h"

namespace zel {
namespace Filters {

class VornialCustomDecryptFilter : public CipherFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 4096;
  static constexpr UInt32 kDefaultKeyMask = 0x6D3A95C1u;

  VornialCustomDecryptFilter(Ptr source, UInt32 key, UInt64 buf_size = kDefaultBufferSize);

  // The key mask used by filters built afterwards.
  static void SetKeyMask(UInt32 mask) noexcept;
  static UInt32 GetKeyMask() noexcept;

  const char* GetName() const override { return "VornialCustomDecryptFilter"; }
  UInt64 Process() override;

 private:
  bool m_finished = false;
  UInt32 m_key_word;
  UInt64 m_offset = 0;  // stream bytes combined so far, for the key phase
};

}  // namespace Filters
}  // namespace zel
