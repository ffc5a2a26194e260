// AES block-cipher keys and CBC runs over whole 16-byte blocks.
//
// The crypt filters see only this small interface; the cipher behind it is
// the library's own AES (Crypto/AES.h). The expanded key is held privately
// and wiped when the schedule dies; it never appears in any message.
#pragma once

#include <cstddef>
#include <memory>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class AESKeySchedule {
 public:
  enum Direction { e_encrypt, e_decrypt };
  static constexpr UInt32 kBlockSize = 16;

  // Keys of 16, 24 or 32 bytes (AES-128, -192, -256); other lengths throw.
  AESKeySchedule(const Byte* key, UInt32 key_length, Direction direction);
  AESKeySchedule(const AESKeySchedule& other);
  AESKeySchedule& operator=(const AESKeySchedule& other);
  AESKeySchedule(AESKeySchedule&&) noexcept;
  AESKeySchedule& operator=(AESKeySchedule&&) noexcept;
  ~AESKeySchedule();

  Direction GetDirection() const noexcept;
  UInt32 GetKeyLength() const noexcept;

 private:
  friend bool AESCBCEncrypt(const Byte*, Byte*, UInt64, Byte*, const AESKeySchedule&);
  friend bool AESCBCDecrypt(const Byte*, Byte*, UInt64, Byte*, const AESKeySchedule&);
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// CBC over `length` bytes (input and output may be the same buffer).
// `chain` holds the 16-byte chaining block and afterwards the last
// ciphertext block. A length that is not a multiple of 16, or a schedule of
// the other direction, is refused: nothing is processed and false returned.
bool AESCBCEncrypt(const Byte* input, Byte* output, UInt64 length, Byte* chain,
                   const AESKeySchedule& schedule);
bool AESCBCDecrypt(const Byte* input, Byte* output, UInt64 length, Byte* chain,
                   const AESKeySchedule& schedule);

// Fills `out` with bytes from OpenSSL's cryptographically strong generator
// (full byte range); throws when the generator cannot deliver.
void FillRandomBytes(Byte* out, std::size_t n);

// Registers the step that prepares OpenSSL (the library loads its providers
// there), run by every FillRandomBytes before it draws bytes, so that
// programs that never need random bytes never pay for it. The step must be
// cheap when it has run already and may throw; null removes it.
void SetRandomGeneratorSetUp(void (*set_up)()) noexcept;

}  // namespace Common
}  // namespace zel
