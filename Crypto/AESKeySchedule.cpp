/*
 * Wraps the AES primitives in an owning key object and provides random bytes through OpenSSL. The
 * constructor checks the key and expands it into a private Impl; the CBC functions check the
 * direction and hand the data to Impl::Run, which splits long runs and carries the chain across
 * the pieces. Random generation is independent of the keys and shares only a registered set-up
 * callback, which runs before the library is fetched.
 */
#include "Crypto/AESKeySchedule.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "Common/Crypto/OpenSSLLibrary.h"
#include "Common/Exception.h"
#include "Crypto/AES.h"

namespace zel {
namespace Common {

struct AESKeySchedule::Impl {
  Crypto::AESSchedule schedule;
  UInt32 key_length = 0;
  Direction direction = e_encrypt;

  Impl(const Byte* k, UInt32 len, Direction dir) : key_length(len), direction(dir) {
    Crypto::AESInit();
    const bool enc = dir == e_encrypt;
    switch (len) {
      case 16:
        enc ? Crypto::AESEncryptKey128(k, schedule) : Crypto::AESDecryptKey128(k, schedule);
        break;
      case 24:
        enc ? Crypto::AESEncryptKey192(k, schedule) : Crypto::AESDecryptKey192(k, schedule);
        break;
      // Stands for 32 bytes, since the AESKeySchedule constructor has already rejected other
      // lengths.
      default:
        enc ? Crypto::AESEncryptKey256(k, schedule) : Crypto::AESDecryptKey256(k, schedule);
        break;
    }
  }
  Impl(const Impl& other) = default;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    // Volatile writes must be carried out, whereas a plain memset on a dying object could be
    // optimised away.
    volatile Byte* wipe = reinterpret_cast<volatile Byte*>(&schedule);
    for (std::size_t i = 0; i < sizeof schedule; ++i) wipe[i] = 0;
  }

  // Runs whole blocks with `chain` as the vector, in pieces that fit the
  // primitive's signed 32-bit length; chain ends as the last ciphertext block.
  bool Run(const Byte* in, Byte* out, UInt64 length, Byte* chain) {
    // Tested before the first piece, so a refused length leaves output and chain untouched.
    if (length % kBlockSize != 0) return false;
    // Rounds INT_MAX down to whole blocks: 134217727 * 16 = 2147483632 bytes for each piece.
    constexpr UInt64 kStep = (INT_MAX / kBlockSize) * kBlockSize;
    for (UInt64 done = 0; done < length;) {
      const Int32 n = static_cast<Int32>(std::min<UInt64>(kStep, length - done));
      const int rc = direction == e_encrypt
                         ? Crypto::AESCBCEncrypt(in + done, out + done, n, chain, schedule)
                         : Crypto::AESCBCDecrypt(in + done, out + done, n, chain, schedule);
      if (rc != 0) return false;
      done += static_cast<UInt64>(n);
    }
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
  // The copy is complete before the old Impl is released, so a failed allocation leaves this
  // object unchanged.
  if (this != &other) m_impl = std::make_unique<Impl>(*other.m_impl);
  return *this;
}

// Moving leaves the source's m_impl null. The CBC functions refuse such a schedule, while the
// getters and copying dereference m_impl and need an object that still holds one.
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

namespace {
std::atomic<void (*)()> g_random_set_up{nullptr};
}  // namespace

// The release store pairs with the acquire load in FillRandomBytes, so whatever was written before
// registration is visible to the callback.
void SetRandomGeneratorSetUp(void (*set_up)()) noexcept { g_random_set_up.store(set_up, std::memory_order_release); }

void FillRandomBytes(Byte* out, std::size_t n) {
  // Runs even for n == 0, and before GetOpenSSL, so the preparation comes first.
  if (void (*set_up)() = g_random_set_up.load(std::memory_order_acquire)) set_up();
  const OpenSSLFunctions* openssl = n > 0 ? GetOpenSSL() : nullptr;
  ZEL_VERIFY(n == 0 || openssl != nullptr, "The random generator failed");
  while (n > 0) {
    // The generator takes an int count, so larger requests are served in steps of at most INT_MAX
    // bytes.
    const int step = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    ZEL_VERIFY(openssl->rand_bytes(out, step) == 1, "The random generator failed");
    out += step;
    n -= static_cast<std::size_t>(step);
  }
}

}  // namespace Common
}  // namespace zel
