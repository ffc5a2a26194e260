/*
 * Checks the MD5, SHA-256, SHA-384 and SHA-512 code against fixed digests and against OpenSSL run
 * on the same bytes. MD5 is hashed in one call, while the SHA-2 tests with tables feed a context
 * in pieces, so they also cover how input is buffered between updates. The last test drives the
 * contexts directly to check the state that Final leaves behind. Random inputs come from fixed
 * seeds, so a failing length fails again on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Crypto/MD5.h"
#include "Crypto/SHA256.h"
#include "Crypto/SHA512.h"
#include "CryptoTestUtil.h"

namespace zel::Crypto {
namespace {

using TestUtil::Bytes;
using TestUtil::ToHex;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The length is narrowed to 32 bits for the call, which loses nothing at the sizes used here, 260
// bytes at most.
std::string MD5Hex(const Bytes& data) {
  Byte d[16];
  MD5(data.data(), static_cast<UInt32>(data.size()), d);
  return ToHex(d, 16);
}

// Hashes `data` through the context in pieces of `step` bytes.
enum class Algo { kSHA256, kSHA384, kSHA512 };

// `step` must not be 0, or the loops would never advance. Empty data makes no Update call at all,
// so the digest then comes from Init and Final alone.
Bytes ShaPieces(Algo algo, const Bytes& data, std::size_t step) {
  Bytes out;
  if (algo == Algo::kSHA256) {
    SHA256Context ctx;
    SHA256Init(ctx);
    // The last piece is cut to what remains: 56 bytes in steps of 3 give 18 full pieces and one of
    // 2.
    for (std::size_t i = 0; i < data.size(); i += step)
      SHA256Update(ctx, data.data() + i, std::min(step, data.size() - i));
    out.resize(32);
    SHA256Final(ctx, out.data());
  } else {
    SHA512Context ctx;
    // SHA-384 shares the context type and Update with SHA-512; just Init, Final and the digest
    // length differ.
    algo == Algo::kSHA384 ? SHA384Init(ctx) : SHA512Init(ctx);
    for (std::size_t i = 0; i < data.size(); i += step)
      SHA512Update(ctx, data.data() + i, std::min(step, data.size() - i));
    // Sized before Final, which writes the digest straight into this buffer.
    out.resize(algo == Algo::kSHA384 ? 48 : 64);
    algo == Algo::kSHA384 ? SHA384Final(ctx, out.data()) : SHA512Final(ctx, out.data());
  }
  return out;
}

TEST(MD5Test, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MD5Hex(FromText(c.text)), c.digest);
  }
}

TEST(MD5Test, MatchesOpenSSLAcrossBlockBoundaries) {
  std::mt19937 rng(7);
  // Passes four 64-byte block edges and, before each, the point where padding spills over: 55
  // bytes plus 1 marker and 8 length bytes fill a block exactly, 56 need another.
  for (std::size_t n = 0; n <= 260; ++n) {
    SCOPED_TRACE(n);
    const Bytes data = TestUtil::RandomBytes(rng, n);
    EXPECT_EQ(MD5Hex(data), ToHex(TestUtil::OpenSSLDigest(EVP_md5(), data)));
  }
}

TEST(SHA2Test, Fips180Vectors) {
  // 56 bytes: with the marker and 8-byte length that makes 65, one more than a SHA-256 block
  // holds.
  const std::string two_block_256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // 112 bytes: with the marker and 16-byte length that makes 129, one more than a 128-byte SHA-512
  // block holds.
  const std::string two_block_512 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
      "klmnopqrlmnopqrsmnopqrstnopqrstu";
  struct Case {
    Algo algo;
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {Algo::kSHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Algo::kSHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Algo::kSHA256, two_block_256,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Algo::kSHA384, "",
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f"
       "14898b95b"},
      {Algo::kSHA384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca"
       "134c825a7"},
      {Algo::kSHA384, two_block_512,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9f"
       "a91746039"},
      {Algo::kSHA512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d"
       "2877eec2f63b931bd47417a81a538327af927da3e"},
      {Algo::kSHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
       "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {Algo::kSHA512, two_block_512,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99d"
       "ec4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(static_cast<int>(c.algo)));
    // 1000 exceeds every text in the table, so that step hashes a whole message in one Update.
    for (std::size_t step : {1, 3, 64, 1000}) {
      SCOPED_TRACE(step);
      EXPECT_EQ(ToHex(ShaPieces(c.algo, FromText(c.text), step)), c.digest);
    }
  }
}

TEST(SHA2Test, MatchesOpenSSLAroundBlockBoundaries) {
  std::mt19937 rng(99);
  // Lengths on both sides of the padding limits (55/56 and 119/120 for SHA-256, 111/112 for the
  // other two) and of the block edges.
  const std::size_t lengths[] = {0,   1,   55,  56,  57,  63,  64,  65,  111, 112,
                                 113, 119, 120, 127, 128, 129, 191, 192, 255, 256, 1000};
  for (std::size_t n : lengths) {
    const Bytes data = TestUtil::RandomBytes(rng, n);
    // Step 7 makes pieces straddle block edges; n + 1 takes the message whole and stays nonzero
    // when n is 0.
    for (std::size_t step : {std::size_t(7), std::size_t(64), n + 1}) {
      SCOPED_TRACE(::testing::Message() << "length " << n << " step " << step);
      EXPECT_EQ(ShaPieces(Algo::kSHA256, data, step), TestUtil::OpenSSLDigest(EVP_sha256(), data));
      EXPECT_EQ(ShaPieces(Algo::kSHA384, data, step), TestUtil::OpenSSLDigest(EVP_sha384(), data));
      EXPECT_EQ(ShaPieces(Algo::kSHA512, data, step), TestUtil::OpenSSLDigest(EVP_sha512(), data));
    }
  }
}

TEST(SHA2Test, FinalResetsTheContextForTheNextMessage) {
  const Bytes abc = FromText("abc");
  SHA256Context c256;
  SHA256Init(c256);
  SHA256Update(c256, abc.data(), abc.size());
  Byte d[64];
  SHA256Final(c256, d);
  EXPECT_EQ(ToHex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // With no Init or Update in between, this must give the digest of the empty message.
  SHA256Final(c256, d);
  EXPECT_EQ(ToHex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // A SHA-384 context stays SHA-384 after Final.
  SHA512Context c384;
  SHA384Init(c384);
  SHA512Update(c384, abc.data(), abc.size());
  SHA384Final(c384, d);
  // No second Init: had Final restored the SHA-512 starting values, the digest compared below
  // would differ.
  SHA512Update(c384, abc.data(), abc.size());
  SHA384Final(c384, d);
  EXPECT_EQ(ToHex(d, 48), ToHex(TestUtil::OpenSSLDigest(EVP_sha384(), abc)));
}

}  // namespace
}  // namespace zel::Crypto
