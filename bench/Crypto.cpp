// Cipher throughput: AES-CBC decryption and RC4 of the library's own
// primitives against OpenSSL on the same 4 MB buffer (_Ours/_Theirs pairs;
// bench/run.sh prints the ratios). The portable AES tables run as a pair
// of their own, so both of our paths are measured.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

#include "Common/RC4.h"
#include "Crypto/AES.h"

namespace {

using zel::Byte;
using zel::Int32;

// A multiple of 16, so CBC gets whole blocks and needs no padding.
constexpr std::size_t kSize = 4u << 20;

// Pseudorandom bytes serve as ciphertext: with no padding to check, any whole blocks decrypt
// without an error. The fixed seed gives both sides the same input on each run.
const std::vector<Byte>& Data() {
  static const std::vector<Byte> d = [] {
    std::vector<Byte> v(kSize);
    zel::UInt32 x = 12345;
    for (auto& b : v) b = static_cast<Byte>((x = x * 1664525u + 1013904223u) >> 24);
    return v;
  }();
  return d;
}

// AES-256 uses all 32 bytes, RC4 the first 16.
const Byte kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void OursAESCBCDecrypt(benchmark::State& state, bool hardware) {
  // Set before the key is expanded, so that the schedule and the decryption run under the same
  // setting. It outlasts this object's scope, so it is turned on again at the end; otherwise later
  // benchmarks would stay on the portable path.
  zel::Crypto::AESSetHardwareEnabled(hardware);
  zel::Crypto::AESSchedule s;
  zel::Crypto::AESDecryptKey256(kKey, s);
  std::vector<Byte> out(kSize);
  for (auto _ : state) {
    // Starts from a zero vector on each pass, as the OpenSSL side does.
    Byte chain[16] = {};
    zel::Crypto::AESCBCDecrypt(Data().data(), out.data(), static_cast<Int32>(kSize), chain, s);
    benchmark::DoNotOptimize(out.data());
  }
  zel::Crypto::AESSetHardwareEnabled(true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void TheirsAESCBCDecrypt(benchmark::State& state) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP_DecryptUpdate may in general write up to one block more than its input, hence the 16 spare
  // bytes.
  std::vector<Byte> out(kSize + 16);
  const Byte iv[16] = {};
  for (auto _ : state) {
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, iv);
    // With padding on, OpenSSL would hold back the last block until a final call, which this loop
    // does not make.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_DecryptUpdate(ctx, out.data(), &n, Data().data(), static_cast<int>(kSize));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void AESCBCDecrypt_Ours(benchmark::State& state) { OursAESCBCDecrypt(state, true); }
void AESCBCDecrypt_Theirs(benchmark::State& state) { TheirsAESCBCDecrypt(state); }
void AESCBCDecryptPortable_Ours(benchmark::State& state) { OursAESCBCDecrypt(state, false); }
// The same OpenSSL run as AESCBCDecrypt_Theirs under a second name, so that the portable run has a
// partner in the pairing by name.
void AESCBCDecryptPortable_Theirs(benchmark::State& state) { TheirsAESCBCDecrypt(state); }

void RC4_Ours(benchmark::State& state) {
  std::vector<Byte> out(kSize);
  for (auto _ : state) {
    // Keyed afresh on each pass, because processing data advances the cipher's state.
    zel::Common::RC4 rc4;
    rc4.SetKey(kKey, 16);
    rc4.Process(Data().data(), out.data(), kSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void RC4_Theirs(benchmark::State& state) {
  // RC4 lives in OpenSSL's legacy provider.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so it is
  // loaded here too. Both are static and load once.
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  if (!legacy || !deflt || !rc4) {
    state.SkipWithError("OpenSSL has no RC4 here");
    return;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<Byte> out(kSize);
  for (auto _ : state) {
    // RC4 takes no initialisation vector, and its default key length in OpenSSL is 16 bytes, the
    // same as on our side.
    EVP_EncryptInit_ex(ctx, rc4, nullptr, kKey, nullptr);
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, Data().data(), static_cast<int>(kSize));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(rc4);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(AESCBCDecrypt_Ours);
BENCHMARK(AESCBCDecrypt_Theirs);
BENCHMARK(AESCBCDecryptPortable_Ours);
BENCHMARK(AESCBCDecryptPortable_Theirs);
BENCHMARK(RC4_Ours);
BENCHMARK(RC4_Theirs);
