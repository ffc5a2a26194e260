#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "CodecTestUtil.h"
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/GZIPEncode.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;
using testing_support::ChunkSource;
using testing_support::CollectSink;

std::string ZlibCompress(const std::string& in, int window_bits = MAX_WBITS, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates with zlib itself; window_bits 15 + 16 reads gzip and checks its CRC.
bool ZlibInflate(const std::string& in, std::string& out, int window_bits = MAX_WBITS) {
  z_stream z{};
  inflateInit2(&z, window_bits);
  out.assign(in.size() * 20 + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

std::string Inflate(const std::string& compressed, size_t piece = 0, UInt64 buf = 4096,
                    bool raw = false) {
  FlateDecode d(Source(compressed, piece), buf, raw);
  return ReadToEnd(d);
}

TEST(FlateDecodeTest, DecodesZlibOutputAcrossWindowSizes) {
  const std::string plain = SampleBytes(100000);
  const std::string z = ZlibCompress(plain);
  struct Case {
    size_t piece;
    UInt64 buf;
  } cases[] = {{0, 4096}, {1, 4096}, {7, 13}, {4096, 1}, {0, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "piece " << c.piece << " buf " << c.buf);
    EXPECT_TRUE(plain == Inflate(z, c.piece, c.buf));
  }
  EXPECT_TRUE(plain == Inflate(ZlibCompress(plain, -MAX_WBITS), 0, 4096, true));
}

TEST(FlateDecodeTest, DamagedStreamsYieldWhatPrecedesTheDamage) {
  const std::string plain = SampleBytes(20000, 3);
  const std::string z = ZlibCompress(plain);
  // Empty source: no bytes, no error.
  EXPECT_EQ("", Inflate(""));
  // Missing Adler-32 or more: everything before the cut comes out.
  for (size_t cut : {size_t{4}, size_t{1}, z.size() / 2}) {
    SCOPED_TRACE(cut);
    const std::string got = Inflate(z.substr(0, z.size() - cut));
    EXPECT_TRUE(plain.compare(0, got.size(), got) == 0);
    if (cut <= 4) {
      EXPECT_EQ(plain.size(), got.size());
    }
  }
  // A bad header yields nothing; garbage in the middle yields a prefix.
  EXPECT_EQ("", Inflate("\x78\x9c\xff\xff\xff garbage"));
  EXPECT_EQ("", Inflate("\x12\x34" + z.substr(2)));
  // Garbage in the middle: decoding stops without an exception, and the
  // bytes before the damaged spot are intact.
  std::string garbled = z;
  for (size_t i = z.size() / 2; i < z.size() / 2 + 40; ++i) garbled[i] = static_cast<char>(0xFF);
  const std::string got = Inflate(garbled);
  EXPECT_LT(got.size(), plain.size());
  EXPECT_GT(got.size(), 1000u);
  EXPECT_TRUE(plain.compare(0, 1000, got, 0, 1000) == 0);
}

TEST(FlateDecodeTest, BytesAfterTheStreamStayInTheSource) {
  const std::string z = ZlibCompress("hello world");
  auto src = Source(z + "TAIL");
  ChunkSource* raw = src.get();
  FlateDecode d(std::move(src));
  EXPECT_EQ("hello world", ReadToEnd(d));
  EXPECT_EQ(4u, raw->Size());
  EXPECT_EQ(0, std::memcmp(raw->Begin(), "TAIL", 4));
}

TEST(FlateDecodeTest, FullBufferAtZOkResumesOnNextProcess) {
  const std::string plain(64, 'x');
  FlateDecode d(Source(ZlibCompress(plain)), 16);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(16u, d.Size());
    EXPECT_EQ(std::string(16, 'x'), std::string(reinterpret_cast<char*>(d.Begin()), 16));
    d.Consume(16);
  }
  EXPECT_EQ(0u, d.Size());
  EXPECT_EQ(0u, d.Size());
}

std::string Deflate(const std::string& plain, int level, size_t sink_window = 64,
                    bool raw = false, bool rgb = false) {
  auto sink = std::make_unique<CollectSink>(sink_window);
  CollectSink* out = sink.get();
  FlateEncode e(std::move(sink), level, 4096, raw, rgb);
  FilterWriter w(e);
  w.WriteBuffer(plain.data(), plain.size());
  w.Flush();
  return out->m_data;
}

TEST(FlateEncodeTest, OutputInflatesWithZlibAtEveryLevel) {
  const std::string plain = SampleBytes(50000, 5);
  for (int level : {-5, -1, 0, 1, 6, 9, 12}) {
    SCOPED_TRACE(level);
    std::string back;
    ASSERT_TRUE(ZlibInflate(Deflate(plain, level), back));
    EXPECT_TRUE(plain == back);
  }
  std::string back;
  ASSERT_TRUE(ZlibInflate(Deflate(plain, 9, 64, true), back, -MAX_WBITS));
  EXPECT_TRUE(plain == back);
  ASSERT_TRUE(ZlibInflate(Deflate(plain, 9, 64, false, true), back));
  EXPECT_TRUE(plain == back);
}

TEST(FlateEncodeTest, LevelsAreClamped) {
  const std::string plain = SampleBytes(30000, 9);
  // Over 9 compresses as 9, negative as zlib's default (6).
  EXPECT_TRUE(ZlibCompress(plain, MAX_WBITS, 9) == Deflate(plain, 12));
  EXPECT_TRUE(ZlibCompress(plain, MAX_WBITS, 6) == Deflate(plain, -5));
  EXPECT_FALSE(ZlibCompress(plain, MAX_WBITS, 1) == Deflate(plain, 12));
}

TEST(FlateEncodeTest, WritesAfterFlushNeverReachTheSink) {
  auto sink = std::make_unique<CollectSink>(64);
  CollectSink* out = sink.get();
  FlateEncode e(std::move(sink));
  FilterWriter w(e);
  w.WriteString("abc");
  w.Flush();
  const std::string done = out->m_data;
  e.Flush();  // a second Flush changes nothing
  EXPECT_EQ(done, out->m_data);
  EXPECT_EQ(1, out->m_flushes);
  std::string back;
  ASSERT_TRUE(ZlibInflate(done, back));
  EXPECT_EQ("abc", back);
  EXPECT_STREQ("FlateDecode", e.GetDecodeName());
}

void ExpectEncoderFailure(const std::function<void()>& f, const char* message,
                          const char* file, const char* function) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(message, e.GetMessage());
    EXPECT_STREQ(file, e.GetFileName());
    EXPECT_STREQ(function, e.GetFunction());
  }
}

TEST(FlateEncodeTest, SinkWithoutRoomFails) {
  const std::string plain = SampleBytes(40000, 2);
  ExpectEncoderFailure(
      [&] {
        FlateEncode e(std::make_unique<CollectSink>(16, 0));
        FilterWriter w(e);
        w.WriteBuffer(plain.data(), plain.size());
        w.Flush();
      },
      "The attached stream is corrupt", "FlateEncode", "Process");
  // Room for the compressed body but none for the end of the stream.
  ExpectEncoderFailure(
      [&] {
        FlateEncode e(std::make_unique<CollectSink>(4, 0));
        FilterWriter w(e);
        w.WriteString("x");
        w.Flush();
      },
      "The attached stream is corrupt", "FlateEncode", "Flush");
}

// The gzip member written through a sink kept alive outside the encoder.
class KeptSink : public CollectSink {
 public:
  KeptSink(UInt64 n, std::string* keep, int drains = 1 << 30)
      : CollectSink(n, drains), m_keep(keep) {}
  ~KeptSink() override { *m_keep = m_data; }

 private:
  std::string* m_keep;
};

std::string GzipMember(const std::string& plain, size_t sink_window, size_t piece = 0) {
  std::string result;
  {
    GZIPEncode g(std::make_unique<KeptSink>(sink_window, &result), -1, 256);
    FilterWriter w(g);
    if (piece == 0) piece = plain.size() + 1;
    for (size_t i = 0; i < plain.size(); i += piece) w.WriteBuffer(plain.data() + i, std::min(piece, plain.size() - i));
    w.Flush();
  }
  return result;
}

TEST(GZIPEncodeTest, MembersReadBackWithCrcChecked) {
  struct Case {
    size_t size, sink_window, piece;
  } cases[] = {{0, 64, 0}, {1, 64, 0}, {100000, 7, 0}, {100000, 4096, 333}, {5000, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " / " << c.sink_window << " / " << c.piece);
    const std::string plain = SampleBytes(c.size, 11);
    const std::string member = GzipMember(plain, c.sink_window, c.piece);
    ASSERT_GE(member.size(), 18u);
    EXPECT_EQ(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), member.substr(0, 10));
    std::string back;
    ASSERT_TRUE(ZlibInflate(member, back, MAX_WBITS + 16));
    EXPECT_TRUE(plain == back);
    const UInt32 crc = static_cast<UInt32>(
        crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    const std::string trailer = member.substr(member.size() - 8);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(static_cast<char>(crc >> (8 * i)), trailer[i]);
      EXPECT_EQ(static_cast<char>(plain.size() >> (8 * i)), trailer[4 + i]);
    }
  }
}

TEST(GZIPEncodeTest, EmptyMemberIsCompleteAndFlushDoesNothing) {
  std::string result;
  {
    GZIPEncode g(std::make_unique<KeptSink>(64, &result));
    g.Flush();
  }
  // Header, the empty final block, CRC 0 and ISIZE 0.
  EXPECT_EQ(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00", 12) +
                std::string(8, '\0'),
            result);
}

TEST(GZIPEncodeTest, FailureWhileFinishingIsSwallowed) {
  std::string result;
  // Room for the header only: the trailer cannot be written, yet the
  // destructor neither throws nor leaks.
  EXPECT_NO_THROW({
    GZIPEncode g(std::make_unique<KeptSink>(10, &result, 0));
    FilterWriter w(g);
    w.WriteString("some text that needs room");
    w.Commit();
  });
  // The header went out, the member is incomplete.
  EXPECT_EQ(std::string("\x1f\x8b", 2), result.substr(0, 2));
  std::string back;
  EXPECT_FALSE(ZlibInflate(result, back, MAX_WBITS + 16));
}

}  // namespace
}  // namespace Filters
}  // namespace zel
