#include "Common/Crypto/AESKeySchedule.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Common {

struct AESKeySchedule::Impl {
  Byte key[32];
  UInt32 key_length = 0;
  Direction direction = e_encrypt;
  EVP_CIPHER_CTX* ctx = nullptr;

  Impl(const Byte* k, UInt32 len, Direction dir) : key_length(len), direction(dir) {
    std::memcpy(key, k, len);
    Setup();
  }
  Impl(const Impl& other) : key_length(other.key_length), direction(other.direction) {
    std::memcpy(key, other.key, key_length);
    Setup();
  }
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
  }

  void Setup() {
    const EVP_CIPHER* cipher = key_length == 16   ? EVP_aes_128_cbc()
                               : key_length == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    ctx = EVP_CIPHER_CTX_new();
    ZEL_VERIFY_T(BadAllocException, ctx != nullptr, "Bad Allocation");
    const Byte zero_iv[kBlockSize] = {};
    const int ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key, zero_iv,
                                     direction == e_encrypt ? 1 : 0);
    if (ok != 1) {
      EVP_CIPHER_CTX_free(ctx);
      ctx = nullptr;
      ZEL_THROW("AES key setup failed");
    }
    EVP_CIPHER_CTX_set_padding(ctx, 0);
  }

  // Runs whole blocks with `chain` as the vector; chain ends as the last
  // ciphertext block, saved before an in-place run overwrites it.
  bool Run(const Byte* in, Byte* out, UInt64 length, Byte* chain) {
    if (length % kBlockSize != 0) return false;
    if (length == 0) return true;
    Byte last_cipher[kBlockSize];
    if (direction == e_decrypt) std::memcpy(last_cipher, in + length - kBlockSize, kBlockSize);
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, chain, -1) != 1) return false;
    constexpr UInt64 kStep = (INT_MAX / kBlockSize) * kBlockSize;
    for (UInt64 done = 0; done < length;) {
      const int n = static_cast<int>(std::min<UInt64>(kStep, length - done));
      int written = 0;
      if (EVP_CipherUpdate(ctx, out + done, &written, in + done, n) != 1 || written != n)
        return false;
      done += static_cast<UInt64>(n);
    }
    std::memcpy(chain, direction == e_decrypt ? last_cipher : out + length - kBlockSize,
                kBlockSize);
    OPENSSL_cleanse(last_cipher, sizeof last_cipher);
    return true;
  }
};

AESKeySchedule::AESKeySchedule(const Byte* key, UInt32 key_length, Direction direction) {
  ZEL_VERIFY(key != nullptr && (key_length == 16 || key_length == 24 || key_length == 32),
             "AES keys are 16, 24 or 32 bytes long");
  m_impl = std::make_unique<Impl>(key, key_length, direction);
}

AESKeySchedule::AESKeySchedule(const AESKeySchedule& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

AESKeySchedule& AESKeySchedule::operator=(const AESKeySchedule& other) {
  if (this != &other) m_impl = std::make_unique<Impl>(*other.m_impl);
  return *this;
}

AESKeySchedule::AESKeySchedule(AESKeySchedule&&) noexcept = default;
AESKeySchedule& AESKeySchedule::operator=(AESKeySchedule&&) noexcept = default;
AESKeySchedule::~AESKeySchedule() = default;

AESKeySchedule::Direction AESKeySchedule::GetDirection() const noexcept {
  return m_impl->direction;
}

UInt32 AESKeySchedule::GetKeyLength() const noexcept { return m_impl->key_length; }

bool AESCBCEncrypt(const Byte* input, Byte* output, UInt64 length, Byte* chain,
                   const AESKeySchedule& schedule) {
  if (!schedule.m_impl || schedule.m_impl->direction != AESKeySchedule::e_encrypt) return false;
  return schedule.m_impl->Run(input, output, length, chain);
}

bool AESCBCDecrypt(const Byte* input, Byte* output, UInt64 length, Byte* chain,
                   const AESKeySchedule& schedule) {
  if (!schedule.m_impl || schedule.m_impl->direction != AESKeySchedule::e_decrypt) return false;
  return schedule.m_impl->Run(input, output, length, chain);
}

void FillRandomBytes(Byte* out, std::size_t n) {
  while (n > 0) {
    const int step = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    ZEL_VERIFY(RAND_bytes(out, step) == 1, "The random generator failed");
    out += step;
    n -= static_cast<std::size_t>(step);
  }
}

}  // namespace Common
}  // namespace zel
