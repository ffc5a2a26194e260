// AES block cipher (FIPS 197) and its CBC mode (NIST SP 800-38A) as plain
// functions over a caller-owned key schedule.
//
// Results: 0 for success, 1 for failure. A schedule's information word
// carries 16 times the number of rounds in its lowest byte (160, 192 or
// 224); block operations refuse any other value. Decryption schedules hold
// the round keys of the equivalent inverse cipher, so both directions share
// one table-driven round structure. Where the processor has AES
// instructions, the block and CBC runs use them.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

struct AESSchedule {
  UInt32 m_round_keys[60];
  UInt32 m_info;
};

constexpr UInt32 kAESBlockSize = 16;

// Does nothing; kept as the first call before each key expansion.
int AESInit();

int AESEncryptKey128(const Byte* key, AESSchedule& schedule);
int AESEncryptKey192(const Byte* key, AESSchedule& schedule);
int AESEncryptKey256(const Byte* key, AESSchedule& schedule);
int AESDecryptKey128(const Byte* key, AESSchedule& schedule);
int AESDecryptKey192(const Byte* key, AESSchedule& schedule);
int AESDecryptKey256(const Byte* key, AESSchedule& schedule);

// One 16-byte block; output may be the input.
int AESEncryptBlock(const Byte* input, Byte* output, const AESSchedule& schedule);
int AESDecryptBlock(const Byte* input, Byte* output, const AESSchedule& schedule);

// CBC over `length` bytes (a multiple of 16, else nothing is processed and
// 1 is returned). `chain` is read as the vector and left holding the last
// ciphertext block, so consecutive calls continue one stream. Input and
// output may be the same buffer.
int AESCBCEncrypt(const Byte* input, Byte* output, Int32 length, Byte* chain,
                  const AESSchedule& schedule);
int AESCBCDecrypt(const Byte* input, Byte* output, Int32 length, Byte* chain,
                  const AESSchedule& schedule);

// Whether the processor's AES instructions are present, and whether they
// are used (on by default when present; tests and benchmarks switch them
// off to exercise the portable path).
bool AESHardwareAvailable();
void AESSetHardwareEnabled(bool enabled);
bool AESHardwareEnabled();

}  // namespace Crypto
}  // namespace zel
