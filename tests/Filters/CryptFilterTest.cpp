/*
 * Checks the AES, RC4 and Vornial stream filters by pulling whole streams through them and
 * comparing the result with OpenSSL, a known vector or a plain XOR. A SeekableTestSource supplies
 * the input in windows of a chosen size, the filter under test transforms it, and ReadAllOf
 * gathers the output. AES streams here start with a 16-byte initialization vector, followed by the
 * CBC blocks. EvpCrypt gives the independent answer in both directions. Fixed seeds make the
 * random inputs repeatable, but the encrypting filter picks its own vector.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/AESDecryptFilter.h"
#include "Filters/AESEncryptFilter.h"
#include "Filters/CryptoFilter.h"
#include "Filters/VornialCustomDecryptFilter.h"
#include "SeekableTestSource.h"

namespace zel {
namespace {

using Filters::AESDecryptFilter;
using Filters::AESEncryptFilter;
using Filters::CryptoFilter;
using Filters::Filter;
using Filters::VornialCustomDecryptFilter;
using testing_support::ReadAllOf;
using testing_support::SeekableTestSource;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // The standard fixes the output of mt19937, so one seed means the same bytes on every platform.
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

const EVP_CIPHER* CipherFor(size_t key_len) {
  // Any length other than 16 or 24 selects AES-256, for which OpenSSL reads 32 key bytes, so
  // callers must pass one of the three real key lengths.
  return key_len == 16 ? EVP_aes_128_cbc() : key_len == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// Independent reference: OpenSSL's own CBC with or without its PKCS#7 padding.
std::string EvpCrypt(bool encrypt, const std::string& key, const std::string& iv,
                     const std::string& in, bool padding = true) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EXPECT_EQ(1, EVP_CipherInit_ex(ctx, CipherFor(key.size()), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data()), encrypt));
  // With padding off OpenSSL works on whole 16-byte blocks only, and the final step fails on a
  // leftover partial block.
  EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
  // Padding can add up to one block, for example 16 bytes in and 32 out, so the buffer starts
  // larger than the input and is cut to n1 + n2 at the end.
  std::string out(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EXPECT_EQ(1, EVP_CipherUpdate(ctx, o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size())));
  const int ok = EVP_CipherFinal_ex(ctx, o + n1, &n2);
  EVP_CIPHER_CTX_free(ctx);
  // A readable marker takes the place of partial output, so a failed final step shows up as a
  // mismatch in the caller's comparison.
  if (ok != 1) return "<final failed>";
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::string DecryptThroughFilter(const std::string& key, const std::string& data, UInt64 chunk,
                                 UInt64 buf_size = AESDecryptFilter::kDefaultBufferSize) {
  AESDecryptFilter f(std::make_unique<SeekableTestSource>(data, chunk),
                     reinterpret_cast<const Byte*>(key.data()), static_cast<UInt32>(key.size()),
                     buf_size);
  return ReadAllOf(f);
}

std::string EncryptThroughFilter(const std::string& key, const std::string& plain, UInt64 chunk,
                                 UInt64 buf_size = AESEncryptFilter::kDefaultBufferSize) {
  AESEncryptFilter f(std::make_unique<SeekableTestSource>(plain, chunk),
                     reinterpret_cast<const Byte*>(key.data()), static_cast<UInt32>(key.size()),
                     buf_size);
  return ReadAllOf(f);
}

TEST(AESFilters, AgreeWithOpenSSLBothWaysOnRandomData) {
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 1000, 1007, 1008, 1024, 5000};
  const size_t key_lengths[] = {16, 24, 32};
  const UInt64 chunks[] = {1, 7, 16, 1 << 20};
  const UInt64 buffers[] = {48, 100, 1024};
  unsigned seed = 1;
  for (size_t key_len : key_lengths)
    for (size_t len : lengths)
      for (UInt64 chunk : chunks)
        for (UInt64 buf : buffers) {
          SCOPED_TRACE(testing::Message() << "key " << key_len << " len " << len << " chunk "
                                          << chunk << " buf " << buf);
          // Each combination takes three fresh seeds, so key, vector and text never repeat between
          // combinations.
          const std::string key = RandomBytes(key_len, seed++);
          const std::string iv = RandomBytes(16, seed++);
          const std::string plain = RandomBytes(len, seed++);

          const std::string cipher = iv + EvpCrypt(true, key, iv, plain);
          EXPECT_EQ(plain, DecryptThroughFilter(key, cipher, chunk, buf));

          // The vector is not passed in, so the output can't be compared byte for byte with
          // OpenSSL's. It is checked by letting OpenSSL decrypt it, with the first 16 bytes as the
          // vector.
          const std::string ours = EncryptThroughFilter(key, plain, chunk, buf);
          // Padding is always added, even to whole blocks: 15 bytes give 16 + 16 = 32, while 16
          // bytes give 16 + 32 = 48. This must hold before the stream is split at byte 16 below.
          ASSERT_EQ(16 + (len / 16 + 1) * 16, ours.size());
          EXPECT_EQ(plain, EvpCrypt(false, key, ours.substr(0, 16), ours.substr(16)));
        }
}

TEST(AESFilters, PaddingCases) {
  const std::string key(16, 'k');
  const std::string iv(16, 'v');
  struct Case {
    const char* name;
    std::string plain_with_padding;  // encrypted as it is, without further padding
    std::string expected;
  };
  const std::string body44 = RandomBytes(44, 7);
  const std::string ends_with_zero = RandomBytes(31, 8) + std::string(1, '\0');
  const Case cases[] = {
      {"one block of padding only", std::string(16, '\x10'), ""},
      {"48 bytes with padding 4", body44 + std::string(4, '\x04'), body44},
      {"final byte 0 keeps the whole window", ends_with_zero, ends_with_zero},
      {"padding 17 drops the final window", std::string(31, 'a') + "\x11", ""},
      {"padding bytes are not compared", std::string(15, 'a') + "\x10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OpenSSL adds no padding of its own here, so the last byte of each case is exactly what the
    // filter reads as the padding length. The texts must therefore be multiples of 16 bytes.
    const std::string cipher = iv + EvpCrypt(true, key, iv, c.plain_with_padding, false);
    for (UInt64 chunk : {UInt64{7}, UInt64{1} << 20})
      EXPECT_EQ(c.expected, DecryptThroughFilter(key, cipher, chunk));
  }
}

TEST(AESFilters, DamagedInputEndsQuietly) {
  const std::string key = RandomBytes(32, 3);
  const std::string iv = RandomBytes(16, 4);
  const std::string plain = RandomBytes(3000, 5);
  const std::string cipher = iv + EvpCrypt(true, key, iv, plain);
  std::string garbled_tail = cipher;
  // In CBC a changed ciphertext byte scrambles its whole block on decryption, so the padding
  // length read from the last block becomes unpredictable.
  garbled_tail[garbled_tail.size() - 1] ^= 0x5A;

  // Each must end without throwing; a cut or garbled stream yields at most
  // the plaintext's length.
  const std::string inputs[] = {"", "short", iv, cipher.substr(0, cipher.size() - 5),
                                cipher.substr(0, 16 + 1024 + 3), garbled_tail,
                                RandomBytes(777, 6)};
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.size());
    std::string out;
    EXPECT_NO_THROW(out = DecryptThroughFilter(key, in, 13));
    // The 16 bytes of the vector never count as text. Taking the maximum first keeps inputs
    // shorter than 16 from wrapping below zero: "short" gives 16 - 16 = 0.
    EXPECT_LE(out.size(), std::max<size_t>(in.size(), 16) - 16);
  }
  // Only the final window is lost to a garbled final block: the windows
  // before it come through intact.
  const std::string out = DecryptThroughFilter(key, garbled_tail, 1 << 20);
  EXPECT_EQ(plain.substr(0, out.size()), out);
  // An empty result would also pass the prefix check above, so at least 2016 of the 3000 bytes
  // must arrive.
  EXPECT_GE(out.size(), 2 * 1008u);
}

TEST(AESFilters, EveryStreamGetsItsOwnVector) {
  const std::string key(16, 'k');
  const std::string a = EncryptThroughFilter(key, "same text", 100);
  const std::string b = EncryptThroughFilter(key, "same text", 100);
  EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
  EXPECT_NE(a, b);
}

TEST(AESFilters, KeyErrorsNameNoKeyBytes) {
  const std::string key = "secretkey-XYZ";
  // The message is compared in full and what() is searched separately, since the two may hold
  // different text.
  try {
    AESDecryptFilter f(std::make_unique<SeekableTestSource>(std::string(32, 'x')),
                       reinterpret_cast<const Byte*>(key.data()), static_cast<UInt32>(key.size()));
    FAIL() << "accepted a 13-byte key";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("AES keys are 16, 24 or 32 bytes long", e.GetMessage());
    EXPECT_EQ(std::string(e.what()).find("secretkey"), std::string::npos);
  }
}

TEST(CryptFilterIterators, ContinueAfterTheCurrentWindow) {
  const std::string key = RandomBytes(16, 11);
  const std::string iv = RandomBytes(16, 12);
  const std::string plain = RandomBytes(4000, 13);
  const std::string aes_cipher = iv + EvpCrypt(true, key, iv, plain);

  std::string rc4_cipher;
  {
    // RC4 XORs the data with a keystream, so the same filter class both encrypts here and decrypts
    // below.
    CryptoFilter enc(std::make_unique<SeekableTestSource>(plain),
                     reinterpret_cast<const Byte*>(key.data()), 16);
    rc4_cipher = ReadAllOf(enc);
  }

  struct Case {
    const char* name;
    std::unique_ptr<Filter> filter;
  };
  Case cases[2];
  cases[0] = {"AES", std::make_unique<AESDecryptFilter>(
                         std::make_unique<SeekableTestSource>(aes_cipher, 300),
                         reinterpret_cast<const Byte*>(key.data()), 16u)};
  cases[1] = {"RC4", std::make_unique<CryptoFilter>(
                         std::make_unique<SeekableTestSource>(rc4_cipher, 300),
                         reinterpret_cast<const Byte*>(key.data()), 16)};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filter& f = *c.filter;
    const UInt64 first = f.Size();
    ASSERT_GT(first, 0u);
    ASSERT_EQ(0, std::memcmp(f.Begin(), plain.data(), first));
    // Consuming part of the window separates two positions: f itself goes on at byte 10, while the
    // iterator starts after the whole window. With a window of 300 bytes the iterator's first byte
    // would be number 300.
    f.Consume(10);
    auto it = f.CreateInputIterator();
    // The iterator's count starts from the 10 bytes already consumed, not from zero or from its
    // own starting position.
    EXPECT_EQ(10u, it->Count());
    EXPECT_EQ(plain.substr(first), ReadAllOf(*it));
    // The original goes on undisturbed.
    EXPECT_EQ(plain.substr(10), ReadAllOf(f));
  }
}

TEST(CryptoFilter, RC4KnownVectorAndRoundTrip) {
  const Byte key[] = {'K', 'e', 'y'};
  CryptoFilter f(std::make_unique<SeekableTestSource>("Plaintext", 2), key, 3);
  const std::string cipher = ReadAllOf(f);
  // This is the widely published RC4 vector for the key "Key" and the text "Plaintext". The
  // source's 2-byte windows make the keystream continue across refills.
  EXPECT_EQ(std::string("\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3", 9), cipher);

  const std::string plain = RandomBytes(5000, 21);
  const std::string k = RandomBytes(16, 22);
  auto once = std::make_unique<CryptoFilter>(std::make_unique<SeekableTestSource>(plain, 333),
                                             reinterpret_cast<const Byte*>(k.data()), 16);
  // The second pass applies the same keystream to the first one's output, and the two XORs cancel
  // out.
  CryptoFilter twice(std::move(once), reinterpret_cast<const Byte*>(k.data()), 16, 100);
  EXPECT_EQ(plain, ReadAllOf(twice));
}

TEST(VornialCustomDecryptFilter, CombinesStreamBytesWithTheKeyWord) {
  const std::string plain = RandomBytes(1001, 31);
  const UInt32 mask = VornialCustomDecryptFilter::GetKeyMask();
  struct Case {
    UInt32 key;
    UInt64 chunk;
    UInt64 buf;
  };
  // A key equal to the mask leaves a word of zero and so an unchanged stream. Sizes such as 5, 7,
  // 3 and 10 are not multiples of four, so the position within the word must carry over from one
  // window to the next.
  const Case cases[] = {{mask, 1 << 20, 4096}, {mask ^ 0xA1B2C3D4u, 5, 4096},
                        {mask ^ 0x01020304u, 1 << 20, 7}, {mask ^ 0xFF000000u, 3, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (c.key ^ mask) << " chunk " << c.chunk);
    VornialCustomDecryptFilter f(std::make_unique<SeekableTestSource>(plain, c.chunk), c.key,
                                 c.buf);
    const std::string out = ReadAllOf(f);
    ASSERT_EQ(plain.size(), out.size());
    const UInt32 word = c.key ^ mask;
    // The word is applied lowest byte first and repeats every four bytes. For 0xA1B2C3D4, bytes 0
    // to 3 are XORed with D4, C3, B2 and A1, and byte 4 with D4 again.
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(static_cast<Byte>(plain[i] ^ (word >> (8 * (i % 4)))), static_cast<Byte>(out[i]))
          << "at " << i;
  }
}

TEST(VornialCustomDecryptFilter, KeyMaskIsASetting) {
  const UInt32 old = VornialCustomDecryptFilter::GetKeyMask();
  EXPECT_EQ(VornialCustomDecryptFilter::kDefaultKeyMask, old);
  // The mask is static and shared by all these filters. Key and mask are equal here, so they
  // cancel and "abcd" passes through unchanged.
  VornialCustomDecryptFilter::SetKeyMask(0x11223344u);
  VornialCustomDecryptFilter f(std::make_unique<SeekableTestSource>("abcd"), 0x11223344u);
  EXPECT_EQ("abcd", ReadAllOf(f));
  // Put the old mask back, or later tests in the same process would start from this one.
  VornialCustomDecryptFilter::SetKeyMask(old);
}

}  // namespace
}  // namespace zel
