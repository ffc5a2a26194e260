/*
 * Compresses sample text with the real Brotli and LZMA encoders and checks what the decode filters
 * return for it. Helpers wrap the packed bytes in a source, optionally cut into small pieces, and
 * read the filter to its end with a chosen buffer size. The two filters differ on damage: Brotli
 * input that breaks off or is corrupt just ends the output early, while LZMA throws for bad
 * properties or corrupt data and ends early only when data is cut short.
 */
#include <gtest/gtest.h>
#include <brotli/encode.h>

#include <cstdlib>
#include <string>

#include "CodecTestUtil.h"
#include "Common/Allocator.h"
#include "Common/Exception.h"
#include "Filters/BrotliDecode.h"
#include "Filters/LZMADecode.h"

extern "C" {
#include <LzmaEnc.h>
}

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;

std::string BrotliCompress(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  // The encoder takes the capacity through n and writes back the packed size, which the resize
  // below depends on.
  size_t n = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(n);
  return out;
}

std::string Unbrotli(const std::string& data, size_t piece = 0, UInt64 buf = 65536) {
  BrotliDecode d(Source(data, piece), buf);
  return ReadToEnd(d);
}

TEST(BrotliDecodeTest, DecodesInFullBuffersThenEnds) {
  const std::string plain = SampleBytes(200000, 4);
  const std::string z = BrotliCompress(plain);
  BrotliDecode d(Source(z), 65536);
  std::string got;
  // 200000 bytes fill three buffers of 65536, and the fourth holds the remaining 3392. Each buffer
  // must be consumed before Size can report the next one.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(65536u, d.Size());
    got.append(reinterpret_cast<char*>(d.Begin()), 65536);
    d.Consume(65536);
  }
  ASSERT_EQ(200000u - 3 * 65536u, d.Size());
  got.append(reinterpret_cast<char*>(d.Begin()), static_cast<size_t>(d.Size()));
  d.Consume(d.Size());
  EXPECT_EQ(0u, d.Size());
  EXPECT_TRUE(plain == got);
  // One-byte input pieces and a small output buffer make the decoder stop and resume on both
  // sides.
  EXPECT_TRUE(plain == Unbrotli(z, 1, 1000));
  EXPECT_EQ("", Unbrotli(BrotliCompress("")));
}

TEST(BrotliDecodeTest, DamagedStreamsEndQuietly) {
  const std::string plain = SampleBytes(100000, 6);
  const std::string z = BrotliCompress(plain);
  // Truncated: the decoder must not wait for input that never comes.
  for (size_t keep : {size_t{0}, size_t{1}, z.size() / 3, z.size() - 1}) {
    SCOPED_TRACE(keep);
    const std::string got = Unbrotli(z.substr(0, keep), 7, 4096);
    // Even with only the last byte missing the output must be shorter than the original, and what
    // does arrive must be an exact prefix of it.
    EXPECT_LT(got.size(), plain.size());
    EXPECT_TRUE(plain.compare(0, got.size(), got) == 0);
  }
  // Corrupt: what was decoded before the error, then the end.
  std::string bad = z;
  // Overwrites 64 bytes in the middle with a fixed pattern, so the start still decodes and each
  // run sees the same damage.
  for (size_t i = z.size() / 2; i < z.size() / 2 + 64; ++i) bad[i] = static_cast<char>(i * 37);
  EXPECT_NO_THROW(Unbrotli(bad));
  EXPECT_LE(Unbrotli(bad).size(), plain.size());
  EXPECT_EQ("", Unbrotli("\xff\xff\xff\xff garbage"));
}

// Callbacks for the LZMA encoder's ISzAlloc. The first argument is the allocator object, which
// malloc has no use for.
void* SdkAlloc(void*, size_t n) { return std::malloc(n); }
void SdkFree(void*, void* p) { std::free(p); }

// The private LZMA format: 5 property bytes, then the data, no size field.
std::string LzmaCompress(const std::string& in, bool end_mark, UInt32 dict = 1 << 16) {
  ISzAlloc alloc = {&SdkAlloc, &SdkFree};
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.dictSize = dict;
  props.writeEndMark = end_mark ? 1 : 0;
  // Half as much again plus 1024 bytes leaves room for data that does not shrink. LzmaEncode
  // reports a full buffer as an error rather than growing it.
  std::string out(in.size() + in.size() / 2 + 1024, '\0');
  ::Byte header[LZMA_PROPS_SIZE];
  // Both sizes go in as capacities and come back as the bytes written.
  SizeT header_size = LZMA_PROPS_SIZE;
  SizeT n = out.size();
  EXPECT_EQ(SZ_OK, LzmaEncode(reinterpret_cast<::Byte*>(out.data()), &n,
                              reinterpret_cast<const ::Byte*>(in.data()), in.size(), &props, header,
                              &header_size, end_mark ? 1 : 0, nullptr, &alloc, &alloc));
  out.resize(n);
  return std::string(reinterpret_cast<char*>(header), header_size) + out;
}

// The filter lives only for this call, so any allocator passed in has had everything returned to
// it by the time the caller looks at its counts.
std::string Unlzma(const std::string& data, size_t piece = 0, UInt64 buf = 16384,
                   BasicAllocator* allocator = nullptr) {
  LZMADecode d(Source(data, piece), buf, allocator);
  return ReadToEnd(d);
}

// Counts what passes through it, to show the decoder uses it.
class CountingAllocator : public BasicAllocator {
 public:
  int allocations = 0, frees = 0;
  void* Allocate(size_t n) override {
    ++allocations;
    return std::malloc(n);
  }
  void Free(void* p) override {
    ++frees;
    std::free(p);
  }
};

TEST(LZMADecodeTest, DecodesEncoderOutputWithAndWithoutEndMarker) {
  const std::string plain = SampleBytes(70000, 2);
  // Without the marker nothing in the stream says where it ends, so the decoder has to stop
  // cleanly when the input runs out.
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark);
    const std::string z = LzmaCompress(plain, mark);
    EXPECT_TRUE(plain == Unlzma(z));
    EXPECT_TRUE(plain == Unlzma(z, 1, 100));  // one byte per window
    EXPECT_TRUE(plain == Unlzma(z, 3, 1));
  }
  // Bytes after the end marker are not decoded.
  EXPECT_TRUE(plain == Unlzma(LzmaCompress(plain, true) + "trailing bytes"));
  CountingAllocator counting;
  EXPECT_TRUE(plain == Unlzma(LzmaCompress(plain, true), 0, 16384, &counting));
  // The first check proves the allocator was used at all; without it the equality below would also
  // hold for zero and zero.
  EXPECT_GT(counting.allocations, 0);
  EXPECT_EQ(counting.allocations, counting.frees);
}

void ExpectLzmaFailure(const std::string& data, const char* message, size_t piece = 0) {
  try {
    // Building the filter and reading it both happen in here, so the failure may come from either
    // step.
    Unlzma(data, piece);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(message, e.GetMessage());
    EXPECT_STREQ("LZMADecode", e.GetFileName());
  }
}

// The header strings carry explicit lengths because they contain NUL bytes. Four bytes are one
// short of the five properties. The first of the five packs lc + 9 * (lp + 5 * pb), whose largest
// legal value is 8 + 9 * (4 + 5 * 4) = 224, so 0xe1, which is 225, is the first one out of range.
TEST(LZMADecodeTest, BadStreamsThrow) {
  ExpectLzmaFailure(std::string("\x5d\x00\x00\x01", 4), "Not enough data to get lzma properties");
  ExpectLzmaFailure("", "Not enough data to get lzma properties");
  // A dictionary of 4 GiB - 1 is refused before anything is allocated.
  ExpectLzmaFailure(std::string("\x5d\xff\xff\xff\xff", 5) + std::string(20, '\0'),
                    "LZMA dictionary of 4294967295 bytes is larger than the 67108864 bytes allowed");
  // A properties byte past lc/lp/pb's range.
  ExpectLzmaFailure(std::string("\xe1\x00\x00\x01\x00", 5) + std::string(20, '\0'),
                    "error in lzma decoding process");
  // Damaged data: the range coder's first byte must be zero.
  std::string bad = LzmaCompress(SampleBytes(5000, 1), true);
  // Index 5 is the first byte after the five property bytes, where the range coder starts.
  bad[5] = '\x55';
  ExpectLzmaFailure(bad, "error in lzma decoding process");
}

TEST(LZMADecodeTest, TruncatedDataEndsWithAPrefix) {
  const std::string plain = SampleBytes(50000, 9);
  const std::string z = LzmaCompress(plain, false);
  const std::string got = Unlzma(z.substr(0, z.size() / 2), 5, 1000);
  // Rules out a decoder that passes the prefix check by returning nothing.
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), plain.size());
  EXPECT_TRUE(plain.compare(0, got.size(), got) == 0);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
