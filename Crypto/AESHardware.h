// The AES rounds on the processor's AES instructions (private to Crypto/).
//
// The round keys are the words of an AESSchedule (FIPS 197 byte order
// within each word). With `chain` null each block is processed on its own;
// otherwise the run is CBC and `chain` ends as the last ciphertext block.
// `length` is a positive multiple of 16. Callers check AESNIAvailable()
// first.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

bool AESNIAvailable();

void AESNIEncryptBlocksCBC(const Byte* input, Byte* output, UInt32 length, Byte* chain,
                           const UInt32* round_keys, int rounds);
void AESNIDecryptBlocksCBC(const Byte* input, Byte* output, UInt32 length, Byte* chain,
                           const UInt32* round_keys, int rounds);

}  // namespace Crypto
}  // namespace zel
