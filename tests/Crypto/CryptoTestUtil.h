// Hex helpers and OpenSSL reference computations for the primitive tests.
#pragma once

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel::Crypto::TestUtil {

using Bytes = std::vector<Byte>;

// Reads two digits per byte; a single digit left at the end is dropped. std::stoi throws if a pair
// does not start with a hex digit.
inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<Byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes lowercase digits, high half first, so expected strings must be lowercase too.
inline std::string ToHex(const Byte* p, std::size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// Draws from the generator once per byte, so the order of calls decides the data.
inline Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<Byte>(rng());
  return b;
}

// Starts with room for the longest digest, then cuts to the length OpenSSL reports.
inline Bytes OpenSSLDigest(const EVP_MD* md, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  out.resize(len);
  return out;
}

// AES-CBC without padding through OpenSSL, the oracle of the random tests.
inline Bytes OpenSSLCBC(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
  // Any other key size selects AES-256, which reads 32 bytes.
  const EVP_CIPHER* c = key.size() == 16   ? EVP_aes_128_cbc()
                        : key.size() == 24 ? EVP_aes_192_cbc()
                                           : EVP_aes_256_cbc();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, c, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
  // Without padding, input must be whole blocks and the output has the same length.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(in.size() + 16);
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  // Appends after the n bytes already written.
  EVP_CipherFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

}  // namespace zel::Crypto::TestUtil
