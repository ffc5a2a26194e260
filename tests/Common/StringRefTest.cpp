#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "Common/StringRef.h"

namespace zel {
namespace {

// strtol's range, which decides the values of texts past 32 bits.
constexpr bool kLong64 = sizeof(long) == 8;

std::vector<std::string> Texts(const std::vector<StringRef>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.ToStdString());
  return out;
}

TEST(StringRef, ConstructionNormalForm) {
  const char* bytes = "abc";
  StringRef zero_len(bytes, 0);
  EXPECT_EQ(nullptr, zero_len.Data());
  EXPECT_TRUE(zero_len.empty());
  StringRef null_ptr(nullptr, 5);
  EXPECT_EQ(0u, null_ptr.size());

  std::string empty;
  StringRef from_string(empty);
  EXPECT_EQ(empty.data(), from_string.Data());
  EXPECT_TRUE(from_string.empty());
  // A copy normalises.
  StringRef copy(from_string);
  EXPECT_EQ(nullptr, copy.Data());

  StringRef range(bytes + 1, bytes + 3);
  EXPECT_EQ("bc", range.ToStdString());
  EXPECT_EQ(bytes + 3, range.End());
  EXPECT_EQ('b', range.Front());
  EXPECT_EQ('c', range.Back());
  EXPECT_EQ(0, StringRef().Front());
  EXPECT_EQ(0, StringRef().Back());
  EXPECT_EQ("", StringRef().ToStdString());
  EXPECT_TRUE(StringRef(static_cast<const char*>(nullptr)).empty());

  // Bytes above 0x7F read as unsigned values.
  const char high[] = {'\xff', '\x80'};
  EXPECT_EQ(0xFF, StringRef(high, 2).Front());
  EXPECT_EQ(0x80, StringRef(high, 2).Back());

  // Zero bytes are part of the view.
  const char zeros[] = {'a', '\0', 'b'};
  EXPECT_EQ(3u, StringRef(zeros, 3).size());

  StringRef c("xyz");
  c.Clear();
  EXPECT_EQ(nullptr, c.Data());
  EXPECT_EQ(0u, c.size());
}

TEST(StringRef, EqualityAndOrder) {
  EXPECT_TRUE(StringRef("abc") == StringRef(std::string("abc")));
  EXPECT_TRUE(StringRef() == StringRef(std::string()));
  EXPECT_TRUE(StringRef("ab") != StringRef("abc"));
  EXPECT_TRUE(StringRef("abd") != StringRef("abc"));

  // Compare orders by length first.
  EXPECT_EQ(-1, StringRef("b").Compare("aa"));
  EXPECT_EQ(1, StringRef("aa").Compare("b"));
  EXPECT_EQ(0, StringRef().Compare(StringRef()));
  EXPECT_LT(StringRef("abc").Compare("abd"), 0);
  EXPECT_GT(StringRef("abd").Compare("abc"), 0);
  const char* same = "qq";
  EXPECT_EQ(0, StringRef(same, 2).Compare(StringRef(same, 2)));

  // operator< and operator> order by text.
  struct Case {
    const char* a;
    const char* b;
    bool less;
    bool greater;
  } cases[] = {
      {"aa", "b", true, false},  {"b", "aa", false, true}, {"ab", "abc", true, false},
      {"abc", "ab", false, true}, {"abc", "abc", false, false}, {"", "a", true, false},
      {"", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.less, StringRef(c.a) < StringRef(c.b));
    EXPECT_EQ(c.greater, StringRef(c.a) > StringRef(c.b));
  }
  // A zero byte inside the common part ends the text comparison there, so
  // the length decides.
  const char a[] = {'x', '\0', 'z'};
  const char b[] = {'x', '\0', 'a', 'a'};
  EXPECT_TRUE(StringRef(a, 3) < StringRef(b, 4));
  EXPECT_TRUE(StringRef(b, 4) > StringRef(a, 3));

  EXPECT_EQ(2u, StringRef("abx").CommonPrefixLength("aby"));
  EXPECT_EQ(2u, StringRef("ab").CommonPrefixLength("abc"));
  EXPECT_EQ(0u, StringRef().CommonPrefixLength("a"));
}

TEST(StringRef, EqualsIgnoring) {
  struct Case {
    const char* a;
    const char* b;
    const char* set;
    bool equal;
  } cases[] = {
      {"a b c", "abc", " ", true},    {"abc", "a  b c", " ", true}, {"  abc ", "abc", " ", true},
      {"a-b", "a_b", "-_", true},     {"abc", "abd", " ", false},   {"abc", "ab", " ", false},
      {"", "   ", " ", true},         {"abc", "abc", "", true},     {"a b", "ab", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    EXPECT_EQ(c.equal, StringRef(c.a).EqualsIgnoring(c.b, c.set));
  }
}

TEST(StringRef, Hash) {
  EXPECT_EQ(0u, StringRef().Hash());
  EXPECT_EQ(0u, StringRef(std::string()).Hash());
  // Views over different buffers with the same bytes hash alike.
  std::string a = "Helvetica", b = "Helvetica";
  EXPECT_EQ(StringRef(a).Hash(), StringRef(b).Hash());
  EXPECT_NE(StringRef("Helvetica").Hash(), StringRef("helvetica").Hash());
  // The seed matters: the hash of "a" is not xxHash32's unseeded value.
  EXPECT_NE(0x550D7456u, StringRef("a").Hash());
  std::unordered_set<StringRef, StringRefHash> set{StringRef("x"), StringRef("y")};
  EXPECT_EQ(1u, set.count(StringRef(std::string("x"))));
}

TEST(StringRef, CharSearch) {
  StringRef s("abcabc");
  EXPECT_EQ(1u, s.FindChar('b'));
  EXPECT_EQ(4u, s.FindChar('b', 2));
  EXPECT_EQ(StringRef::npos, s.FindChar('b', 6));
  EXPECT_EQ(StringRef::npos, s.FindChar('z'));
  EXPECT_EQ(StringRef::npos, StringRef().FindChar('a'));
  EXPECT_EQ(4, s.FindLastChar('b'));
  EXPECT_EQ(-1, s.FindLastChar('z'));
  EXPECT_EQ(-1, StringRef().FindLastChar('a'));
  EXPECT_TRUE(s.Contains('c'));
  EXPECT_FALSE(s.Contains('d'));
  EXPECT_EQ(2u, s.CountChar('a'));
  EXPECT_EQ(0u, StringRef().CountChar('a'));
  const char high[] = {'a', '\xe9', 'b'};
  EXPECT_EQ(1u, StringRef(high, 3).FindChar('\xe9'));
}

TEST(StringRef, SubViewSearch) {
  // Needle lengths 1 to 7 cover every search strategy, including matches at
  // the start, at the end, after partial matches and not at all.
  struct Case {
    const char* hay;
    const char* needle;
    UInt32 at;
  } cases[] = {
      {"abc", "", 0},
      {"abc", "c", 2},
      {"abc", "abcd", StringRef::npos},
      {"aab", "ab", 1},
      {"xxabxab", "xab", 1},
      {"abababac", "abac", 4},
      {"abcab", "cab", 2},
      {"hello world", "world", 6},
      {"aaaaab", "aaaab", 1},
      {"abcdeabcdf", "abcdf", 5},
      {"abcde", "abcdef", StringRef::npos},
      {"zzzzzabcdefg", "abcdefg", 5},
      {"abcdefabcdeg", "abcdeg", 6},
      // Equal byte sums at a non-matching window must not count as a match.
      {"bacdeabcde", "abcde", 5},
      {"abcdx", "abcde", StringRef::npos},
      {"", "a", StringRef::npos},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hay) + " / " + c.needle);
    EXPECT_EQ(c.at, StringRef(c.hay).Find(c.needle));
    EXPECT_EQ(c.at != StringRef::npos, StringRef(c.hay).Contains(c.needle));
    // The result agrees with std::string::find.
    const size_t ref = std::string(c.hay).find(c.needle);
    EXPECT_EQ(ref == std::string::npos ? StringRef::npos : static_cast<UInt32>(ref), c.at);
  }

  StringRef s("abcabc");
  EXPECT_EQ(3u, s.FindFrom("abc", 1));
  EXPECT_EQ(2u, s.FindFrom("", 2));
  EXPECT_EQ(6u, s.FindFrom("", 6));
  EXPECT_EQ(StringRef::npos, s.FindFrom("", 7));
  EXPECT_EQ(StringRef::npos, s.FindFrom("abc", 4));

  EXPECT_EQ(0u, s.FindInRange("abc", 0, 6));
  EXPECT_EQ(StringRef::npos, s.FindInRange("abc", 0, 2));
  EXPECT_EQ(StringRef::npos, s.FindInRange("c", 0, 2));
  EXPECT_EQ(1u, s.FindInRange("bc", 0, 3));
  EXPECT_EQ(StringRef::npos, s.FindInRange("a", 3, 2));
  EXPECT_EQ(0u, s.FindInRange("", 0, 0));
}

TEST(StringRef, SetSearch) {
  StringRef s("hello, world");
  EXPECT_EQ(5u, s.FindAny(", "));
  EXPECT_EQ(6u, s.FindAny(" ", 6));
  EXPECT_EQ(StringRef::npos, s.FindAny(",", 6));
  EXPECT_EQ(StringRef::npos, s.FindAny("", 0));
  EXPECT_EQ(StringRef::npos, s.FindAny("h", 12));
  // A set of more than eight members.
  EXPECT_EQ(4u, StringRef("\t\t  x").FindAny("0123456789abcdefghijklmnopqrstuvwxyz"));
  const char high[] = {'a', '\xff', 'b'};
  EXPECT_EQ(1u, StringRef(high, 3).FindAny(StringRef("\x80\x81\x82\x83\x84\x85\x86\x87\x88\xff")));
  EXPECT_TRUE(s.ContainsAny("xyzw"));
  EXPECT_FALSE(s.ContainsAny("xyz"));
  EXPECT_TRUE(s.StartsWithAny("gh"));
  EXPECT_FALSE(s.StartsWithAny(""));
  EXPECT_FALSE(StringRef().StartsWithAny("a"));
}

TEST(StringRef, PrefixAndSuffix) {
  StringRef s("prefix-body-suffix");
  EXPECT_TRUE(s.StartsWith("prefix"));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_FALSE(StringRef("ab").StartsWith("abc"));
  EXPECT_TRUE(s.EndsWith("suffix"));
  EXPECT_TRUE(s.EndsWith(""));
  EXPECT_TRUE(StringRef().EndsWith(""));
  EXPECT_FALSE(StringRef("bc").EndsWith("abc"));
  EXPECT_TRUE(s.StartsWithChar('p'));
  EXPECT_TRUE(s.EndsWithChar('x'));
  EXPECT_FALSE(StringRef().StartsWithChar('\0'));
  EXPECT_FALSE(StringRef().EndsWithChar('\0'));

  StringRef v = s;
  EXPECT_TRUE(v.ConsumePrefix("prefix-"));
  EXPECT_EQ("body-suffix", v.ToStdString());
  EXPECT_FALSE(v.ConsumePrefix("x"));
  EXPECT_TRUE(v.ConsumeSuffix("-suffix"));
  EXPECT_EQ("body", v.ToStdString());
  EXPECT_TRUE(v.ConsumeSuffix(""));
  EXPECT_EQ("body", v.ToStdString());
  EXPECT_FALSE(v.ConsumeSuffix("xbody"));
  EXPECT_TRUE(v.Consume('b'));
  EXPECT_FALSE(v.Consume('b'));
  EXPECT_EQ("ody", v.ToStdString());
}

TEST(StringRef, Slicing) {
  StringRef hello("hello");
  struct Case {
    int pos;
    UInt32 count;
    const char* expect;
  } cases[] = {
      {-2, StringRef::npos, "lo"}, {5, StringRef::npos, ""}, {1, 2, "el"},   {0, 0, ""},
      {-5, 1, "h"},                {4, 100, "o"},            {-1, 0, ""},    {6, 1, ""},
      {-9, 2, "he"},  // before the start: clamped to the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    StringRef sub = hello.SubStr(c.pos, c.count);
    EXPECT_EQ(c.expect, sub.ToStdString());
    if (sub.empty()) {
      EXPECT_EQ(nullptr, sub.Data());
    }
  }

  StringRef v("abcdef");
  v.RemovePrefix(2);
  EXPECT_EQ("cdef", v.ToStdString());
  v.RemoveSuffix(1);
  EXPECT_EQ("cde", v.ToStdString());
  v.RemoveSuffixClamped(10);
  EXPECT_TRUE(v.empty());
  // Counts beyond the size are clamped rather than leaving the bytes.
  StringRef w("ab");
  w.RemovePrefix(5);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(nullptr, w.Data());

  StringRef p("xy");
  EXPECT_EQ('x', p.PopByte());
  EXPECT_EQ('y', p.PopByte());
  EXPECT_EQ(0, p.PopByte());
  EXPECT_TRUE(p.empty());

  StringRef t("abcdef");
  EXPECT_EQ("abc", t.TakeFront(3).ToStdString());
  EXPECT_EQ("def", t.ToStdString());
  EXPECT_EQ(nullptr, t.TakeFront(0).Data());

  StringRef u("key=value");
  EXPECT_EQ("key", u.UpToChar('=').ToStdString());
  EXPECT_EQ("=value", u.ToStdString());
  StringRef u2("novalue");
  EXPECT_EQ("novalue", u2.UpToChar('=').ToStdString());
  EXPECT_TRUE(u2.empty());

  StringRef b("name;rest,more");
  EXPECT_EQ("name", b.BeforeAny(",;").ToStdString());
  EXPECT_EQ(";rest,more", b.ToStdString());
  StringRef b2("plain");
  EXPECT_EQ("plain", b2.BeforeAny(",;").ToStdString());
  EXPECT_TRUE(b2.empty());
}

TEST(StringRef, Trimming) {
  StringRef s("  \tx y \n ");
  EXPECT_EQ("\tx y \n", s.Trim(' ').ToStdString());
  EXPECT_EQ("x y", s.Trim(" \t\n").ToStdString());
  EXPECT_EQ("x y \n ", s.TrimLeft(" \t").ToStdString());
  EXPECT_EQ("  \tx y", s.TrimRight(" \n").ToStdString());
  EXPECT_EQ("  \tx y \n ", s.ToStdString());  // the receiver is unchanged
  EXPECT_TRUE(StringRef("    ").Trim(' ').empty());
  EXPECT_TRUE(StringRef("    ").Trim(" ").empty());
  EXPECT_EQ("abc", StringRef("abc").Trim("").ToStdString());
}

TEST(StringRef, Splitting) {
  auto pair = [](StringPair p) { return p.first.ToStdString() + "|" + p.second.ToStdString(); };
  EXPECT_EQ("key|value", pair(StringRef("key=value").SplitAtChar('=')));
  EXPECT_EQ("key|", pair(StringRef("key=").SplitAtChar('=')));
  EXPECT_EQ("key|", pair(StringRef("key").SplitAtChar('=')));
  EXPECT_EQ("a|b::c", pair(StringRef("a::b::c").Partition("::")));
  EXPECT_EQ("a|", pair(StringRef("a::").Partition("::")));
  EXPECT_EQ("a|", pair(StringRef("a").Partition("::")));
  EXPECT_EQ(":|", pair(StringRef(":").Partition("::")));

  struct CaseChange {
    const char* text;
    const char* expect;
  } case_changes[] = {
      {"fooBar", "foo|Bar"}, {"HTMLParser", "HTML|Parser"}, {"Abc", "Abc|"},
      {"a", "a|"},           {"", "|"},                     {"aB", "a|B"},
      {"ABC", "ABC|"},       {"x1Y", "x1Y|"},
  };
  for (const auto& c : case_changes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expect, pair(StringRef(c.text).SplitAtCaseChange()));
  }

  struct BetweenCase {
    const char* text;
    const char* opener;
    const char* closer;
    const char* expect;
  } betweens[] = {
      {"x[ a ]y", "[", "]", "a"},  {"x[ a ]y", "[", "", " a ]y"}, {"x a ]y", "[", "]", ""},
      {"x[ a y", "[", "]", ""},    {"x[", "[", "]", ""},          {"<<v>>", "<<", ">>", "v"},
  };
  for (const auto& c : betweens) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expect, StringRef(c.text).Between(c.opener, c.closer, " ").ToStdString());
  }

  struct SplitCase {
    const char* text;
    std::vector<std::string> parts;
  } splits[] = {
      {"a,,b", {"a", "", "b"}}, {"a,", {"a"}},           {",a", {"", "a"}},
      {"", {""}},               {"abc", {"abc"}},        {"a,b,c", {"a", "b", "c"}},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.parts, Texts(StringRef(c.text).Split(',')));
  }

  StringPair t = StringRef(",,ab,,cd").NextToken(",");
  EXPECT_EQ("ab", t.first.ToStdString());
  EXPECT_EQ("cd", t.second.ToStdString());
  t = t.second.NextToken(",");
  EXPECT_EQ("cd", t.first.ToStdString());
  EXPECT_TRUE(t.second.empty());
  t = StringRef(" , ").NextToken(", ");
  EXPECT_TRUE(t.first.empty());
  EXPECT_TRUE(t.second.empty());
}

TEST(StringRef, ToUInt) {
  struct Case {
    const char* text;
    bool ok;
    UInt32 value;
  } cases[] = {
      {"0", true, 0},
      {"007", true, 7},
      {"  12 xyz", true, 12},
      {"00", false, 0},
      {" 0", false, 0},
      {"", false, 0},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"9999999999", false, 0},
      {"12345678901", false, 0},
      {"0004294967295", true, 4294967295u},
      {"12a", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 0 1", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UInt32 out = 77;
    EXPECT_EQ(c.ok, StringRef(c.text).ToUInt(out));
    EXPECT_EQ(c.ok ? c.value : 77u, out);
  }
}

TEST(StringRef, ConsumeUInt) {
  StringRef s("123abc");
  UInt32 out = 0;
  EXPECT_TRUE(s.ConsumeUInt(out));
  EXPECT_EQ(123u, out);
  EXPECT_EQ("abc", s.ToStdString());
  out = 5;
  EXPECT_FALSE(s.ConsumeUInt(out));
  EXPECT_EQ(5u, out);
  StringRef z("00x");
  EXPECT_FALSE(z.ConsumeUInt(out));
  EXPECT_EQ("00x", z.ToStdString());
  StringRef big("99999999999 ");
  EXPECT_FALSE(big.ConsumeUInt(out));
  StringRef space(" 1");
  EXPECT_FALSE(space.ConsumeUInt(out));
}

TEST(StringRef, ToUIntFromHex) {
  struct Case {
    const char* text;
    bool ok;
    UInt32 value;
  } cases[] = {
      {"  1aF", true, 0x1AF},   {"0000", true, 0},          {"1A zz", true, 0x1A},
      {"0x1A", false, 0},       {"123456789", false, 0},    {"", false, 0},
      {"   ", true, 0},         {"FFFFFFFF", true, 0xFFFFFFFFu}, {"000FFFFFFFF", true, 0xFFFFFFFFu},
      {"1g", false, 0},         {"-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UInt32 out = 77;
    EXPECT_EQ(c.ok, StringRef(c.text).ToUIntFromHex(out));
    EXPECT_EQ(c.ok ? c.value : 77u, out);
  }
}

TEST(StringRef, ToIntAgreesWithStrtol) {
  // Every accepted text gives strtol's value cut to 32 bits; the fast path
  // for plain decimals must not change that.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"010", true, 8},
      {"0x10", true, 16},
      {"0X1f", true, 31},
      {" 42", true, 42},
      {"42 ", false, 0},
      {"", true, 0},
      {"-17", true, -17},
      {"+17", true, 17},
      {"-0", true, 0},
      {"0", true, 0},
      {"-", false, 0},
      {"08", false, 0},
      {"0x", false, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      // Past long's range strtol saturates, then the low 32 bits are kept:
      // a 32-bit long saturates already past 2^31 - 1.
      {"4294967295", true, kLong64 ? -1 : INT_MAX},
      {"4294967296", true, kLong64 ? 0 : INT_MAX},
      {"123456789012345678", true, kLong64 ? static_cast<int>(static_cast<UInt32>(123456789012345678ull)) : INT_MAX},
      {"99999999999999999999", true, kLong64 ? -1 : INT_MAX},
      {"12x", false, 0},
      {"123456789012345678901234567890123", false, 0},  // 33 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int out = 77;
    EXPECT_EQ(c.ok, StringRef(c.text).ToInt(out));
    EXPECT_EQ(c.ok ? c.value : 77, out);
    if (c.ok && c.text[0] != '\0') {
      const long ref = std::strtol(c.text, nullptr, 0);
      EXPECT_EQ(static_cast<int>(static_cast<UInt32>(static_cast<unsigned long>(ref))), out);
    }
  }
}

TEST(StringRef, ToIntFromHex) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"1f", true, 31},        {"FF", true, 255},   {"", false, 0},        {"0x1f", false, 0},
      {" 1f", false, 0},       {"1f ", false, 0},   {"-1", false, 0},
      // Past long's range strtol saturates (a 32-bit long past 2^31 - 1).
      {"ffffffff", true, kLong64 ? -1 : INT_MAX},
      {"100000000", true, kLong64 ? 0 : INT_MAX},  {"7fffffffffffffffff", true, kLong64 ? -1 : INT_MAX},
      {"123456789abcdef", true, kLong64 ? static_cast<int>(0x89abcdefu) : INT_MAX},
      {"0000000000000000000000000000001", false, 0},  // 31 bytes
      {"000000000000000000000000000001", true, 1},   // 30 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int out = 77;
    EXPECT_EQ(c.ok, StringRef(c.text).ToIntFromHex(out));
    EXPECT_EQ(c.ok ? c.value : 77, out);
  }
}

TEST(StringRef, ToDoubleAgreesWithStrtod) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"1e3", true},      {"1.5x", false},    {"", true},          {"-0.25", true},
      {".5", true},       {"-.5", true},      {"5.", true},        {".", false},
      {" 1.5", true},     {"1.5 ", false},    {"+2", true},        {"0x1p3", true},
      {"-0x10", true},    {"inf", true},      {"nan", true},       {"1e400", true},
      {"-1e400", true},   {"1e-400", true},   {"4.9e-324", true},  {"0.1", true},
      {"123456789012345678901234567890", true}, {"1e", false},     {"0.000001", true},
      {"2.2250738585072011e-308", true},  {"9007199254740993", true}, {"-", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double out = 77.0;
    EXPECT_EQ(c.ok, StringRef(c.text).ToDouble(out));
    if (!c.ok) {
      EXPECT_EQ(77.0, out);
      continue;
    }
    const double ref = std::strtod(c.text, nullptr);
    if (std::isnan(ref)) {
      EXPECT_TRUE(std::isnan(out));
    } else {
      EXPECT_EQ(ref, out);
      EXPECT_EQ(std::signbit(ref), std::signbit(out));
    }
  }
  double out = 0;
  EXPECT_FALSE(StringRef(std::string(512, '1')).ToDouble(out));
  EXPECT_TRUE(StringRef(std::string(511, '1')).ToDouble(out));
}

TEST(StringRef, ConsumeDouble) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    const char* rest;
  } cases[] = {
      {"2.5rest", true, 2.5, "rest"}, {"-1e2 x", true, -100.0, " x"}, {"0x10z", true, 16.0, "z"},
      {"abc", false, 0.0, "abc"},     {".", false, 0.0, "."},          {"7", true, 7.0, ""},
      {"+.5e1,", true, 5.0, ","},     {"1e+", true, 1.0, "e+"},        {"-x", false, 0.0, "-x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StringRef s(c.text);
    double out = 77.0;
    EXPECT_EQ(c.ok, s.ConsumeDouble(out));
    EXPECT_EQ(c.value, out);  // stored even when nothing was read
    EXPECT_EQ(c.rest, s.ToStdString());
  }
  // Leading white space: false, nothing stored, nothing dropped.
  StringRef ws(" 2.5");
  double out = 77.0;
  EXPECT_FALSE(ws.ConsumeDouble(out));
  EXPECT_EQ(77.0, out);
  EXPECT_EQ(" 2.5", ws.ToStdString());
  // Empty: false and 0 stored.
  StringRef empty;
  EXPECT_FALSE(empty.ConsumeDouble(out));
  EXPECT_EQ(0.0, out);
  // At most 63 bytes are read.
  std::string long_number(70, '1');
  StringRef ln(long_number);
  EXPECT_TRUE(ln.ConsumeDouble(out));
  EXPECT_EQ(7u, ln.size());
  EXPECT_EQ(std::strtod(std::string(63, '1').c_str(), nullptr), out);
}

}  // namespace
}  // namespace zel
