/*
 * Checks the PNG and TIFF predictor filters against expected bytes that do not come from the
 * filters themselves. PNGFilterRows is a second PNG encoder kept in the test: the decoder has to
 * undo its rows and PNGPredictorEncode has to reproduce them, after which the two filters are
 * chained for a round trip. TIFF rows come from a table of worked examples. The small helpers
 * build a filter, push the data through and return a string, with parameters for cutting the data
 * so that rows straddle the cuts. The last test passes impossible geometry to the three
 * constructors and compares the messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CodecTestUtil.h"
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/PNGPredictorDecode.h"
#include "Filters/PNGPredictorEncode.h"
#include "Filters/TIFFPredictorDecode.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;
using codec_test::WriteInPieces;
using testing_support::CollectSink;

// piece goes to the source and buf to the filter, so a caller can vary how the input is cut
// separately from the size of the filter's buffer.
std::string PNGDecode(const std::string& data, Int32 columns, Int32 colors = 1, Int32 bpc = 8,
                      size_t piece = 0, UInt64 buf = 256) {
  PNGPredictorDecode d(Source(data, piece), columns, colors, bpc, buf);
  return ReadToEnd(d);
}

// PNG row filtering written from the PNG format's definition, one filter
// type per row.
std::string PNGFilterRows(const std::string& raw, size_t row, size_t bpp, const std::string& types) {
  // Needs row > 0, or the loop over rows would not end, and a non-empty types, which is used as a
  // modulus. The list of types repeats when there are more rows than entries.
  std::string out;
  // The row above the first one counts as zeros, so type 2 leaves the first row unchanged.
  std::string prev(row, '\0');
  for (size_t r = 0; r * row < raw.size(); ++r) {
    const std::string cur = raw.substr(r * row, row);
    // Type 0 matches none of the branches below, so pred stays 0 and the row is copied as it is.
    const int t = types[r % types.size()];
    out += static_cast<char>(t);
    for (size_t i = 0; i < cur.size(); ++i) {
      // The casts through Byte matter where char is signed: 0xFF would otherwise enter the sums as
      // -1 and spoil the average and the distances of type 4.
      const int x = static_cast<Byte>(cur[i]);
      const int a = i >= bpp ? static_cast<Byte>(cur[i - bpp]) : 0;
      const int b = static_cast<Byte>(prev[i]);
      const int c = i >= bpp ? static_cast<Byte>(prev[i - bpp]) : 0;
      int pred = 0;
      if (t == 1) pred = a;
      if (t == 2) pred = b;
      // The sum is taken in int and does not wrap at 256: 255 and 255 give 510 >> 1 = 255.
      if (t == 3) pred = (a + b) >> 1;
      if (t == 4) {
        // Type 4 picks the neighbour closest to a + b - c. With a = 10, b = 20, c = 12, p is 18
        // and the distances are 8, 2 and 6, so b is chosen. Ties go to a, then b, then c; a
        // decoder that broke them in another order would restore wrong bytes.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      }
      // The cast keeps the low eight bits, so the difference is modulo 256: 1 - 2 is stored as
      // 0xFF, and adding 2 again gives 1.
      out += static_cast<char>(x - pred);
    }
    // Prediction uses the unfiltered row, which is also what a decoder has at hand once it has
    // restored that row.
    prev = cur;
  }
  return out;
}

TEST(PNGPredictorDecodeTest, RowFilters) {
  // Up rows from the PNG definition.
  EXPECT_EQ(std::string("\x01\x02\x03\x02\x03\x04"),
            PNGDecode(std::string("\x02\x01\x02\x03\x02\x01\x01\x01"), 3));
  // Unknown filter type 7 leaves the row as it is.
  EXPECT_EQ("abc", PNGDecode("\x07" "abc", 3));
  // A short last row comes out decoded, then the data ends.
  EXPECT_EQ(std::string("\x01\x02\x03\x02\x03"),
            PNGDecode(std::string("\x02\x01\x02\x03\x02\x01\x01"), 3));
  // Neither an empty stream nor a filter type byte with no row data behind it produces output or
  // an error.
  EXPECT_EQ("", PNGDecode("", 3));
  EXPECT_EQ("", PNGDecode("\x02", 3));
}

// The twelve rows of each case go through the six listed filter types twice. The geometries cover
// pixels narrower than a byte, whole-byte pixels and pixels of up to 32 bytes.
TEST(PNGPredictorDecodeTest, DecodesEveryFilterTypeOfAnIndependentEncoder) {
  struct Case {
    Int32 columns, colors, bpc;
  } cases[] = {{17, 3, 8}, {9, 4, 16}, {33, 1, 8}, {50, 1, 1}, {7, 2, 4}, {5, 32, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.colors << "x" << c.bpc);
    // Rows are padded to whole bytes: 50 columns of one 1-bit colour need (50 + 7) / 8 = 7 bytes.
    const size_t row = (static_cast<size_t>(c.columns) * c.colors * c.bpc + 7) / 8;
    // The distance to the left neighbour is in whole bytes and at least one: 4 colours of 16 bits
    // give 8, while 2 colours of 4 bits give 1.
    const size_t bpp = std::max<size_t>(1, (c.colors * c.bpc + 7) / 8);
    const std::string raw = SampleBytes(row * 12, 5);
    // The explicit length 6 is needed because the list starts with a zero byte, where construction
    // from a plain C string would stop and leave the list empty.
    const std::string enc = PNGFilterRows(raw, row, bpp, std::string("\x00\x01\x02\x03\x04\x04", 6));
    EXPECT_TRUE(raw == PNGDecode(enc, c.columns, c.colors, c.bpc));
    // The piece of 5 and the buffer of 3 are both smaller than the shortest row in the table, 7
    // bytes, so no row arrives in one go.
    EXPECT_TRUE(raw == PNGDecode(enc, c.columns, c.colors, c.bpc, 5, 3));
  }
}

std::string PNGEncode(const std::string& raw, Int32 columns, Int32 type, Int32 colors = 1,
                      Int32 bpc = 8, size_t piece = 0, UInt64 buf = 256) {
  auto sink = std::make_unique<CollectSink>(11);
  // The pointer is taken before the move, since the encoder owns the sink afterwards. It stays
  // usable up to the return, which copies the data before e is destroyed.
  CollectSink* out = sink.get();
  PNGPredictorEncode e(std::move(sink), columns, type, colors, bpc, buf);
  WriteInPieces(e, raw, piece);
  return out->m_data;
}

// The sample is 20 rows of 7 pixels with 3 colours, hence a row of 21 bytes and a neighbour
// distance of 3. In the last check a row has 3 bytes, so of "abcde" only "abc" is encoded and "de"
// is dropped.
TEST(PNGPredictorEncodeTest, MatchesTheIndependentEncoderAndRoundTrips) {
  const std::string raw = SampleBytes(7 * 3 * 20, 8);
  for (Int32 type = 0; type <= 4; ++type) {
    SCOPED_TRACE(type);
    const std::string expected = PNGFilterRows(raw, 21, 3, std::string(1, static_cast<char>(type)));
    EXPECT_TRUE(expected == PNGEncode(raw, 7, type, 3));
    // Rows written in pieces smaller than a row give the same bytes.
    EXPECT_TRUE(expected == PNGEncode(raw, 7, type, 3, 8, 5, 21));
    EXPECT_TRUE(raw == PNGDecode(PNGEncode(raw, 7, type, 3, 8, 4), 7, 3));
  }
  // An incomplete last row is not written.
  EXPECT_EQ(std::string("\x02" "abc", 4), PNGEncode("abcde", 3, 2));
}

// A flush must not forget the previous row. The second row is stored as 'c' - 'a' = 2 and 'd' -
// 'b' = 2; had the encoder started over, it would hold "cd" itself.
TEST(PNGPredictorEncodeTest, FlushCanRepeat) {
  auto sink = std::make_unique<CollectSink>(64);
  CollectSink* out = sink.get();
  PNGPredictorEncode e(std::move(sink), 2, 2);
  FilterWriter w(e);
  w.WriteString("ab");
  w.Flush();
  w.WriteString("cd");
  w.Flush();
  EXPECT_EQ(std::string("\x02" "ab\x02\x02\x02", 6), out->m_data);
}

std::string TIFFDecode(const std::string& data, Int32 columns, Int32 colors, Int32 bpc,
                       size_t piece = 0) {
  TIFFPredictorDecode d(Source(data, piece), columns, colors, bpc);
  return ReadToEnd(d);
}

// Each sample is a difference from the sample of the same colour one pixel to the left, and there
// is no type byte in front of a row. 16-bit samples have the high byte first: 0x0100 followed by
// 0x0001 gives 0x0101.
TEST(TIFFPredictorDecodeTest, HorizontalDifferencing) {
  struct Case {
    const char* name;
    // Entries that contain zero bytes are built with an explicit length, or they would end at the
    // first zero.
    std::string data;
    Int32 columns, colors, bpc;
    std::string expected;
  } cases[] = {
      {"8-bit RGB", "\x10\x20\x30\x01\x01\x01", 2, 3, 8, "\x10\x20\x30\x11\x21\x31"},
      {"two rows restart their sums", "\x05\x01\x05\x01", 2, 1, 8, "\x05\x06\x05\x06"},
      {"8-bit wraps", "\xFF\x02", 2, 1, 8, std::string("\xFF\x01", 2)},
      {"16-bit wraps at 65536", std::string("\xFF\xFF\x00\x02", 4), 2, 1, 16,
       std::string("\xFF\xFF\x00\x01", 4)},
      {"16-bit two colours", std::string("\x01\x00\x02\x00\x00\x01\x00\x02", 8), 2, 2, 16,
       std::string("\x01\x00\x02\x00\x01\x01\x02\x02", 8)},
      // 1 bit: differences are exclusive-or; 1 0 1 1 gives 1 1 0 1.
      {"1-bit", "\xB0", 4, 1, 1, "\xD0"},
      // 4-bit, two colours: (1,2) (1,1) -> (1,2) (2,3); pad bits cleared.
      {"4-bit", "\x12\x11", 2, 2, 4, "\x12\x23"},
      // 2 bits: 1 3 3 gives 1 0 3, and the last two bits are cleared.
      {"2-bit with pad bits", "\x7F", 3, 1, 2, "\x4C"},
      {"short last row", "\x01\x01\x01\x05", 3, 1, 8, "\x01\x02\x03\x05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, TIFFDecode(c.data, c.columns, c.colors, c.bpc));
    // One byte at a time also splits the 16-bit samples and the pixels between two reads.
    EXPECT_EQ(c.expected, TIFFDecode(c.data, c.columns, c.colors, c.bpc, 1));
  }
}

// All three constructors must give the same text for the same bad values. In the last case (2^31 -
// 1) * 32 * 16 / 8 = 137438953408, which appears in full in the message, so the row size cannot be
// computed in 32 bits.
TEST(PredictorTest, RefusesBadGeometry) {
  struct Case {
    Int32 columns, colors, bpc;
    const char* message;
  } cases[] = {
      {1, 33, 8, "Predictor Colors 33 is not 1 to 32"},
      {1, 0, 8, "Predictor Colors 0 is not 1 to 32"},
      {1, 1, 3, "Predictor BitsPerComponent 3 is not 1, 2, 4, 8 or 16"},
      {1, 1, 32, "Predictor BitsPerComponent 32 is not 1, 2, 4, 8 or 16"},
      {0, 1, 8, "Predictor Columns 0 is not positive"},
      {-5, 1, 8, "Predictor Columns -5 is not positive"},
      // 2^31 - 1 columns of 32 colours at 16 bits: a row of 128 GiB.
      {0x7FFFFFFF, 32, 16, "Predictor row of 137438953408 bytes is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A constructor that does not throw is recorded as a failure and the loop goes on, so one run
    // shows each case that is accepted by mistake.
    auto expect = [&](auto make) {
      try {
        make();
        ADD_FAILURE() << "no exception";
      } catch (const Common::Exception& e) {
        EXPECT_STREQ(c.message, e.GetMessage());
      }
    };
    expect([&] { PNGPredictorDecode d(Source("x"), c.columns, c.colors, c.bpc); });
    expect([&] { TIFFPredictorDecode d(Source("x"), c.columns, c.colors, c.bpc); });
    // Type 2 is a valid filter type, which leaves the geometry as the only reason to refuse.
    expect([&] { PNGPredictorEncode e(std::make_unique<CollectSink>(8), c.columns, 2, c.colors, c.bpc); });
  }
  // Here the geometry is fine and the type 5 is one past the last PNG filter type.
  EXPECT_THROW(PNGPredictorEncode(std::make_unique<CollectSink>(8), 4, 5), Common::Exception);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
