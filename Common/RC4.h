// The RC4 (ARCFOUR) stream cipher: a 256-byte permutation keyed once, then a
// keystream combined with the data by exclusive or, so one operation both
// encrypts and decrypts. Plain data: no heap, no virtual operations.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class RC4 {
 public:
  // The state is undefined until SetKey.
  RC4() = default;

  // Runs the key schedule. Only the first 256 key bytes take part. The key
  // must hold at least one byte; a shorter one is refused with an exception.
  void SetKey(const Byte* key, Int32 key_length);

  // Writes `length` bytes of `input` combined with the keystream to
  // `output`. Input and output may be the same buffer. The state carries
  // over, so a stream may be processed in pieces.
  void Process(const Byte* input, Byte* output, UInt64 length) noexcept;

 private:
  UInt8 m_x;
  UInt8 m_y;
  UInt8 m_s[256];
};

}  // namespace Common
}  // namespace zel
