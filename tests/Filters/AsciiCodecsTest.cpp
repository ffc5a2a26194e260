#include <gtest/gtest.h>

#include <string>

#include "CodecTestUtil.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/Base64Encode.h"
#include "Filters/FilterWriter.h"
#include "Filters/RunLengthDecode.h"
#include "Filters/RunLengthEncode.h"
#include "SeekableTestSource.h"

namespace zel {
namespace Filters {
namespace {

using codec_test::ReadToEnd;
using codec_test::SampleBytes;
using codec_test::Source;
using codec_test::WriteInPieces;
using testing_support::CollectSink;

// Base-85 encoding as PDF writers produce it, with "z" for zero groups.
std::string A85Encode(const std::string& in) {
  std::string out;
  size_t i = 0;
  for (; i + 4 <= in.size(); i += 4) {
    UInt32 v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<Byte>(in[i + k]);
    if (v == 0) {
      out += 'z';
      continue;
    }
    char d[5];
    for (int k = 4; k >= 0; --k, v /= 85) d[k] = static_cast<char>('!' + v % 85);
    out.append(d, 5);
  }
  if (i < in.size()) {
    const size_t n = in.size() - i;
    UInt32 v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<Byte>(in[i + k]) : 0);
    char d[5];
    for (int k = 4; k >= 0; --k, v /= 85) d[k] = static_cast<char>('!' + v % 85);
    out.append(d, n + 1);
  }
  return out + "~>";
}

std::string A85(const std::string& text, size_t piece = 0, UInt64 buf = 64) {
  ASCII85Decode d(Source(text, piece), buf);
  return ReadToEnd(d);
}

TEST(ASCII85DecodeTest, Groups) {
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"z~>", std::string(4, '\0')},
      {"!!!!!~>", std::string(4, '\0')},
      {"87cURD]i,\"Ebo80~>", "Hello World!"},
      {"87cU~>", "Hel"},     // four digits: three bytes
      {"87c~>", "He"},       // three digits: two bytes
      {"87~>", "H"},         // two digits: one byte
      {"8~>", ""},           // one digit: nothing
      {"8 7\n\tc\rU\fR~>", "Hell"},  // white space between digits
      {"~>", ""},
      {"~ >", ""},           // bad end marker: data still ends
      {"87cURD]", "Hello"},  // no end marker at all
      {"87c~>87cUR", "He"},  // nothing after the end marker is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, A85(c.text));
    EXPECT_EQ(c.expected, A85(c.text, 1, 1));
  }
}

TEST(ASCII85DecodeTest, DecodesIndependentEncoderOutput) {
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 1000u, 4099u}) {
    SCOPED_TRACE(n);
    std::string plain = SampleBytes(n, 7);
    if (n > 100) plain.replace(40, 8, std::string(8, '\0'));
    EXPECT_TRUE(plain == A85(A85Encode(plain), 13, 17));
  }
}

TEST(ASCII85DecodeTest, OverflowingGroupsWrapWithoutHarm) {
  // "uuuuu" is above 2^32 - 1: the value wraps, four bytes still come out.
  EXPECT_EQ(4u, A85("uuuuu~>").size());
}

TEST(ASCII85DecodeTest, InputIteratorsDecodeFromTheSourcePosition) {
  using testing_support::SeekableTestSource;
  const std::string text = "87cURD]i,\"Ebo80~>";  // "Hello World!"

  // A seekable source: the iterator starts where the source stands, and
  // the two decoders read independently.
  auto src = std::make_unique<SeekableTestSource>("junk" + text, 5);
  src->Seek(4, e_begin);
  ASCII85Decode d(std::move(src), 8);
  Filter::Ptr it = d.CreateInputIterator();
  EXPECT_STREQ("ASCII85Decode", it->GetName());
  EXPECT_EQ("Hello World!", ReadToEnd(*it));
  EXPECT_EQ("Hello World!", ReadToEnd(d));

  // After the decoder has handed back two groups, an iterator starts behind them.
  ASCII85Decode e(std::make_unique<SeekableTestSource>(text, 5), 8);
  e.Size();
  e.Flush();
  EXPECT_EQ("rld!", ReadToEnd(*e.CreateInputIterator()));

  // A source that cannot seek: its iterators start at the beginning.
  auto plain = std::make_unique<SeekableTestSource>(text, 5);
  plain->m_seekable = false;
  ASCII85Decode f(std::move(plain), 8);
  EXPECT_EQ("Hello", ReadToEnd(f).substr(0, 5));
  EXPECT_EQ("Hello World!", ReadToEnd(*f.CreateInputIterator()));

  ASCII85Decode none(nullptr, 8);
  try {
    none.CreateInputIterator();
    FAIL();
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ("ASCII85Decode has no source to iterate", ex.GetMessage());
  }
}

std::string Hex(const std::string& text, size_t piece = 0) {
  ASCIIHexDecode d(Source(text, piece), 3);
  return ReadToEnd(d);
}

TEST(ASCIIHexDecodeTest, Digits) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"48656c6C6F>", "Hello"},
      {"4 8\t6\n5\b6\x0b" "c\f6\rc>", "Hell"},
      {"4>", "\x40"},
      {"414>", "A\x40"},
      {"4142G4344>", "AB"},
      {std::string("41\0" "42>", 5), "A"},
      {"4142", "AB"},
      {"", ""},
      {">41", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, Hex(c.text));
    EXPECT_EQ(c.expected, Hex(c.text, 1));
  }
}

// Run-length encoding as PDF writers produce it.
std::string RLEncode(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      out += static_cast<char>(257 - run);
      out += in[i];
      i += run;
      continue;
    }
    size_t lit = 1;
    while (i + lit < in.size() && lit < 128 &&
           !(i + lit + 1 < in.size() && in[i + lit] == in[i + lit + 1]))
      ++lit;
    out += static_cast<char>(lit - 1);
    out.append(in, i, lit);
    i += lit;
  }
  return out + '\x80';
}

std::string RL(const std::string& data, size_t piece = 0, UInt64 buf = 7) {
  RunLengthDecode d(Source(data, piece), buf);
  return ReadToEnd(d);
}

TEST(RunLengthDecodeTest, Runs) {
  struct Case {
    std::string data, expected;
  } cases[] = {
      {"\x02" "abc\x80", "abc"},
      {"\xfe" "x\x80", "xxx"},
      {"\x81" "y\x80", std::string(128, 'y')},
      {std::string("\x00" "a\x80" "\x02zzz", 7), "a"},  // data after 128 is never read
      {"\x04" "ab", "ab\xff\xff\xff"},           // literal run cut short
      {"\xfd", "\xff\xff\xff\xff"},              // repeat byte missing
      {"\x01" "ab", "ab"},                       // no end marker
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    EXPECT_EQ(c.expected, RL(c.data));
    EXPECT_EQ(c.expected, RL(c.data, 1, 1));
  }
}

TEST(RunLengthDecodeTest, DecodesIndependentEncoderOutput) {
  std::string plain = SampleBytes(5000, 4) + std::string(300, 'q') + "tail";
  EXPECT_TRUE(plain == RL(RLEncode(plain), 11, 5));
}

// Rows of pixels as the encoder takes them: each decodes back, alone and
// encoded piece after piece, within the bound, and stretches of one byte
// take a few bytes.
TEST(RunLengthEncodeTest, RowsDecodeBack) {
  std::string noise = SampleBytes(1000, 3);
  std::string alternating;
  for (int i = 0; i < 700; ++i) alternating += static_cast<char>(i % 2 ? 0x10 : 0xF0);
  struct Case {
    const char* name;
    std::string row;
    size_t most;  // the most bytes its runs may take
  } cases[] = {
      {"empty", "", 0},
      {"one byte", "a", 2},
      {"fifteen equal: literal", std::string(15, 'w'), 16},
      {"sixteen equal: a repeat", std::string(16, 'w'), 2},
      {"128 equal", std::string(128, 'w'), 2},
      {"129 equal: no repeat of one", std::string(129, 'w'), 4},
      {"130 equal", std::string(130, 'w'), 4},
      {"257 equal", std::string(257, 'w'), 6},
      {"a white row of 1157 pixels", std::string(3471, '\xff'), 56},
      {"noise", noise, 1000 + 8},
      {"alternating", alternating, 700 + 6},
      {"literals around a stretch off the word steps",
       "abc" + std::string(40, '\0') + "xyz" + std::string(9, 'q') + noise.substr(0, 300) + std::string(200, 'z'),
       345},
      {"equal words of another byte after a run", std::string(24, 'a') + std::string(24, 'b') + "tail", 9},
  };
  std::string all, all_runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Byte> runs;
    AppendRunLength(reinterpret_cast<const Byte*>(c.row.data()), c.row.size(), runs);
    EXPECT_LE(runs.size(), c.most);
    EXPECT_LE(runs.size(), RunLengthBound(c.row.size()));
    const std::string coded(runs.begin(), runs.end());
    EXPECT_TRUE(RL(coded + '\x80') == c.row);
    EXPECT_TRUE(RL(coded + '\x80', 5, 3) == c.row);
    all += c.row;
    all_runs += coded;
  }
  EXPECT_TRUE(RL(all_runs + '\x80', 13, 4096) == all);
}

// The text Base64Encode writes for the input, fed in pieces through a
// buffer of buf bytes.
std::string B64(const std::string& in, Int32 line, size_t piece = 0, UInt64 buf = 256) {
  auto sink = std::make_unique<CollectSink>(5);
  CollectSink* out = sink.get();
  Base64Encode e(std::move(sink), line, buf);
  WriteInPieces(e, in, piece);
  return out->m_data;
}

TEST(Base64EncodeTest, PaddingAndPieces) {
  struct Case {
    std::string in, expected;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    for (size_t piece : {0u, 1u, 2u}) {
      for (UInt64 buf : {UInt64{3}, UInt64{4}, UInt64{256}}) {
        EXPECT_EQ(c.expected, B64(c.in, -1, piece, buf)) << piece << " " << buf;
      }
    }
  }
  const std::string big = SampleBytes(1000, 2);
  const std::string whole = B64(big, -1);
  EXPECT_EQ(1336u, whole.size());
  EXPECT_EQ(whole, B64(big, -1, 7, 5));
  EXPECT_EQ(whole, B64(big, -1, 1, 3));
}

TEST(Base64EncodeTest, LineBreaks) {
  // With line length 8 a line feed follows every 8 characters.
  EXPECT_EQ("Zm9vYmFy\nZm9vYmFy\nZm8=", B64("foobarfoobarfo", 8));
  EXPECT_EQ("Zm9vYmFy\nZm9vYmFy\nZm8=", B64("foobarfoobarfo", 8, 1, 4));
  const std::string big = SampleBytes(999, 6);
  const std::string text = B64(big, 76, 10, 7);
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    EXPECT_EQ(76u, nl - start);
    start = nl + 1;
  }
  std::string joined;
  for (char c : text)
    if (c != '\n') joined += c;
  EXPECT_EQ(B64(big, -1), joined);
}

TEST(Base64EncodeTest, CarriedBytesNeedFlush) {
  auto sink = std::make_unique<CollectSink>(64);
  CollectSink* out = sink.get();
  Base64Encode e(std::move(sink), -1, 4);
  FilterWriter w(e);
  w.WriteString("abcde");  // fills the 4-byte buffer once: "abc" encoded, "d" carried
  w.Commit();
  e.Size();
  EXPECT_EQ("", out->m_data);  // nothing committed to the sink before Flush
  w.Flush();
  EXPECT_EQ("YWJjZGU=", out->m_data);
  EXPECT_EQ(1, out->m_flushes);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
