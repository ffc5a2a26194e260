/*
 * Checks the Flate and gzip filters against zlib itself: data made by one side must be read back
 * by the other, byte for byte. For decoding, ZlibCompress makes a stream, Source hands it out in
 * pieces of a chosen size and the decoder pulls from it. For encoding, a FilterWriter pushes plain
 * bytes through the encoder into a collecting sink, and ZlibInflate reads the result. Filters take
 * ownership of their source or sink, so tests keep a raw pointer taken before the move and use it
 * while the filter is alive. WrappedInflate is a second decoder, run through the same loop as
 * FlateDecode so that their windows, leftovers and damage reports can be compared.
 */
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
#include "support/SoftReports.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;
using testing_support::ChunkSource;
using testing_support::CollectSink;

// Compresses in a single deflate call. Negative window_bits make a raw stream with no zlib header
// and no Adler-32, the form a decoder built with raw = true expects. Memory level 8 and the
// default strategy are what deflateInit uses too; LevelsAreClamped compares this output byte for
// byte with the encoder's, so changing either can break that test.
std::string ZlibCompress(const std::string& in, int window_bits = MAX_WBITS, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the parameters set by deflateInit2, so it has to come after it. With
  // that much room one Z_FINISH call reaches Z_STREAM_END, and no output loop is needed.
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
  // The room is a fixed guess of 20 times the input plus 1024 bytes: 100 compressed bytes get
  // 3024. A stream that inflates to more does not reach its end in the one call below and is
  // reported as false, so use this helper for data of modest ratio.
  out.assign(in.size() * 20 + 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  // A truncated stream or a wrong checksum gives false too, while out keeps the bytes inflated up
  // to that point.
  return r == Z_STREAM_END;
}

// The decoder takes over the source and is drained to its end here, so what is left in the source
// cannot be examined afterwards; tests that need the leftovers build the decoder themselves.
std::string Inflate(const std::string& compressed, size_t piece = 0, UInt64 buf = 4096,
                    bool raw = false) {
  FlateDecode d(Source(compressed, piece), buf, raw);
  return ReadToEnd(d);
}

// Varies source piece and output buffer independently, since either side can run out first: one
// byte of input at a time, one byte of output at a time, sizes that divide nothing evenly (7 and
// 13), and a buffer of exactly the plain size.
TEST(FlateDecodeTest, DecodesZlibOutputAcrossWindowSizes) {
  const std::string plain = SampleBytes(100000);
  const std::string z = ZlibCompress(plain);
  struct Case {
    size_t piece;
    UInt64 buf;
  } cases[] = {{0, 4096}, {1, 4096}, {7, 13}, {4096, 1}, {0, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "piece " << c.piece << " buf " << c.buf);
    // On a mismatch EXPECT_TRUE prints just the expression, where EXPECT_EQ would dump two strings
    // of 100000 bytes.
    EXPECT_TRUE(plain == Inflate(z, c.piece, c.buf));
  }
  // The two raw settings must go together: -MAX_WBITS leaves the wrapper off and the last argument
  // tells the decoder not to look for one.
  EXPECT_TRUE(plain == Inflate(ZlibCompress(plain, -MAX_WBITS), 0, 4096, true));
}

TEST(FlateDecodeTest, DamagedStreamsYieldWhatPrecedesTheDamage) {
  const std::string plain = SampleBytes(20000, 3);
  const std::string z = ZlibCompress(plain);
  // Empty source: no bytes, no error.
  EXPECT_EQ("", Inflate(""));
  // Missing Adler-32 or more: everything before the cut comes out.
  for (size_t cut : {size_t{4}, size_t{1}, z.size() / 2}) {
    // Cutting 4 bytes removes the whole Adler-32 and cutting 1 leaves three bytes of it, so in
    // both cases the compressed data is complete.
    SCOPED_TRACE(cut);
    const std::string got = Inflate(z.substr(0, z.size() - cut));
    EXPECT_TRUE(plain.compare(0, got.size(), got) == 0);
    // With just the checksum damaged all 20000 bytes must come out. The cut in half loses data as
    // well, so there the output need only be a prefix of the original.
    if (cut <= 4) {
      EXPECT_EQ(plain.size(), got.size());
    }
  }
  // A bad header yields nothing; garbage in the middle yields a prefix.
  EXPECT_EQ("", Inflate("\x78\x9c\xff\xff\xff garbage"));
  // 0x1234 is 4660, which leaves 10 when divided by 31, so the header check fails; its method
  // nibble 2 is not deflate's 8 either. The string before it fails later: 0x789C is 30876 = 31 *
  // 996, a valid header, but the 0xFF after it starts a block of the reserved type 3.
  EXPECT_EQ("", Inflate("\x12\x34" + z.substr(2)));
  // Garbage in the middle: decoding stops without an exception, and the
  // bytes before the damaged spot are intact.
  std::string garbled = z;
  // The damage starts halfway, so the block header and the first half of the compressed data stay
  // as they were.
  for (size_t i = z.size() / 2; i < z.size() / 2 + 40; ++i) garbled[i] = static_cast<char>(0xFF);
  const std::string got = Inflate(garbled);
  EXPECT_LT(got.size(), plain.size());
  EXPECT_GT(got.size(), 1000u);
  // Compares just the first 1000 bytes, because zlib may turn some of the overwritten bytes into
  // wrong output before it meets something it can't decode.
  EXPECT_TRUE(plain.compare(0, 1000, got, 0, 1000) == 0);
}

TEST(FlateDecodeTest, BytesAfterTheStreamStayInTheSource) {
  const std::string z = ZlibCompress("hello world");
  auto src = Source(z + "TAIL");
  // Taken before the move below; it stays valid as long as d, which then owns the source.
  ChunkSource* raw = src.get();
  FlateDecode d(std::move(src));
  EXPECT_EQ("hello world", ReadToEnd(d));
  // The decoder may have seen TAIL in the same piece as the stream, yet it must consume up to the
  // last Adler-32 byte and no further, so that a reader of the source can go on from there.
  EXPECT_EQ(4u, raw->Size());
  EXPECT_EQ(0, std::memcmp(raw->Begin(), "TAIL", 4));
}

// Streams whose whole data the source offers at once are decoded in one
// piece when they inflate to a size within reach, and window by window
// otherwise: either way every byte arrives, and what follows the stream
// stays in the source.
TEST(FlateDecodeTest, WholeStreamsOfEveryRatioArriveWhole) {
  // The sizes and ratios spread over both ways of decoding: nothing at all, ordinary text, a long
  // run with text behind it, three million zeros that shrink to a tiny stream, and 5 << 20 =
  // 5242880 bytes.
  struct Case {
    const char* what;
    std::string plain;
  } cases[] = {
      {"empty", ""},
      {"text", SampleBytes(30000, 5)},
      {"sparse", std::string(200000, 'a') + SampleBytes(500, 2)},
      {"inflates past every guess", std::string(3000000, '\0')},
      {"larger than one piece may be", std::string(5u << 20, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool raw : {false, true}) {
      // The raw streams have no checksum, so their end is known from the final deflate block
      // alone; TAIL must survive there too.
      const std::string z = ZlibCompress(c.plain, raw ? -MAX_WBITS : MAX_WBITS);
      auto src = Source(z + "TAIL");
      ChunkSource* left = src.get();
      FlateDecode d(std::move(src), 4096, raw);
      EXPECT_TRUE(c.plain == ReadToEnd(d));
      // An assertion that stops the test, because the memcmp below reads four bytes from the
      // window.
      ASSERT_EQ(4u, left->Size());
      EXPECT_EQ(0, std::memcmp(left->Begin(), "TAIL", 4));
    }
  }
}

// 64 bytes fill a 16-byte buffer exactly four times. When the fourth window is full, zlib may
// still return Z_OK with the end of the stream unread, so the next call has to go on from there,
// find the end and deliver nothing.
TEST(FlateDecodeTest, FullBufferAtZOkResumesOnNextProcess) {
  const std::string plain(64, 'x');
  FlateDecode d(Source(ZlibCompress(plain)), 16);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(16u, d.Size());
    EXPECT_EQ(std::string(16, 'x'), std::string(reinterpret_cast<char*>(d.Begin()), 16));
    d.Consume(16);
  }
  // Asked twice, because the end must stay the end: a further Size() may neither restart decoding
  // nor bring back old bytes.
  EXPECT_EQ(0u, d.Size());
  EXPECT_EQ(0u, d.Size());
}

// The decoder as it was when zlib read the wrapper and took the sum
// itself: what the decoder must still do, window for window.
class WrappedInflate : public BufFilter {
 public:
  // inflateInit expects the zlib wrapper, so header and Adler-32 are checked inside zlib. The base
  // class gets the source first; m_z is initialised after it and before this body runs.
  WrappedInflate(Ptr source, UInt64 buf_size) : BufFilter(std::move(source), buf_size, true) { inflateInit(&m_z); }
  ~WrappedInflate() override { inflateEnd(&m_z); }
  const char* GetName() const override { return "WrappedInflate"; }
  void Flush() override {}
  // Fills one window and returns its length, 0 meaning the end. It goes on over as many source
  // pieces as needed and stops when the window is full, the stream ends, the data is corrupt or
  // the source is dry.
  UInt64 Process() override {
    if (m_finished || m_buf_size == 0) return 0;
    Filter& src = *m_attached;
    UInt64 produced = 0;
    while (src.Size() != 0) {
      const uInt in_chunk = static_cast<uInt>(src.Size());
      const int result = Inflate(src.Begin(), in_chunk, Z_NO_FLUSH, produced);
      // avail_in is what zlib left unread, so just the used part is consumed. At the end of the
      // stream this leaves the following bytes in the source.
      src.Consume(in_chunk - m_z.avail_in);
      if (result != Z_OK && result != Z_STREAM_END)
        Common::OnSoftAssertion("result == Z_OK", __LINE__, __FILE__, __func__, "Flate stream is corrupt.");
      // Both the proper end and an error finish the decoder, and the bytes produced before either
      // are still returned. A full window at Z_OK leaves the flag false, so the next call resumes.
      m_finished = result != Z_OK;
      if (m_finished || produced == m_buf_size) return produced;
    }
    // Dry: what zlib still holds, then the end, whatever the stream held.
    Inflate(nullptr, 0, Z_FINISH, produced);
    // The result of the Z_FINISH call above is not looked at, so a truncated stream ends quietly,
    // without the report that corrupt data gets.
    m_finished = true;
    return produced;
  }

 private:
  // Inflates into the rest of the window and adds to produced what zlib wrote. With a 4096-byte
  // window and produced at 100, room is 3996; if zlib leaves 3000 of it, 996 bytes were written
  // and produced becomes 1096.
  int Inflate(Byte* in, uInt n, int flush, UInt64& produced) {
    const uInt room = static_cast<uInt>(m_buf_size - produced);
    m_z.next_in = in;
    m_z.avail_in = n;
    m_z.next_out = mp_buf_begin + produced;
    m_z.avail_out = room;
    const int result = inflate(&m_z, flush);
    produced += room - m_z.avail_out;
    return result;
  }

 private:
  // Zeroed because inflateInit reads the allocator fields and the input fields: null allocators
  // select zlib's own.
  z_stream m_z{};
  bool m_finished = false;
};

// What a decoder gives: each window it fills, what stays in the source,
// and the reports of damage.
struct Decoded {
  // Kept apart rather than joined, so two decoders that give the same bytes but split them
  // differently compare as unequal.
  std::vector<std::string> windows;
  std::string left;
  size_t reports = 0;
  bool operator==(const Decoded& o) const {
    return windows == o.windows && left == o.left && reports == o.reports;
  }
};

// Runs one decoder to its end and records what can be seen from outside. Decoder needs a
// constructor taking a source and a buffer size; both classes compared here are driven by this
// same loop, so a difference comes from the decoder.
template <class Decoder>
Decoded DecodeWith(const std::string& data, size_t piece, UInt64 buf) {
  // Declared before the decoder, hence destroyed after it.
  testing_support::SoftReports reports;
  auto src = Source(data, piece);
  ChunkSource* raw = src.get();
  Decoder d(std::move(src), buf);
  Decoded result;
  // Size() makes the next window available and Consume(n) uses it up, so each round records one
  // window; a size of 0 ends the loop.
  for (UInt64 n; (n = d.Size()) != 0; d.Consume(n))
    result.windows.emplace_back(reinterpret_cast<const char*>(d.Begin()), static_cast<size_t>(n));
  // Reads the leftovers straight from the source, which d still owns, so this must happen before d
  // goes out of scope.
  result.left = ReadToEnd(*raw);
  result.reports = reports.Size();
  return result;
}

// A zlib header of the given first byte with a check byte that zlib takes,
// and the preset-dictionary flag when asked.
std::string Header(unsigned cmf, bool dictionary) {
  // A zlib header is valid when its two bytes, read as a big-endian number, are a multiple of 31.
  // For 0x78 that is 30720 + flg: 30720 leaves 30, so flg becomes 1. With the dictionary flag
  // 30752 = 31 * 992 already fits and flg stays 0x20. At most 30 is added, so bit 5, the
  // dictionary flag, is never changed by the search.
  unsigned flg = dictionary ? 0x20 : 0;
  while ((cmf * 256 + flg) % 31 != 0) ++flg;
  return std::string{static_cast<char>(cmf), static_cast<char>(flg)};
}

// Builds 20 variants of each of 8 streams, whole, cut or damaged in one place, and decodes them
// with 6 piece sizes and 3 buffer sizes. The expected result isn't written down: it is whatever
// WrappedInflate gives for the same input.
TEST(FlateDecodeTest, WrapperIsReadAsZlibReadsIt) {
  struct Stream {
    std::string name;
    std::string bytes;
  };
  std::vector<Stream> streams;
  for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{20000}}) {
    // Level 0 gives stored blocks, level 6 compressed ones, so the body is read in both forms.
    for (int level : {0, 6}) {
      const std::string z = ZlibCompress(SampleBytes(size, static_cast<int>(size) + level), MAX_WBITS, level);
      const std::string tag = std::to_string(size) + "/" + std::to_string(level) + " ";
      streams.push_back({tag + "whole", z});
      streams.push_back({tag + "tail", z + "TAIL"});
      // Cuts of 1 to 4 bytes end inside the Adler-32 and 5 reaches the deflate data. The last two
      // leave one byte of the header, or the header alone.
      for (size_t cut : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, z.size() - 1, z.size() - 2})
        streams.push_back({tag + "cut " + std::to_string(cut), z.substr(0, z.size() - cut)});
      for (size_t at = 1; at <= 4; ++at) {
        std::string bad = z + "TAIL";
        // Flips one bit in one checksum byte, counted from the end of the stream. TAIL follows, so
        // the comparison also shows how much is consumed when the sum is wrong.
        bad[z.size() - at] = static_cast<char>(bad[z.size() - at] ^ 0x10);
        streams.push_back({tag + "sum " + std::to_string(at), bad});
      }
      std::string garbled = z;
      // The second condition keeps the damage out of the Adler-32. A short stream may therefore
      // stay whole: with 8 bytes, i starts at 4 and 4 + 4 < 8 is already false.
      for (size_t i = z.size() / 2; i < z.size() / 2 + 8 && i + 4 < z.size(); ++i) garbled[i] = '\xFF';
      streams.push_back({tag + "garbled", garbled});
      // Changing the check byte by one breaks the rule of 31, while method and window stay valid.
      streams.push_back({tag + "check", std::string{z[0], static_cast<char>(z[1] ^ 1)} + z.substr(2)});
      // This header and those below pass the check of 31, so each is judged by its own field. Here
      // the method nibble is 7, not 8.
      streams.push_back({tag + "method", Header(0x77, false) + z.substr(2)});
      // Window code 8 stands for 2^(8+8) = 65536 bytes, twice the largest window zlib allows.
      streams.push_back({tag + "window", Header(0x88, false) + z.substr(2)});
      // Code 2 is valid and declares a window of 2^(2+8) = 1024 bytes, less than the stream was
      // compressed with.
      streams.push_back({tag + "small window", Header(0x28, false) + z.substr(2)});
      // The four bytes after the header stand for the dictionary's checksum. zlib then asks for
      // the dictionary with Z_NEED_DICT, which WrappedInflate treats like corrupt data.
      streams.push_back({tag + "dictionary", Header(0x78, true) + "\1\2\3\4" + z.substr(2)});
      // Ends inside that checksum, so the source runs dry before zlib can ask for a dictionary.
      streams.push_back({tag + "dictionary cut", Header(0x78, true) + "\1\2"});
    }
  }
  for (const Stream& s : streams) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}}) {
      for (UInt64 buf : {UInt64{1}, UInt64{7}, UInt64{4096}}) {
        SCOPED_TRACE(testing::Message() << s.name << " piece " << piece << " buf " << buf);
        const Decoded want = DecodeWith<WrappedInflate>(s.bytes, piece, buf);
        const Decoded got = DecodeWith<FlateDecode>(s.bytes, piece, buf);
        EXPECT_TRUE(want == got);
      }
    }
  }
}

// Returns what has reached the sink once the writer is flushed. The encoder owns the sink, and the
// returned string is copied before the locals are destroyed, so anything written by a destructor
// would not be in it.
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
  // zlib takes levels from -1 to 9; -5 and 12 lie outside and must still give a readable stream.
  for (int level : {-5, -1, 0, 1, 6, 9, 12}) {
    SCOPED_TRACE(level);
    std::string back;
    ASSERT_TRUE(ZlibInflate(Deflate(plain, level), back));
    EXPECT_TRUE(plain == back);
  }
  std::string back;
  // A raw stream has no header to announce it, so zlib must be told with negative window bits.
  ASSERT_TRUE(ZlibInflate(Deflate(plain, 9, 64, true), back, -MAX_WBITS));
  EXPECT_TRUE(plain == back);
  // With the rgb flag set the stream must still be an ordinary zlib stream that gives back the
  // same bytes.
  ASSERT_TRUE(ZlibInflate(Deflate(plain, 9, 64, false, true), back));
  EXPECT_TRUE(plain == back);
}

TEST(FlateEncodeTest, LevelsAreClamped) {
  const std::string plain = SampleBytes(30000, 9);
  // Over 9 compresses as 9, negative as zlib's default (6).
  EXPECT_TRUE(ZlibCompress(plain, MAX_WBITS, 9) == Deflate(plain, 12));
  EXPECT_TRUE(ZlibCompress(plain, MAX_WBITS, 6) == Deflate(plain, -5));
  // Shows that the level makes a difference for this sample; without it, the two equalities above
  // could hold whatever level the encoder used.
  EXPECT_FALSE(ZlibCompress(plain, MAX_WBITS, 1) == Deflate(plain, 12));
}

TEST(FlateEncodeTest, WritesAfterFlushNeverReachTheSink) {
  auto sink = std::make_unique<CollectSink>(64);
  CollectSink* out = sink.get();
  FlateEncode e(std::move(sink));
  FilterWriter w(e);
  w.WriteString("abc");
  w.Flush();
  // A copy, since out->m_data is compared with it after the second Flush.
  const std::string done = out->m_data;
  e.Flush();  // a second Flush changes nothing
  EXPECT_EQ(done, out->m_data);
  // The sink is flushed once as well, not once for each Flush of the encoder.
  EXPECT_EQ(1, out->m_flushes);
  std::string back;
  ASSERT_TRUE(ZlibInflate(done, back));
  EXPECT_EQ("abc", back);
  EXPECT_STREQ("FlateDecode", e.GetDecodeName());
}

// Requires f to throw and compares message, file name and function. The last two tell apart
// failures with the same text: running out of room while compressing comes from Process, while
// ending the stream comes from Flush.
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

// A sink with 0 drains keeps its one window and never empties it. Here 16 bytes are far too few
// for 40000 compressed ones. In the second case "x" makes 9 bytes, 2 of header, 3 of body and 4 of
// Adler-32, against a room of 4.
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
  // The default number of drains is so high that the sink doesn't run out in these tests. The
  // string behind keep must outlive the sink.
  KeptSink(UInt64 n, std::string* keep, int drains = 1 << 30)
      : CollectSink(n, drains), m_keep(keep) {}
  // Saves the data at destruction, so it includes what the encoder still writes while it is being
  // destroyed. Until then the string is left untouched.
  ~KeptSink() override { *m_keep = m_data; }

 private:
  std::string* m_keep;
};

// The inner scope is needed: result is filled when the encoder goes and takes its sink with it,
// which must happen before the return.
std::string GzipMember(const std::string& plain, size_t sink_window, size_t piece = 0) {
  std::string result;
  {
    GZIPEncode g(std::make_unique<KeptSink>(sink_window, &result), -1, 256);
    FilterWriter w(g);
    // Piece 0 means one write: a step larger than the data ends the loop after the first pass.
    // Otherwise std::min shortens the last write, so 100000 bytes in steps of 333 end with one of
    // 100.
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
    // 18 bytes are the smallest frame, a header of 10 and a trailer of 8; it also makes the substr
    // calls below valid.
    ASSERT_GE(member.size(), 18u);
    // The length is given because the literal contains zero bytes, at the first of which the
    // string would otherwise end.
    EXPECT_EQ(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), member.substr(0, 10));
    std::string back;
    // zlib checks the CRC and the length here; the trailer is then compared again by hand to pin
    // its byte order.
    ASSERT_TRUE(ZlibInflate(member, back, MAX_WBITS + 16));
    EXPECT_TRUE(plain == back);
    const UInt32 crc = static_cast<UInt32>(
        crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size())));
    const std::string trailer = member.substr(member.size() - 8);
    // Both numbers are stored with the lowest byte first. A size of 100000 is 0x186A0, so its
    // bytes are A0 86 01 00.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(static_cast<char>(crc >> (8 * i)), trailer[i]);
      EXPECT_EQ(static_cast<char>(plain.size() >> (8 * i)), trailer[4 + i]);
    }
  }
}

// The result is looked at after the encoder is gone, and must hold one complete member of 10 + 2 +
// 8 = 20 bytes in spite of the explicit Flush.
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

// The encoder's whole life lies inside the EXPECT_NO_THROW block, so its destructor is covered by
// the check as well.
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
  // False because the data ends before zlib can reach Z_STREAM_END.
  EXPECT_FALSE(ZlibInflate(result, back, MAX_WBITS + 16));
}

}  // namespace
}  // namespace Filters
}  // namespace zel
