// Fuzzes the AES decrypt filter; parameter bytes: key length and key byte,
// buffer size, source window size. The rest is the vector and ciphertext.
#include "FuzzSupport.h"
#include "Filters/AESDecryptFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const uint8_t k = p.Byte();
  const UInt32 key_length = 16 + 8 * (k % 3);
  Byte key[32];
  for (UInt32 i = 0; i < key_length; ++i) key[i] = static_cast<Byte>(k * 31 + i);
  const UInt64 buf_size = 1 + p.Byte() * 8u;
  auto source = fuzz::SourceOf(p);
  Filters::AESDecryptFilter d(std::move(source), key, key_length, buf_size);
  fuzz::Drain(d);
  return 0;
}
