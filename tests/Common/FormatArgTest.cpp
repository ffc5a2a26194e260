#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/FormatArg.h"
#include "Common/FormatNumber.h"
#include "Common/StringStream.h"

namespace zel {
namespace {

TEST(FormatArg, ListInBuildOrder) {
  FormatArg a("a=");
  FormatArg b(-5, &a);
  FormatArg c(StringRef(";b="), &b);
  FormatArg d(0.5, &c);
  EXPECT_EQ("a=-5;b=0.5", FormatToStdString(d));

  // The same list grown with the previous item first.
  FormatArg e("a=");
  FormatArg f = FormatArg::After(e, -5);
  FormatArg g = FormatArg::After(f, ";b=");
  FormatArg h = FormatArg::After(g, 0.5);
  EXPECT_EQ("a=-5;b=0.5", FormatToStdString(h));
}

TEST(FormatArg, KindsWrittenByKind) {
  const Byte bytes[] = {0xFE, 0xFF};
  const std::string xyz = "xyz";
  struct Case {
    const char* name;
    FormatArg arg;
    const char* text;
  } cases[] = {
      {"double", FormatArg(1.25), "1.25"},
      {"int", FormatArg(Int32{-2147483647 - 1}), "-2147483648"},
      {"uint", FormatArg(UInt32{4294967295u}), "4294967295"},
      {"hex", FormatArg::Hex(-1), "ffffffff"},
      {"color opaque", FormatArg::Color(static_cast<Int32>(0xFF563412u)), "123456"},
      {"color alpha", FormatArg::Color(static_cast<Int32>(0x80563412u)), "12345680"},
      {"int64", FormatArg(std::numeric_limits<Int64>::min()), "-9223372036854775808"},
      {"uint64", FormatArg(std::numeric_limits<UInt64>::max()), "18446744073709551615"},
      {"hex64", FormatArg::Hex64(0xABCDEF0123ull), "abcdef0123"},
      {"hex bytes", FormatArg::HexBytes(bytes, 2), "feff"},
      {"empty text", FormatArg(static_cast<const char*>(nullptr)), ""},
      {"std string", FormatArg(xyz), "xyz"},
      {"set format", FormatArg::SetFormat("%d", FormatArg::kUInt), ""},
      {"no kind", FormatArg(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, FormatToStdString(c.arg));
  }
  // Texts with zero bytes are copied as they are.
  const char zeros[] = {'a', '\0', 'b'};
  EXPECT_EQ(std::string(zeros, 3), FormatToStdString(FormatArg(StringRef(zeros, 3))));
}

TEST(FormatArg, SetFormatAppliesToLaterItems) {
  FormatArg before(255u);
  FormatArg set = FormatArg::SetFormatAfter(before, "%08x", FormatArg::kUInt);
  FormatArg after(255u, &set);
  FormatArg other(255, &after);  // kInt keeps its own format
  EXPECT_EQ("255000000ff255", FormatToStdString(other));

  FormatArg reset = FormatArg::SetFormatAfter(after, nullptr, FormatArg::kUInt);
  FormatArg restored(255u, &reset);
  EXPECT_EQ("255000000ff255", FormatToStdString(restored));

  // Formats are local to one call.
  EXPECT_EQ("255", FormatToStdString(FormatArg(255u)));

  FormatArg upper = FormatArg::SetFormat("%04X", FormatArg::kUInt);
  FormatArg cp(0xE9u, &upper);
  EXPECT_EQ("00E9", FormatToStdString(cp));
  FormatArg dbl = FormatArg::SetFormat("%.3f", FormatArg::kDouble);
  FormatArg pi(3.14159265, &dbl);
  EXPECT_EQ("3.142", FormatToStdString(pi));
}

TEST(FormatArg, SetFormatOutsideTheTableIsRefused) {
  for (UInt32 kind : {14u, 15u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    FlexStringStream<32> stream("old");
    FormatArg set = FormatArg::SetFormat("%x", kind);
    FormatArg value(7u, &set);
    EXPECT_THROW(FormatToStream(value, stream), Common::Exception);
    EXPECT_EQ("old", stream.GetContents().ToStdString());  // stream untouched
  }
  FormatArg edge = FormatArg::SetFormat("%x", 13);
  EXPECT_EQ("7", FormatToStdString(FormatArg(7u, &edge)));
}

TEST(FormatArg, Arrays) {
  FormatArg xyz[] = {FormatArg("x"), FormatArg("y"), FormatArg("z")};
  FormatArg open("(");
  FormatArg array = FormatArg::Array(xyz, 3, &open);
  FormatArg close(StringRef(")"), &array);
  EXPECT_EQ("(xyz)", FormatToStdString(close));

  FormatArg empty = FormatArg::Array(nullptr, 0, &open);
  FormatArg close2(StringRef(")"), &empty);
  EXPECT_EQ("()", FormatToStdString(close2));

  // Items inside an array: links are not followed, nested arrays write
  // nothing, and a format set inside applies to what follows the array.
  FormatArg ignored("ignored");
  FormatArg inner[] = {FormatArg("a", &ignored), FormatArg::Array(xyz, 3),
                       FormatArg::SetFormat("%03u", FormatArg::kUInt)};
  FormatArg arr = FormatArg::Array(inner, 3);
  FormatArg num(7u, &arr);
  EXPECT_EQ("a007", FormatToStdString(num));
}

TEST(FormatArg, ManyItems) {
  // 32 items fit the inline table, 33 and more need the heap table.
  for (UInt32 n : {1u, 32u, 33u, 64u, 65u, 1000u}) {
    SCOPED_TRACE(n);
    std::vector<FormatArg> list;
    list.reserve(n);
    std::string expected;
    for (UInt32 i = 0; i < n; ++i) {
      list.emplace_back(i, i == 0 ? nullptr : &list[i - 1]);
      expected += std::to_string(i);
    }
    EXPECT_EQ(expected, FormatToStdString(list.back()));
  }
  // Arrays that add up to more items than the table can hold fail cleanly.
  FormatArg one("x");
  FormatArg huge = FormatArg::Array(&one, 0xFFFFFFFFu);
  FormatArg huge2 = FormatArg::Array(&one, 0xFFFFFFFFu, &huge);
  FlexStringStream<16> stream("keep");
  try {
    FormatToStream(huge2, stream);
    FAIL() << "no exception";
  } catch (const Common::BadAllocException& e) {
    EXPECT_STREQ("new_size is over the maximum capacity of AlignedBuffer.", e.GetCondition());
  }
  EXPECT_EQ("keep", stream.GetContents().ToStdString());
}

TEST(FormatArg, OverlongPiecesAreCut) {
  // A replaced format that writes more than its kind reserves is cut, and
  // the call still succeeds.
  FormatArg set = FormatArg::SetFormat("%020u", FormatArg::kUInt);
  FormatArg v(5u, &set);
  EXPECT_EQ("0000000000", FormatToStdString(v));
  // The overlong piece takes the room reserved for later items.
  FormatArg t(StringRef("tail"), &v);
  EXPECT_EQ("00000000000000", FormatToStdString(t));
}

TEST(FormatArg, StreamOperations) {
  FlexStringStream<16> stream("old:");
  FormatArg a("new");
  EXPECT_EQ("old:new", FormatToStream(a, stream).ToStdString());
  EXPECT_EQ("new", ClearAndFormat(a, stream).ToStdString());
  EXPECT_STREQ("new", FormatToCString(a, stream));
  // No reserved byte is left behind.
  EXPECT_EQ(3u, stream.Length());
  FormatArg n(1.5, &a);
  EXPECT_STREQ("new1.5", FormatToCString(n, stream));

  FlexStringStream<0> heap_only;
  EXPECT_STREQ("", FormatToCString(FormatArg(), heap_only));

  StackBackedString<256> small = FormatToSmallText(n);
  EXPECT_EQ("new1.5", small.View().ToStdString());
  EXPECT_FALSE(small.UsesHeap());
  const std::string long_text(300, 'm');
  const FormatArg long_arg(long_text);
  StackBackedString<256> big = FormatToSmallText(long_arg);
  EXPECT_EQ(300u, big.Length());
  EXPECT_TRUE(big.UsesHeap());
  EXPECT_GE(big.CapacityBytes(), 512u);
  EXPECT_EQ(long_text, big.View().ToStdString());
}

TEST(DoubleToText, AutomaticPrecision) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {2.0 / 3.0, "0.666666666666667"},
      {1.0 / 3.0, "0.333333333333333"},
      {123.456, "123.456"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {12345678901234567890.0, "12345678901234600000"},
      {std::nextafter(1.0, 0.0), "1"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-2.5, "-2.5"},
      {-9.9999999999999999, "-10"},
      {1e-5, "0.00001"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, DoubleToText(c.value));
  }
  EXPECT_EQ("1", DoubleToText(1.005, 2));
  EXPECT_EQ("2", DoubleToText(2.5, 0));
  EXPECT_EQ("3.14", DoubleToText(3.14159, 2));
  // Smallest magnitudes still come out as decimal texts.
  EXPECT_EQ(0u, DoubleToText(DBL_TRUE_MIN).find("0.000"));
}

// A process locale with another decimal mark and grouping changes nothing:
// the text is always the C locale's.
TEST(DoubleToText, IgnoresTheGlobalLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::string fraction = DoubleToText(1234567.25);
  const std::string fixed = DoubleToText(1234.5, 2);
  std::locale::global(previous);
  EXPECT_EQ("1234567.25", fraction);
  EXPECT_EQ("1234.5", fixed);
}

TEST(RoundToSignificantDigits, Texts) {
  struct Case {
    const char* in;
    UInt32 digits;
    bool leading;
    const char* out;
  } cases[] = {
      {"-9.99", 2, false, "-10"},
      {"9.99", 2, false, "10"},
      {"123.456", 4, false, "123.5"},
      {"123.446", 4, false, "123.4"},
      {"0.00123", 2, false, "0.0012"},
      {"0.00123", 2, true, "0"},
      {"0.00163", 4, true, "0.002"},
      {"1.2300", 0, false, "1.23"},
      {"1200", 0, false, "1200"},
      {"1.000", 0, false, "1"},
      {"1,500", 2, false, "1,5"},
      {"", 5, false, ""},
      {"nan", 15, false, "nan"},
      {"99", 1, false, "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string t = c.in;
    RoundToSignificantDigits(t, c.digits, c.leading);
    EXPECT_EQ(c.out, t);
  }
}

TEST(ParsePrefix, IntAndDouble) {
  struct IntCase {
    const char* text;
    UInt32 consumed;
    Int32 value;
  } ints[] = {
      {"0x1F", 4, 31}, {"017", 3, 15}, {"abc", 0, 99}, {" -12z", 4, -12},
      // Past long's range: the low 32 bits of a 64-bit long; a 32-bit long
      // saturates first.
      {"4294967297", 10, sizeof(long) == 8 ? 1 : 0x7FFFFFFF}, {"", 0, 99},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.text);
    Int32 out = 99;
    EXPECT_EQ(c.consumed, ParseIntPrefix(c.text, out));
    EXPECT_EQ(c.value, out);
  }
  struct DoubleCase {
    const char* text;
    UInt32 consumed;
    double value;
  } doubles[] = {{"1.5e2x", 5, 150.0}, {" .25", 4, 0.25}, {"e5", 0, 99.0}, {"-0", 2, -0.0}};
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.text);
    double out = 99.0;
    EXPECT_EQ(c.consumed, ParseDoublePrefix(c.text, out));
    EXPECT_EQ(c.value, out);
  }
  Int32 i = 5;
  EXPECT_EQ(0u, ParseIntPrefix(nullptr, i));
}

}  // namespace
}  // namespace zel
