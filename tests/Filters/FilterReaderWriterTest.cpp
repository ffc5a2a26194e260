/*
 * Tests the windowed reader and writer that sit on top of a filter, the real-number formatter and
 * the number parser, mostly through tables of cases. Reader tests feed a ChunkSource whose strings
 * each become one window, so a case can put a window's end at an exact byte. Writer tests go
 * through Written, which returns what reached a CollectSink, or through ExpectCorruptOutput, which
 * pins the exception from a full sink. Formatter output is compared with ReferenceRealText, a
 * direct computation of the same text, and LexNumber with fixed results and with strtod. The
 * random engines have fixed seeds, so a failure comes back when the same build runs again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::CollectSink;

// Runs f against a writer over a roomy sink and returns what reached the sink.
template <class F>
std::string Written(F f) {
  CollectSink sink(7);  // small on purpose: writes cross windows
  FilterWriter w(sink);
  f(w);
  // The last bytes still sit in a window that is not full. Without this flush they would be
  // missing from m_data.
  w.Flush();
  return sink.m_data;
}

// Pins every text the exception carries. Only the function name varies, and it tells which writer
// method met the full sink. An exception of another type is not caught here and fails the test by
// itself.
void ExpectCorruptOutput(const std::function<void()>& f, const char* function) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Output stream is corrupt");
    EXPECT_STREQ(e.GetCondition(), "false");
    EXPECT_STREQ(e.GetFunction(), function);
    EXPECT_STREQ(e.GetFileName(), "FilterWriter");
  }
}

// Every kind of read has its own sign for the end: -1 for a byte, a count of 0, false for a block
// and a null pointer for a peeked block.
TEST(FilterReaderTest, EmptySourceEndsEveryRead) {
  ChunkSource src({});
  FilterReader r(src);
  EXPECT_EQ(r.Get(), -1);
  EXPECT_EQ(r.Peek(), -1);
  char buf[4];
  EXPECT_EQ(r.Read(buf, 4), 0u);
  Byte flags[256] = {};
  // One flag is set so that SkipWhile has something to skip; on an empty source it must still
  // answer -1.
  flags[' '] = 1;
  EXPECT_EQ(r.SkipWhile(flags), -1);
  EXPECT_FALSE(r.ReadBlock(buf, 1));
  EXPECT_EQ(r.PeekBlock(1), nullptr);
}

TEST(FilterReaderTest, GetPeekAndReadAcrossWindows) {
  ChunkSource src({"abcd", "efgh", "i"});
  FilterReader r(src);
  EXPECT_EQ(r.Peek(), 'a');
  EXPECT_EQ(r.Get(), 'a');
  char buf[16] = {};
  EXPECT_EQ(r.Read(buf, 0), 0u);
  // After Get took 'a', the windows hold "bcd", "efgh" and "i". Asking for 10 bytes therefore
  // crosses two window ends and comes back short with 3 + 4 + 1 = 8. The buffer was zeroed, which
  // ends the string for the comparison below.
  EXPECT_EQ(r.Read(buf, 10), 8u);
  EXPECT_STREQ(buf, "bcdefghi");
  EXPECT_EQ(r.Get(), -1);

  ChunkSource src2({"abcd", "efgh", "i"});
  FilterReader r2(src2);
  EXPECT_EQ(r2.Read(buf, 10), 9u);
  // A bound filter learns of the bytes read only on commit.
  EXPECT_EQ(r2.Count(), 9u);
}

TEST(FilterReaderTest, BlocksNeverSpanTwoWindows) {
  ChunkSource src({"12345", "6789abcd"});
  FilterReader r(src);
  char buf[8];
  // The first window holds 5 bytes, so a block of 8 fails although the source has 13. Unlike Read,
  // a block is all or nothing.
  EXPECT_FALSE(r.ReadBlock(buf, 8));
  EXPECT_EQ(r.PeekBlock(6), nullptr);
  // Null here does not mean the end of the data: a peek of zero bytes gives null even with 5 bytes
  // in the window.
  EXPECT_EQ(r.PeekBlock(0), nullptr);
  const Byte* p = r.PeekBlock(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "12345", 5), 0);
  // Nothing was consumed by the failed block or the peeks.
  EXPECT_TRUE(r.ReadBlock(buf, 5));
  EXPECT_EQ(std::memcmp(buf, "12345", 5), 0);
  // The window is empty now: the next block refills once.
  EXPECT_TRUE(r.ReadBlock(buf, 8));
  EXPECT_EQ(std::memcmp(buf, "6789abcd", 8), 0);
}

TEST(FilterReaderTest, SkipWhileStopsWithoutConsuming) {
  Byte white[256] = {};
  // The flag tables have one entry for each byte value and are indexed by the unsigned byte, so
  // they need all 256 entries.
  for (Byte c : {Byte(0), Byte(' '), Byte('\n'), Byte('\t'), Byte('\r'), Byte('\f')}) white[c] = 1;
  Byte spaces_only[256] = {};
  spaces_only[' '] = 1;

  struct Case {
    std::vector<std::string> chunks;
    const Byte* flags;
    int expected;
    const char* name;
  };
  // A run of 100 zero bytes is long enough to cover any path that skips zeros in groups; the case
  // with 3 zeros covers the short run before a stop.
  const std::string zeros(100, '\0');
  // Strings with an embedded zero byte are built with an explicit length, because a plain literal
  // would end at the zero. The last case returns 0 for a real zero byte, which must stay distinct
  // from -1 for the end.
  const Case cases[] = {
      {{"   x"}, white, 'x', "spaces"},
      {{"  ", " \n", "\t%"}, white, '%', "across windows"},
      {{zeros + "  " + zeros + "7"}, white, '7', "zero runs"},
      {{std::string(3, '\0') + "ab" + zeros}, white, 'a', "short zero run"},
      {{zeros}, white, -1, "only white space"},
      {{std::string("  \0", 3)}, spaces_only, 0, "zero byte not in the set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkSource src(c.chunks);
    FilterReader r(src);
    EXPECT_EQ(r.SkipWhile(c.flags), c.expected);
    // Get returns the very byte that SkipWhile reported, which shows that it was left in the
    // window. At the end both give -1.
    EXPECT_EQ(r.Get(), c.expected);
  }
}

// The stop byte is returned but not consumed. For "ab", "c", "de/f" the run is collected from
// three windows as "abcde", and '/' is both the result and the next byte read.
TEST(FilterReaderTest, CopyUntilAppendsTheRunAcrossWindows) {
  Byte stop[256] = {};
  for (Byte c : {Byte(' '), Byte('/'), Byte('\0')}) stop[c] = 1;
  struct Case {
    std::vector<std::string> chunks;
    std::string copied;
    int next;
    const char* name;
  };
  const Case cases[] = {
      {{"abc def"}, "abc", ' ', "one window"},
      {{"ab", "c", "de/f"}, "abcde", '/', "across windows"},
      {{"x", "y"}, "xy", -1, "to the end"},
      {{" x"}, "", ' ', "stops at once"},
      {{std::string("a\0b", 3)}, "a", 0, "the zero byte is a stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkSource src(c.chunks);
    FilterReader r(src);
    // The vector starts with one byte, so a CopyUntil that cleared or overwrote it would lose the
    // '>'.
    std::vector<char> out = {'>'};
    EXPECT_EQ(r.CopyUntil(stop, out), c.next);
    EXPECT_EQ(std::string(out.begin(), out.end()), ">" + c.copied);
    EXPECT_EQ(r.Get(), c.next);
  }
}

// The counted form writes behind `len` into a vector whose size is its
// room, growing it as needed, and always leaves room for one byte more.
TEST(FilterReaderTest, CountedCopyUntilGrowsTheRoom) {
  // Here the size of the vector is room and not content, so the caller tracks the content in
  // `len`. Every case needs a room of at least 1 for the '>' written at index 0.
  Byte stop[256] = {};
  stop[Byte(' ')] = 1;
  const std::string long_run(3000, 'q');
  struct Case {
    std::vector<std::string> chunks;
    std::size_t room;
    std::string copied;
    int next;
    const char* name;
  };
  // With room 1 the vector is already full when the call begins: "xy" must grow it before the
  // first byte is stored. The run of 3000 bytes from room 2 forces growth inside a single window.
  const Case cases[] = {
      {{"abc def"}, 8, "abc", ' ', "fits"},
      {{"ab", "c", "de f"}, 3, "abcde", ' ', "grows across windows"},
      {{long_run + " "}, 2, long_run, ' ', "grows many times"},
      {{"xy"}, 1, "xy", -1, "to the end"},
      {{" x"}, 1, "", ' ', "stops at once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkSource src(c.chunks);
    FilterReader r(src);
    std::vector<char> buf(c.room, '#');
    buf[0] = '>';
    std::size_t len = 1;
    EXPECT_EQ(r.CopyUntil(stop, buf, len), c.next);
    ASSERT_EQ(len, 1 + c.copied.size());
    // The spare byte must be there even when the run is empty: " x" with room 1 and `len` 1 has to
    // end with a size of at least 2.
    EXPECT_GT(buf.size(), len);
    EXPECT_EQ(std::string(buf.data(), len), ">" + c.copied);
    EXPECT_EQ(r.Get(), c.next);
  }
}

// A run of bytes is taken from the window in one step, up to the room; the
// rest of the run is consumed and reported as left out.
TEST(FilterReaderTest, AppendRunKeepsToTheRoom) {
  // The result tells whether bytes were dropped, not whether a stop byte was reached. In "abcdef)"
  // with room 4, "abcd" is kept, "ef" is consumed and lost, the result is true and the next byte
  // is ')'.
  Byte stop[256] = {};
  stop[Byte(')')] = 1;
  struct Case {
    std::vector<std::string> chunks;
    std::size_t room;
    std::string kept;
    bool left_out;
    int next;
    const char* name;
  };
  // In the case with "abc" and "def)" the call ends with the first window and returns false
  // although no stop byte was seen. A caller that wants the whole run has to call again.
  const Case cases[] = {
      {{"abc)d"}, 100, "abc", false, ')', "all fits"},
      {{"abc)d"}, 3, "abc", false, ')', "exactly"},
      {{"abcdef)"}, 4, "abcd", true, ')', "cut"},
      {{"abc", "def)"}, 100, "abc", false, 'd', "one window only"},
      {{")x"}, 0, "", false, ')', "nothing to take"},
      {{"ab)"}, 0, "", true, ')', "no room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkSource src(c.chunks);
    FilterReader r(src);
    std::vector<Byte> out;
    EXPECT_EQ(r.AppendRun(stop, out, c.room), c.left_out);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.kept);
    EXPECT_EQ(r.Get(), c.next);
  }
  ChunkSource empty({});
  FilterReader r(empty);
  std::vector<Byte> out;
  // At the end of the source nothing is left out, so the answer is false, the same as for a run
  // that fits.
  EXPECT_FALSE(r.AppendRun(stop, out, 10));
}

TEST(FilterReaderTest, ReadAllReplacesTheVector) {
  std::string big;
  // The letters repeat every 26 bytes and the windows are 300, 128 and 572 bytes long, so a lost
  // or doubled piece shifts the pattern and shows up in the comparison.
  for (int i = 0; i < 1000; ++i) big += static_cast<char>('a' + i % 26);
  ChunkSource src({big.substr(0, 300), big.substr(300, 128), big.substr(428)});
  FilterReader r(src);
  // Five old bytes stand in the vector; none may survive in front of the 1000 that are read.
  std::vector<Byte> v(5, 'z');
  EXPECT_EQ(r.ReadAll(v, 10), 1000u);
  EXPECT_EQ(std::string(v.begin(), v.end()), big);

  // Exactly one chunk of data: the check for more finds the end.
  ChunkSource exact({std::string(128, 'e')});
  FilterReader r2(exact);
  EXPECT_EQ(r2.ReadAll(v, 0), 128u);
  // The vector has to end at the bytes read, with no spare room left from the reading.
  EXPECT_EQ(v.size(), 128u);

  ChunkSource empty({});
  FilterReader r3(empty);
  // The vector still holds the 128 bytes of the read before, so an empty result proves that it was
  // cleared.
  EXPECT_EQ(r3.ReadAll(v), 0u);
  EXPECT_TRUE(v.empty());
}

TEST(FilterWriterTest, TextsAndNumbers) {
  struct Case {
    std::function<void(FilterWriter&)> write;
    std::string expected;
  };
  const Byte hex_bytes[] = {0x00, 0xAB, 0x5F};
  // The signed minimums are here because their magnitude has no positive counterpart in the same
  // type, so negating them before writing digits would overflow. For Base64, "M" is 01001101: the
  // first six bits 010011 give 'T', the other two padded with zeros give 010000 or 'Q', and "=="
  // fills the group. The last Base64 input ends in a zero byte that must still be encoded.
  const Case cases[] = {
      {[](FilterWriter& w) { w.WriteString("hello, world"); }, "hello, world"},
      {[](FilterWriter& w) { w.WriteString(nullptr); }, ""},
      {[](FilterWriter& w) { w.WriteStringAndChar("obj", '\n'); }, "obj\n"},
      {[](FilterWriter& w) { w.WriteBytes(StringRef("a\0b", 3)); }, std::string("a\0b", 3)},
      {[&](FilterWriter& w) { w.WriteHex(hex_bytes, 2); }, "00AB"},
      {[&](FilterWriter& w) { w.WriteHex(StringRef::FromBytes(hex_bytes, 3)); }, "00AB5F"},
      {[](FilterWriter& w) { w.WriteBase64("", 0); }, ""},
      {[](FilterWriter& w) { w.WriteBase64("M", 1); }, "TQ=="},
      {[](FilterWriter& w) { w.WriteBase64("Ma", 2); }, "TWE="},
      {[](FilterWriter& w) { w.WriteBase64("Man", 3); }, "TWFu"},
      {[](FilterWriter& w) { w.WriteBase64(StringRef("\xff\xfe\xfd\x00", 4)); }, "//79AA=="},
      {[](FilterWriter& w) { w.WriteShort(-1); }, "-1"},
      {[](FilterWriter& w) { w.WriteShort(-32768); }, "-32768"},
      {[](FilterWriter& w) { w.WriteUShort(65535); }, "65535"},
      {[](FilterWriter& w) { w.WriteInt(0); }, "0"},
      {[](FilterWriter& w) { w.WriteInt(std::numeric_limits<Int32>::min()); }, "-2147483648"},
      {[](FilterWriter& w) { w.WriteUInt(4294967295u); }, "4294967295"},
      {[](FilterWriter& w) { w.WriteLong(std::numeric_limits<Int64>::min()); },
       "-9223372036854775808"},
      {[](FilterWriter& w) { w.WriteULong(std::numeric_limits<UInt64>::max()); },
       "18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Written(c.write), c.expected);
  }
}

// A text and a byte after it, with the window's end falling before, inside
// and right after them: the bytes arrive whole and in order, and a full
// sink still refuses them.
TEST(FilterWriterTest, TextAndByteAtEveryWindowPosition) {
  // The lengths 0, 1, 3 and 11 are chosen against the 7-byte window of Written: the last text is
  // longer than a window and so always crosses an end.
  const std::string texts[] = {"", "q", " re", "/Pattern cs"};
  for (const std::string& text : texts) {
    // Leads of 0 to 8 bytes run through every offset in a 7-byte window and wrap round to the
    // first two again.
    for (std::size_t lead = 0; lead < 9; ++lead) {
      SCOPED_TRACE(text + " after " + std::to_string(lead));
      const std::string prefix(lead, 'x');
      EXPECT_EQ(Written([&](FilterWriter& w) {
                  w.WriteBuffer(prefix.data(), prefix.size());
                  w.WriteTextAndByte(text.data(), text.size(), '\r');
                  // The second call starts where the first one ended, which gives further offsets
                  // and shows that the byte of the first call was not overwritten.
                  w.WriteTextAndByte(text.data(), text.size(), '\n');
                }),
                prefix + text + '\r' + text + '\n');
    }
  }
  // The text fills the sink's four bytes exactly, so only the byte after it is refused. That is
  // why the exception names WriteUChar and not the combined call.
  ExpectCorruptOutput([] {
    CollectSink sink(4, 0);
    FilterWriter w(sink);
    w.WriteTextAndByte("abcd", 4, '\r');
  }, "WriteUChar");
}

TEST(FilterWriterTest, RealNumbers) {
  struct Case {
    double value;
    const char* expected;
  };
  // Texts carry six significant digits, then zeros up to the point: 1234567.5 is cut to 123457 and
  // written as "1234570.0". Values in the integer range, such as -2251799813685248, keep all their
  // digits. 1.0e-40 and 1.0e42 lie outside the range of written exponents and become "0.0", while
  // NaN and infinity become "0".
  const Case cases[] = {
      {0.0, "0"},
      {3.0, "3"},
      {-12.0, "-12"},
      {-0.5, "-0.5"},
      {1.0e-40, "0.0"},
      {1.0e42, "0.0"},
      {100000.5, "100001.0"},
      {3.14159265, "3.14159"},
      {2.5, "2.5"},
      {12.000001, "12.0"},
      {0.015, "0.015"},
      {1234567.5, "1234570.0"},
      {4503599627370496.0, "4503600000000000.0"},  // integral but past 2^51
      {-2251799813685248.0, "-2251799813685248"},
      {0.1, "0.1"},
      {9.999999, "10.0"},  // rounding carries into a new digit
      {1e-5, "0.00001"},
      {std::nan(""), "0"},
      {INFINITY, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Written([&](FilterWriter& w) { w.WriteDouble(c.value); }), c.expected);
  }
  char tiny[3];
  // Both 1234 and 0.25 need four characters, one more than the buffer has, and the formatter
  // answers with null instead of a cut text.
  EXPECT_EQ(FormatRealNumber(tiny, sizeof(tiny), 1234.0), nullptr);
  EXPECT_EQ(FormatRealNumber(tiny, sizeof(tiny), 0.25), nullptr);
  char* p = FormatRealNumber(tiny, sizeof(tiny), 123.0);
  ASSERT_NE(p, nullptr);
  // The text is set against the end of the buffer and has no terminating zero, so its length comes
  // from the buffer's end and not from strlen. "123" therefore fits in exactly 3 bytes.
  EXPECT_EQ(std::string(p, tiny + 3), "123");
}

// The real-number text as the formatter defines it, computed the direct
// way: the decimal exponent from the library logarithm, the mantissa
// scaled into [1, 10), 0.000005 added and six digits cut off. The
// formatter finds the exponent without the logarithm where it can; its
// text must not change for any value.
std::string ReferenceRealText(double v) {
  // "null" stands for the null pointer that the formatter returns; it is never written to a
  // stream.
  if (!std::isfinite(v)) return "null";
  // Whole numbers in this range are printed exactly. The lower bound is included and the upper one
  // is not. Zero leaves here as well, which keeps it away from the logarithm below.
  if (std::floor(v) == v && v >= -2251799813685248.0 && v < 2251799813685247.0) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return b[0] == '-' && b[1] == '0' ? "0" : b;
  }
  double m = std::fabs(v);
  int e = static_cast<int>(std::floor(std::log10(m)));
  const int a = std::abs(e);
  if (a > 399) {
    m = e < 0 ? m * 1e304 : m / 1e304;
  } else {
    // The power of ten is applied as hundreds, tens and ones. For e = -323 the factors are 1e300,
    // 1e20 and 1e3, since 1e323 itself is beyond a double. The order of the factors decides the
    // rounding and with it, in rare cases, the last digit.
    const double p100[4] = {1e0, 1e100, 1e200, 1e300};
    const double p10[10] = {1e0, 1e10, 1e20, 1e30, 1e40, 1e50, 1e60, 1e70, 1e80, 1e90};
    const double p1[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    for (double f : {p100[a / 100], p10[(a / 10) % 10], p1[a % 10]}) m = e < 0 ? m * f : m / f;
  }
  // The logarithm can round up to the next whole number just below a power of ten, which leaves
  // the mantissa under 1. One step back corrects both mantissa and exponent.
  if (m < 1.0) m *= 10, --e;
  // Adds half a unit of the sixth digit, so that cutting rounds. For 9.999999 the sum is
  // 10.000004; the next line turns it into 1.0000004 with e raised to 1, and the text is "10.0".
  m += 0.000005;
  if (m >= 10.0) m /= 10, ++e;
  // n is the number of digits before the point. When it is zero or negative, -n zeros follow the
  // point: 1e-5 has e = -5 and n = -4, which gives "0." then "0000" then "1".
  const int n = e + 1;
  if (n < -37 || n > 41) return "0.0";
  std::string digits;
  for (int i = 0; i < 6; ++i) {
    // The clamp keeps each step to a single digit even if rounding has pushed m to an edge.
    const int k = std::clamp(static_cast<int>(m), 0, 9);
    digits += static_cast<char>('0' + k);
    m = (m - k) * 10;
  }
  // Trailing zeros are dropped only for places after the point. 12.000001 gives the digits 120000
  // and kept "12", which has nothing beyond n = 2, so a single "0" is written there.
  const std::string kept = digits.substr(0, digits.find_last_not_of('0') + 1);
  std::string out = v < 0 ? "-" : "";
  // With more than five digits before the point all six digits are used, and e - 5 zeros fill the
  // rest.
  if (n > 5) return out + digits + std::string(e - 5, '0') + ".0";
  if (n >= 1) return out + digits.substr(0, n) + "." + (kept.size() > size_t(n) ? kept.substr(n) : "0");
  return out + "0." + std::string(-n, '0') + kept;
}

TEST(FilterWriterTest, RealNumberTextEqualsTheDirectComputation) {
  std::vector<double> values;
  std::mt19937_64 random(11);
  // Any bit pattern: every magnitude, subnormals, NaNs and infinities.
  for (int i = 0; i < 200000; ++i) {
    const UInt64 bits = random();
    double v;
    // Copying the bits reaches values that no arithmetic on ordinary numbers would produce, such
    // as subnormals and NaNs with any payload.
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  // Around every power of ten, where the logarithm's rounding decides the
  // exponent, and around the negative powers no double holds exactly.
  for (int k = -330; k <= 310; ++k) {
    // At the ends of this range pow underflows to 0 or overflows to infinity, so both of these are
    // tested too.
    const double p = std::pow(10.0, k);
    double up = p, down = p;
    // Walks 40 neighbouring doubles away from the power on each side, since the exponent may
    // change between two of them.
    for (int step = 0; step < 40; ++step) {
      values.insert(values.end(), {up, down, -up});
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, 0.0);
    }
    values.push_back(p * (1 + 1e-12));
    values.push_back(p * (1 - 1e-12));
  }
  // Short decimals as content holds them, and halves of the sixth digit.
  std::uniform_int_distribution<long> digits(0, 99999999);
  std::uniform_int_distribution<int> places(0, 12);
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, places(random));
    const double d = static_cast<double>(digits(random)) / scale;
    // Puts a 5 behind the last digit. 123456 with two places gives 1234.565, whose mantissa
    // 1.234565 lands on the edge between two sixth digits once 0.000005 is added. The neighbouring
    // doubles are added as well, because they may fall on the other side.
    const double half = static_cast<double>(digits(random) * 10 + 5) / (scale * 10);
    values.insert(values.end(), {d, -d / 7.3, d * 1e-9, half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)});
  }
  int wrong = 0;
  for (double v : values) {
    char buf[64];
    const char* text = FormatRealNumber(buf, sizeof buf, v);
    // The text ends at the end of buf, so its length is the distance from the returned pointer to
    // there.
    const std::string got = text ? std::string(text, static_cast<size_t>(buf + sizeof buf - text)) : "null";
    const std::string want = ReferenceRealText(v);
    // Every mismatch is counted but only the first ten are printed, which keeps a broken formatter
    // from flooding the log. The check on short buffers shares the counter.
    if (got != want && ++wrong <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << got << " against " << want;
    // In a buffer too short for the text nothing is written.
    if (want == "null" || (&v - values.data()) % 97 != 0) continue;
    // Sizes below the text's length must give null, the exact length must fit and one byte more
    // must not change the text.
    for (size_t size = 1; size <= want.size() + 1; ++size) {
      std::vector<char> small(size, 'x');
      const char* p = FormatRealNumber(small.data(), size, v);
      const std::string in_small = p ? std::string(p, static_cast<size_t>(small.data() + size - p)) : "null";
      const std::string expected = size < want.size() ? "null" : want;
      if (in_small != expected && ++wrong <= 10)
        ADD_FAILURE() << std::hexfloat << v << " in " << size << " bytes: " << in_small << " against " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Written reals keep the formatter's text when values come back, when
// values share the writer's remembered slots, and when the window is too
// short for the text (windows of 7 bytes and of 4096).
TEST(FilterWriterTest, RepeatedRealsKeepTheirText) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1000, 1000);
  // The ten special values stand first; the neighbours added further down start at index 10 to
  // take ordinary coordinates. Adding or removing a value here moves that index.
  std::vector<double> values = {0.5, -0.0, 0.0, 1e-7, -1e-7, 0.000005, 123456.789, 1e300, std::nan(""), INFINITY};
  for (int i = 0; i < 3000; ++i) values.push_back(coordinate(random));
  // Values one bit apart, whose texts mostly agree but need not.
  for (int i = 0; i < 200; ++i) values.push_back(std::nextafter(values[static_cast<size_t>(10 + i)], 1e300));
  std::uniform_int_distribution<size_t> earlier(0, values.size() - 1);
  std::vector<double> sequence;
  for (size_t i = 0; i < values.size(); ++i) {
    sequence.push_back(values[i]);
    // The remainder limits the index to 0..i, so the second value of each pair has already been
    // written and tests the repeat.
    sequence.push_back(values[earlier(random) % (i + 1)]);
  }
  std::string expected;
  for (double v : sequence) {
    char buf[64];
    const char* text = FormatRealNumber(buf, sizeof buf, v);
    // WriteDouble writes "0" where the formatter gives null, that is for NaN and infinity.
    expected += text ? std::string(text, static_cast<size_t>(buf + sizeof buf - text)) : "0";
    expected += ' ';
  }
  // 123456.789 is written as "123457.0", which is 8 characters and can never fit in a 7-byte
  // window in one piece.
  for (UInt64 window : {UInt64{7}, UInt64{4096}}) {
    SCOPED_TRACE(window);
    CollectSink sink(window);
    FilterWriter w(sink);
    for (double v : sequence) {
      w.WriteDouble(v);
      w.WriteUChar(' ');
    }
    w.Flush();
    EXPECT_EQ(sink.m_data, expected);
  }
}

// Filling the sink to the last byte is allowed; only the byte beyond it throws. Each case reaches
// that byte through another method, and the exception names the one that was called.
TEST(FilterWriterTest, FullSinkThrows) {
  ExpectCorruptOutput([] {
    CollectSink sink(4, 0);
    FilterWriter w(sink);
    w.WriteBuffer("abcd", 4);
    w.WriteUChar('x');
  }, "WriteUChar");
  ExpectCorruptOutput([] {
    CollectSink sink(4, 0);
    FilterWriter w(sink);
    w.WriteBuffer("abcdef", 6);
  }, "WriteBuffer");
  ExpectCorruptOutput([] {
    ChunkSource src({"abcdef"});
    FilterReader r(src);
    CollectSink sink(4, 0);
    FilterWriter w(sink);
    w.WriteFilter(r);
  }, "WriteFilter");
  CollectSink sink(4, 0);
  FilterWriter w(sink);
  // A write of no bytes asks for no room, so it returns 0 and does not throw.
  EXPECT_EQ(w.WriteBuffer("", 0), 0u);
}

TEST(FilterWriterTest, UncommittedBytesAreNotCounted) {
  CollectSink sink(64);
  {
    FilterWriter w(sink);
    w.WriteString("abc");
  }
  // The first writer was destroyed without a commit or a flush, so the sink never learned of its
  // three bytes. The next writer accordingly counts 4 and not 7.
  EXPECT_EQ(sink.Count(), 0u);
  FilterWriter w(sink);
  w.WriteString("abcd");
  EXPECT_EQ(w.Count(), 4u);  // Count commits
  w.WriteString("ef");
  w.Commit();
  // The commit adds the two new bytes to the four that Count had already committed.
  EXPECT_EQ(sink.Count(), 6u);
}

TEST(FilterWriterTest, WriteFilterAndCopyFilter) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  {
    ChunkSource src({text.substr(0, 100), text.substr(100)});
    FilterReader r(src);
    // The inner check is on the returned count, the outer one on the bytes, with the source split
    // at 100 and the sink working in windows of 7.
    EXPECT_EQ(Written([&](FilterWriter& w) { EXPECT_EQ(w.WriteFilter(r), text.size()); }), text);
  }
  {
    ChunkSource src({text});
    FilterReader r(src);
    EXPECT_EQ(Written([&](FilterWriter& w) { EXPECT_EQ(w.WriteFilter(r, 10), 10u); }),
              text.substr(0, 10));
    // The reader goes on where the copy stopped.
    EXPECT_EQ(r.Get(), text[10]);
  }
  {
    ChunkSource src({text.substr(0, 7), text.substr(7)});
    CollectSink sink(16);
    EXPECT_EQ(CopyFilter(src, sink), text.size());
    EXPECT_EQ(sink.m_data, text);
    // CopyFilter flushes the sink itself, once. The caller needs no flush of its own to see the
    // last, partly filled window.
    EXPECT_EQ(sink.m_flushes, 1);
  }
  {
    ChunkSource src({text});
    CollectSink sink(16);
    EXPECT_EQ(CopyFilter(src, sink, 25), 25u);
    EXPECT_EQ(sink.m_data, text.substr(0, 25));
  }
}

TEST(FilterWriterTest, FlushAllReachesTheEndOfTheChain) {
  auto inner = std::make_unique<ChunkSource>(std::vector<std::string>{});
  // The plain pointer is taken before ownership moves into head; it stays valid as long as head
  // keeps the filter attached.
  ChunkSource* inner_ptr = inner.get();
  ChunkSource head({}, std::move(inner));
  FilterWriter w(head);
  w.FlushAll();
  EXPECT_EQ(head.m_flushes, 1);
  EXPECT_EQ(inner_ptr->m_flushes, 1);
  // Flush stops at the filter the writer stands on, so only the head's counter moves on to 2.
  w.Flush();
  EXPECT_EQ(head.m_flushes, 2);
  EXPECT_EQ(inner_ptr->m_flushes, 1);
}

TEST(LexNumberTest, Cases) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Text without a point has to fit in a signed 32-bit integer, yet 2147483648 still stores its
  // value while returning false. Repeated signs do not cancel each other, so "--3" is -3. A sign
  // behind the point takes up a decimal place like a zero: "1.-5" is 1 + 0/10 + 5/100 = 1.05.
  const Case cases[] = {
      {"12", true, 12},
      {"-2147483648", true, -2147483648.0},
      {"2147483647", true, 2147483647.0},
      {"2147483648", false, 2147483648.0},
      {"-2147483649", false, -2147483649.0},
      {"1.5x", false, 0},
      {"12 ", false, 0},
      {"--3", true, -3},
      {"-+-3", true, -3},
      {"+7", true, 7},
      {"1.-5", true, 1.05},
      {"3.25", true, 3.25},
      {"-.5", true, -0.5},
      {"4.", true, 4},
      {"99999999999.5", true, 99999999999.5},  // reals have no range check
      {"", true, 0},
      {".", true, 0},
      {"12345678901234567890123456789012345678", false, 1.2345678901234568e37},
      {"123456789012345678901234567890123456789", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The start value is none of the expected results, so each case shows that LexNumber stored
    // something, even where it returns false.
    double out = -99;
    EXPECT_EQ(LexNumber(c.text, out), c.ok);
    EXPECT_DOUBLE_EQ(out, c.value);
  }
  double out = 1;
  EXPECT_TRUE(LexNumber("-", out));
  EXPECT_EQ(out, 0.0);
  // Negative zero compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(out));
}

// Reals read as the nearest double, as a C library's conversion gives them:
// a re-saved file then writes back the digits it read.
TEST(LexNumberTest, RealsAreCorrectlyRounded) {
  const char* texts[] = {
      "0.001", "0.1", "1.1", "123.456", "-0.3", "0.7071067811865476",
      "612.0000000001", "3.14159265358979323846264338327950288",
      "0.000000000000000000000000123", "0.500000000000000000000000000",
      "9007199254740993.5", "12345678901234567890.125", "1e", "0.30000000000000004",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    double out = -99;
    const bool ok = LexNumber(t, out);
    // strtod would accept "1e" as 1 and stop at the letter, whereas LexNumber refuses the whole
    // text, so this one cannot be compared.
    if (std::string(t) == "1e") {
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_TRUE(ok);
    // The comparison is exact on purpose. EXPECT_DOUBLE_EQ allows a few units in the last place
    // and would let a wrongly rounded value pass.
    EXPECT_EQ(out, std::strtod(t, nullptr));
  }
  std::mt19937_64 rng(7);
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 11 leaves 53 bits, which a double holds exactly; the scaling then moves the
    // binary point by 0 to 59 places.
    const double v = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60));
    // At least one decimal is printed, so the text has a point and is not subject to the 32-bit
    // limit on whole numbers. The longest text has 16 digits, a point and 17 decimals, well within
    // the buffer.
    std::snprintf(text, sizeof text, "%.*f", 1 + static_cast<int>(rng() % 17), v);
    double out = 0;
    ASSERT_TRUE(LexNumber(text, out)) << text;
    ASSERT_EQ(out, std::strtod(text, nullptr)) << text;
  }
}

TEST(LexNumberTest, SignEdgeCases) {
  // Starting from 1 shows that the zero is stored by the call.
  double out = 1;
  EXPECT_TRUE(LexNumber("-", out));
  EXPECT_EQ(out, 0.0);
  EXPECT_TRUE(std::signbit(out));
}

}  // namespace
}  // namespace Filters
}  // namespace zel

#include "Filters/ExtBufInputFilter.h"

namespace zel {
namespace Filters {
namespace {

TEST(FilterReaderReadAll, ChunksOf2048) {
  // The sizes lie just below, at and just above one chunk of 2048. At 2048 the end can only be
  // found by asking once more, and 5000 takes two full chunks and a rest of 904.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2047}, std::size_t{2048}, std::size_t{2049},
                           std::size_t{5000}}) {
    std::vector<Byte> data(size);
    // Multiplying by 7 and cutting to a byte repeats only every 256 bytes, so a chunk stored at a
    // slightly wrong offset does not match.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<Byte>(i * 7);
    ExtBufInputFilter f(data.data(), data.size());
    FilterReader r(f);
    std::vector<Byte> out(10, 0xEE);  // stale content is replaced
    EXPECT_EQ(r.ReadAll(out, 2048), size);
    EXPECT_EQ(out, data) << size;
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
