/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 from the bottom up: routines for one
 * code point, bulk converters, whole-string helpers, views and iterators. Native (Nat) and
 * byte-swapped (Swp) forms get the same data, with the swapped inputs and expectations made by
 * Swap and Swapped. A character cut off at the end of the input is reported by the low-level
 * routines as nothing consumed, while the whole-string helpers turn it into an exception. Failure
 * folds an exception into one string, so tables can expect success and exact errors in the same
 * way. The fixture binds the converters before its first test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel::Uni {
namespace {

class UnicodeConv : public ::testing::Test {
 protected:
  // Must come before any test that reads the converter table, such as TableIsBoundForThisMachine;
  // it runs once for the suite.
  static void SetUpTestSuite() { InitUnicodeConverters(); }
};

// What a call threw: "routine | condition | message", or "" when it did not.
std::string Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const UnicodeException& e) {
    // Checked on every caught exception, so the callers need to compare just the routine,
    // condition and message. Exceptions of other types pass through and fail the test.
    EXPECT_STREQ("UnicodeException", e.GetTypeName());
    EXPECT_EQ(0, e.GetCode());
    EXPECT_STREQ("UnicodeUtils.cpp", e.GetFileName());
    return std::string(e.GetFunction()) + " | " + e.GetCondition() + " | " + e.GetMessage();
  }
  return "";
}

std::vector<UInt8> Bytes(std::initializer_list<int> v) {
  std::vector<UInt8> out;
  for (int b : v) out.push_back(static_cast<UInt8>(b));
  return out;
}

// Swaps the bytes independently of the converters, so that a mistake there is not repeated in the
// expected values: 0xD800 becomes 0x00D8.
UInt16 Swap(UInt16 v) { return static_cast<UInt16>((v >> 8) | (v << 8)); }
UInt32 Swap(UInt32 v) { return __builtin_bswap32(v); }

TEST_F(UnicodeConv, Utf8DecodeOfOneCodePoint) {
  struct Case {
    std::vector<UInt8> bytes;
    UInt32 cp;
    // Tells the two kinds of 0 apart: C0 80 is a real zero that took 2 bytes, while a cut-off
    // sequence gives 0 with nothing consumed. F0 41 counts as cut off because the length is looked
    // at before the second byte.
    size_t consumed;
  } cases[] = {
      {Bytes({}), 0, 0},
      {Bytes({0x41}), 0x41, 1},
      {Bytes({0xC3, 0xA9}), 0xE9, 2},
      {Bytes({0xE2, 0x82, 0xAC}), 0x20AC, 3},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
      {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), 0x10FFFF, 4},
      // overlong forms are accepted
      {Bytes({0xC0, 0x80}), 0, 2},
      {Bytes({0xE0, 0x80, 0x80}), 0, 3},
      {Bytes({0xF0, 0x80, 0x80, 0x80}), 0, 4},
      // a 4-byte form is not tested for surrogate values
      {Bytes({0xF0, 0x8D, 0xA0, 0x80}), 0xD800, 4},
      // cut off: nothing consumed, whatever the bytes present
      {Bytes({0xE2, 0x82}), 0, 0},
      {Bytes({0xF0, 0x41}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    // Starts at a value no row expects, so the check also proves that the routine sets it on empty
    // and cut-off input.
    size_t consumed = 99;
    EXPECT_EQ(c.cp, CodePoint_from_UTF8(c.bytes.data(), c.bytes.size(), consumed));
    EXPECT_EQ(c.consumed, consumed);
  }
}

TEST_F(UnicodeConv, Utf8DecodeFailures) {
  const std::string kMulti = "CodePoint_from_UTF8_Multi | ";
  // The first two rows are well-formed sequences with forbidden values: ED A0 80 decodes to
  // 0xD800, and F4 90 80 80 to 0x100000 + 0x10000 = 0x110000. F8 and 80 cannot start a sequence of
  // 2 to 4 bytes. In E2 28 A1 the second byte fails the mask, as 0x28 & 0xC0 is 0 and not 0x80.
  struct Case {
    std::vector<UInt8> bytes;
    std::string failure;
  } cases[] = {
      {Bytes({0xED, 0xA0, 0x80}),
       kMulti + "!((0xD800 <= inUnit) && (inUnit <= 0xDFFF)) | Bad UTF8 code point"},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), kMulti + "inUnit <= 0x10FFFF | UTF8 codepoint is out of range"},
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
       kMulti + "!((bytesNeeded < 2) || (bytesNeeded > 4)) | Invalid UTF8 sequence length"},
      {Bytes({0x80}), kMulti + "!((bytesNeeded < 2) || (bytesNeeded > 4)) | Invalid UTF8 sequence length"},
      {Bytes({0xE2, 0x28, 0xA1}),
       kMulti + "(utf8In[i] & UINT32_C(0xC0)) == UINT32_C(0x80) | Invalid UTF8 data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(c.failure, Failure([&] {
                size_t n;
                CodePoint_from_UTF8(c.bytes.data(), c.bytes.size(), n);
              }));
    // The bulk converters report the same routine.
    EXPECT_EQ(c.failure, Failure([&] {
                UInt16 out[8];
                size_t used, put;
                Convert_UTF8_to_UTF16Nat(c.bytes.data(), c.bytes.size(), out, 8, used, put);
              }));
  }
}

// Decodes the last character of a buffer by stepping back over continuation bytes to a lead byte.
// The length counts from the end: 41 E2 82 AC gives 0x20AC with length 3 and leaves the 0x41. A
// lead byte in last place is a cut-off character and gives length 0.
TEST_F(UnicodeConv, Utf8BackwardDecode) {
  struct Case {
    std::vector<UInt8> bytes;
    UInt32 cp;
    size_t length;
  } cases[] = {
      {Bytes({0xC3, 0xA9}), 0xE9, 2},
      {Bytes({0x41, 0xE2, 0x82, 0xAC}), 0x20AC, 3},
      {Bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
      {Bytes({0x61, 0x62}), 0x62, 1},
      {Bytes({0xC3}), 0, 0},
      // an ASCII byte met on the way back is taken as the code point
      {Bytes({0x41, 0x80}), 0x41, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    size_t length = 99;
    EXPECT_EQ(c.cp, CodePoint_from_UTF8_Back(c.bytes.data(), c.bytes.size(), length));
    EXPECT_EQ(c.length, length);
  }
  const std::string kBack =
      "CodePoint_from_UTF8_Back | num_bytes <= 4 && num_bytes <= utf8_len | Invalid UTF8 "
      "sequence length";
  // Five continuation bytes exceed the longest form of 4, and two run past the start of the buffer
  // before a lead byte is found. Both break the same condition, as does an empty buffer.
  const std::vector<UInt8> five = Bytes({0x80, 0x80, 0x80, 0x80, 0x80});
  const std::vector<UInt8> two = Bytes({0x80, 0x80});
  size_t n;
  EXPECT_EQ(kBack, Failure([&] { CodePoint_from_UTF8_Back(five.data(), five.size(), n); }));
  EXPECT_EQ(kBack, Failure([&] { CodePoint_from_UTF8_Back(two.data(), two.size(), n); }));
  EXPECT_EQ(kBack, Failure([&] { CodePoint_from_UTF8_Back(nullptr, 0, n); }));
  const UInt8 ff = 0xFF;
  // Searches for the message alone, so the check does not depend on which routine or condition
  // rejects 0xFF.
  EXPECT_NE(std::string::npos,
            Failure([&] { CodePoint_from_UTF8_Back(&ff, 1, n); }).find("Invalid UTF8 sequence length"));
}

TEST_F(UnicodeConv, Utf8EncodeOfOneCodePoint) {
  // The rows sit where the length changes: 0x7FF is the last value in two bytes and 0x800 the
  // first in three; 0xFFFF and 0x10000 do the same for three and four.
  struct Case {
    UInt32 cp;
    std::vector<UInt8> bytes;
  } cases[] = {
      {0x80, Bytes({0xC2, 0x80})},
      {0x7FF, Bytes({0xDF, 0xBF})},
      {0x800, Bytes({0xE0, 0xA0, 0x80})},
      {0xFFFF, Bytes({0xEF, 0xBF, 0xBF})},
      {0x10000, Bytes({0xF0, 0x90, 0x80, 0x80})},
      {0x10FFFF, Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    UInt8 out[4] = {};
    size_t written = 0;
    CodePoint_to_UTF8_Multi(c.cp, out, 4, written);
    EXPECT_EQ(c.bytes, std::vector<UInt8>(out, out + written));
    // One byte too few: nothing written.
    UInt8 small[4] = {0x55, 0x55, 0x55, 0x55};
    // Too little room is not an error: the routine reports 0 and must not leave part of a
    // character, which the 0x55 fill would reveal.
    CodePoint_to_UTF8_Multi(c.cp, small, c.bytes.size() - 1, written);
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0x55, small[0]);
  }
  UInt8 out[4];
  size_t w;
  EXPECT_EQ("CodePoint_to_UTF8_Multi | cpIn <= 0x10FFFF | UTF32 codepoint is out of range",
            Failure([&] { CodePoint_to_UTF8_Multi(0x110000, out, 4, w); }));
  EXPECT_EQ(
      "CodePoint_to_UTF8_Multi | !((0xD800 <= cpIn) && (cpIn <= 0xDFFF)) | Bad UTF32 codepoint",
      Failure([&] { CodePoint_to_UTF8_Multi(0xDFFF, out, 4, w); }));
}

TEST_F(UnicodeConv, Utf16EncodeOfOneCodePoint) {
  struct Case {
    UInt32 cp;
    // Too little room, such as one unit for a pair, reports 0 without throwing. Since capacity 0
    // is handled first, 0xD800 passes quietly there but throws with capacity 2.
    size_t capacity;
    std::vector<UInt16> units;  // empty: reports 0
    // Kept apart because the two byte orders name different routines and word the range error
    // differently.
    std::string nat_failure, swp_failure;
  } cases[] = {
      {0x41, 1, {0x41}, "", ""},
      {0xFFFF, 1, {0xFFFF}, "", ""},
      {0x1F600, 2, {0xD83D, 0xDE00}, "", ""},
      {0x1F600, 1, {}, "", ""},
      // capacity 0 reports 0 before any check
      {0xD800, 0, {}, "", ""},
      {0x110000, 0, {}, "", ""},
      {0xD800, 2, {}, "CodePoint_to_UTF16Nat | false | Bad UTF32 - surrogate code point",
       "CodePoint_to_UTF16Swp | false | Bad UTF32 - surrogate code point"},
      {0x110000, 1, {},
       "CodePoint_to_UTF16Nat_Surrogate | cpIn <= 0x10FFFF | UTF32 codepoint is out of range",
       "CodePoint_to_UTF16Swp_Surrogate | cpIn <= 0x10FFFF | Bad UTF32 - out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cp << " cap " << c.capacity);
    UInt16 out[2] = {};
    size_t written = 99;
    EXPECT_EQ(c.nat_failure, Failure([&] { CodePoint_to_UTF16Nat(c.cp, out, c.capacity, written); }));
    // The outputs are compared just for calls that returned; after an exception nothing is
    // expected of them.
    if (c.nat_failure.empty()) {
      EXPECT_EQ(c.units, std::vector<UInt16>(out, out + written));
    }
    UInt16 sout[2] = {};
    EXPECT_EQ(c.swp_failure, Failure([&] { CodePoint_to_UTF16Swp(c.cp, sout, c.capacity, written); }));
    if (c.swp_failure.empty()) {
      // Must stop the row on a mismatch, because the loop below indexes the expected units by the
      // written count.
      ASSERT_EQ(c.units.size(), written);
      for (size_t i = 0; i < written; ++i) EXPECT_EQ(Swap(c.units[i]), sout[i]);
    }
  }
}

TEST_F(UnicodeConv, Utf16DecodeOfOneCodePoint) {
  // Rows are in native order and are swapped further down for the second decoder. For D800 0041
  // the native decoder joins the low ten bits of both units: 0x10000 + (0 << 10) + 0x41 = 0x10041.
  // The swapped decoder throws on the same pair. A high surrogate at the very end is cut-off input
  // and consumes nothing.
  struct Case {
    std::vector<UInt16> units;
    UInt32 cp;
    size_t consumed;
    std::string nat_failure, swp_failure;
  } cases[] = {
      {{}, 0, 0, "", ""},
      {{0x41}, 0x41, 1, "", ""},
      {{0xFFFF, 0x41}, 0xFFFF, 1, "", ""},
      {{0xD83D, 0xDE00}, 0x1F600, 2, "", ""},
      {{0xD800}, 0, 0, "", ""},
      // native: a soft check, then the units are combined anyway
      {{0xD800, 0x0041}, 0x10041, 2, "",
       "CodePoint_from_UTF16Swp_Surrogate | !((loUnit < 0xDC00) || (0xDFFF < loUnit)) | Bad "
       "UTF16 - missing low surrogate"},
      {{0xDC00, 0x41}, 0, 0,
       "CodePoint_from_UTF16Nat_Surrogate | hiUnit <= 0xDBFF | Bad UTF16 - leading low surrogate",
       "CodePoint_from_UTF16Swp_Surrogate | hiUnit <= 0xDBFF | Bad UTF16 - leading low surrogate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.units));
    size_t consumed = 99;
    UInt32 cp = 0;
    EXPECT_EQ(c.nat_failure,
              Failure([&] { cp = CodePoint_from_UTF16Nat(c.units.data(), c.units.size(), consumed); }));
    if (c.nat_failure.empty()) {
      EXPECT_EQ(c.cp, cp);
      EXPECT_EQ(c.consumed, consumed);
    }
    std::vector<UInt16> swapped;
    // The same text in the other byte order must give the same code point and count, so the rows
    // need no second set of results.
    for (UInt16 u : c.units) swapped.push_back(Swap(u));
    EXPECT_EQ(c.swp_failure,
              Failure([&] { cp = CodePoint_from_UTF16Swp(swapped.data(), swapped.size(), consumed); }));
    if (c.swp_failure.empty()) {
      EXPECT_EQ(c.cp, cp);
      EXPECT_EQ(c.consumed, consumed);
    }
  }
}

// Runs a bulk converter over a whole input with a given output capacity.
template <typename In, typename Out>
struct BulkRun {
  // Holds just the elements the converter reported as written; the guard element has been cut off.
  std::vector<Out> out;
  // Counted in input elements, not characters: a pair in UTF-16 adds 2.
  size_t consumed = 0;
};

// In and Out are given by the caller and F is deduced. An exception from the converter passes
// straight through, which lets the failure tests wrap this call in Failure.
template <typename In, typename Out, typename F>
BulkRun<In, Out> RunBulk(F convert, const std::vector<In>& in, size_t capacity) {
  BulkRun<In, Out> r;
  // One element more than the converter is told about serves as a guard, and it keeps the buffer
  // non-empty when the capacity is 0.
  r.out.assign(capacity + 1, Out(0x5A));
  size_t written = 0;
  convert(in.data(), in.size(), r.out.data(), capacity, r.consumed, written);
  // Has to come before the resize, which removes the guard element.
  EXPECT_EQ(Out(0x5A), r.out[capacity]) << "wrote past the capacity";
  r.out.resize(written);
  return r;
}

// A text with ASCII, two-, three- and four-byte characters in all forms.
const std::vector<UInt32> kText32 = {0x41, 0xE9, 0x20AC, 0x1F600, 0x7A, 0x10FFFF, 0xFFFF};
// The same seven characters as kText32, in nine units: U+1F600 and U+10FFFF take a pair each. The
// three texts must be changed together, since the tests convert one into another.
const std::vector<UInt16> kText16 = {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x7A,
                                     0xDBFF, 0xDFFF, 0xFFFF};
// The same characters in 1 + 2 + 3 + 4 + 1 + 4 + 3 = 18 bytes.
const std::vector<UInt8> kText8 = Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98,
                                         0x80, 0x7A, 0xF4, 0x8F, 0xBF, 0xBF, 0xEF, 0xBF, 0xBF});

// The element type picks the 16-bit or the 32-bit Swap.
template <typename T>
std::vector<T> Swapped(const std::vector<T>& v) {
  std::vector<T> s;
  for (T u : v) s.push_back(Swap(u));
  return s;
}

TEST_F(UnicodeConv, BulkConvertersAgreeOnAllForms) {
  const auto s16 = Swapped(kText16);
  const auto s32 = Swapped(kText32);
  // More than the longest form needs (18 bytes), so no converter stops for lack of room.
  const size_t big = 64;
  // The extra parentheses keep the comma in the template arguments from splitting the macro's
  // argument list. The same form is used wherever RunBulk stands inside a check.
  EXPECT_EQ(kText16, (RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, kText8, big).out));
  EXPECT_EQ(s16, (RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Swp, kText8, big).out));
  EXPECT_EQ(kText32, (RunBulk<UInt8, UInt32>(Convert_UTF8_to_UTF32Nat, kText8, big).out));
  EXPECT_EQ(s32, (RunBulk<UInt8, UInt32>(Convert_UTF8_to_UTF32Swp, kText8, big).out));
  EXPECT_EQ(kText8, (RunBulk<UInt16, UInt8>(Convert_UTF16Nat_to_UTF8, kText16, big).out));
  EXPECT_EQ(kText32, (RunBulk<UInt16, UInt32>(Convert_UTF16Nat_to_UTF32Nat, kText16, big).out));
  EXPECT_EQ(s32, (RunBulk<UInt16, UInt32>(Convert_UTF16Nat_to_UTF32Swp, kText16, big).out));
  EXPECT_EQ(kText8, (RunBulk<UInt16, UInt8>(Convert_UTF16Swp_to_UTF8, s16, big).out));
  EXPECT_EQ(kText32, (RunBulk<UInt16, UInt32>(Convert_UTF16Swp_to_UTF32Nat, s16, big).out));
  EXPECT_EQ(s32, (RunBulk<UInt16, UInt32>(Convert_UTF16Swp_to_UTF32Swp, s16, big).out));
  EXPECT_EQ(kText8, (RunBulk<UInt32, UInt8>(Convert_UTF32Nat_to_UTF8, kText32, big).out));
  EXPECT_EQ(kText16, (RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Nat, kText32, big).out));
  EXPECT_EQ(s16, (RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Swp, kText32, big).out));
  EXPECT_EQ(kText8, (RunBulk<UInt32, UInt8>(Convert_UTF32Swp_to_UTF8, s32, big).out));
  EXPECT_EQ(kText16, (RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Nat, s32, big).out));
  EXPECT_EQ(s16, (RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Swp, s32, big).out));
}

TEST_F(UnicodeConv, BulkConvertersNeverSplitACharacter) {
  // For every output capacity, the converter stops at a character boundary
  // and what it wrote is the start of the full result.
  for (size_t cap = 0; cap <= kText16.size(); ++cap) {
    SCOPED_TRACE(cap);
    auto r = RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, kText8, cap);
    EXPECT_EQ(std::vector<UInt16>(kText16.begin(), kText16.begin() + r.out.size()), r.out);
    // Converting the output back must give exactly the consumed part of the input, which ties the
    // two reported counts together. With capacity 4, three units are written, because the pair for
    // U+1F600 needs two places, and 6 bytes are consumed.
    auto back = RunBulk<UInt16, UInt8>(Convert_UTF16Nat_to_UTF8, r.out, 64);
    EXPECT_EQ(std::vector<UInt8>(kText8.begin(), kText8.begin() + r.consumed), back.out);
  }
  for (size_t cap = 0; cap <= kText8.size(); ++cap) {
    SCOPED_TRACE(cap);
    // The other direction, with a limit in bytes: capacity 5 stops after 41 C3 A9, since the euro
    // sign needs three bytes and just two are left.
    auto r = RunBulk<UInt16, UInt8>(Convert_UTF16Nat_to_UTF8, kText16, cap);
    EXPECT_EQ(std::vector<UInt8>(kText8.begin(), kText8.begin() + r.out.size()), r.out);
    auto back = RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, r.out, 64);
    EXPECT_EQ(std::vector<UInt16>(kText16.begin(), kText16.begin() + r.consumed), back.out);
  }
  // One unit of room and a four-byte sequence next: stop before it.
  auto r = RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, Bytes({0x41, 0xF0, 0x9F, 0x98, 0x80}), 2);
  // The output has one free unit left, but a pair needs two, so neither half is written and the F0
  // is not consumed.
  EXPECT_EQ(1u, r.consumed);
  EXPECT_EQ(std::vector<UInt16>{0x41}, r.out);
}

TEST_F(UnicodeConv, BulkConvertersOnEmptyAndCutOffInput) {
  // Empty input is a normal case that sets both counts to 0.
  auto empty = RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, {}, 8);
  EXPECT_EQ(0u, empty.consumed);
  EXPECT_TRUE(empty.out.empty());
  auto e32 = RunBulk<UInt32, UInt8>(Convert_UTF32Swp_to_UTF8, {}, 8);
  EXPECT_EQ(0u, e32.consumed);
  EXPECT_TRUE(e32.out.empty());
  // 0x41 then a lone lead byte: the lead byte is left unconsumed.
  auto cut = RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, Bytes({0x41, 0xE2}), 8);
  EXPECT_EQ(1u, cut.consumed);
  EXPECT_EQ(std::vector<UInt16>{0x41}, cut.out);
  // The lone high surrogate is left unconsumed, so a caller can supply the missing unit and carry
  // on from there.
  auto cut16 = RunBulk<UInt16, UInt8>(Convert_UTF16Nat_to_UTF8, {0x41, 0xD83D}, 8);
  EXPECT_EQ(1u, cut16.consumed);
  // A 4-byte form of a surrogate value reaches UTF-16 as one unit.
  EXPECT_EQ(std::vector<UInt16>{0xD800},
            (RunBulk<UInt8, UInt16>(Convert_UTF8_to_UTF16Nat, Bytes({0xF0, 0x8D, 0xA0, 0x80}), 8).out));
}

TEST_F(UnicodeConv, Utf32SurrogateAndRangeHandling) {
  // A surrogate value on its own is copied as a unit by the bulk converters to UTF-16, while those
  // to UTF-8 throw. The routine for one code point differs: CodePoint_to_UTF16Nat refuses 0xD800.
  const std::vector<UInt32> sur = {0xD800};
  EXPECT_EQ(std::vector<UInt16>{0xD800}, (RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Nat, sur, 4).out));
  EXPECT_EQ(std::vector<UInt16>{0x00D8}, (RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Swp, sur, 4).out));
  EXPECT_EQ(std::vector<UInt16>{0x00D8},
            (RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Swp, Swapped(sur), 4).out));
  EXPECT_EQ(std::vector<UInt16>{0xD800},
            (RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Nat, Swapped(sur), 4).out));

  const std::string kBadUtf8 =
      "CodePoint_to_UTF8_Multi | !((0xD800 <= cpIn) && (cpIn <= 0xDFFF)) | Bad UTF32 codepoint";
  EXPECT_EQ(kBadUtf8, Failure([&] { RunBulk<UInt32, UInt8>(Convert_UTF32Nat_to_UTF8, sur, 8); }));
  EXPECT_EQ(kBadUtf8, Failure([&] { RunBulk<UInt32, UInt8>(Convert_UTF32Swp_to_UTF8, Swapped(sur), 8); }));

  // Begins with a valid character, so the bad one is met in the middle of a run.
  const std::vector<UInt32> big = {0x41, 0x110000};
  // The byte order of the output decides which routine reports the error, whatever the order of
  // the input, so two expectations cover the four pairs.
  const std::string kNat =
      "CodePoint_to_UTF16Nat_Surrogate | cpIn <= 0x10FFFF | UTF32 codepoint is out of range";
  const std::string kSwp =
      "CodePoint_to_UTF16Swp_Surrogate | cpIn <= 0x10FFFF | Bad UTF32 - out of range";
  EXPECT_EQ(kNat, Failure([&] { RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Nat, big, 8); }));
  EXPECT_EQ(kNat, Failure([&] { RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Nat, Swapped(big), 8); }));
  EXPECT_EQ(kSwp, Failure([&] { RunBulk<UInt32, UInt16>(Convert_UTF32Nat_to_UTF16Swp, big, 8); }));
  EXPECT_EQ(kSwp, Failure([&] { RunBulk<UInt32, UInt16>(Convert_UTF32Swp_to_UTF16Swp, Swapped(big), 8); }));
  EXPECT_EQ("CodePoint_to_UTF8_Multi | cpIn <= 0x10FFFF | UTF32 codepoint is out of range",
            Failure([&] { RunBulk<UInt32, UInt8>(Convert_UTF32Nat_to_UTF8, big, 8); }));

  // What was written before the bad character stays in the output.
  UInt16 out[4] = {0, 0, 0, 0};
  size_t used, put;
  EXPECT_NE("", Failure([&] { Convert_UTF32Nat_to_UTF16Nat(big.data(), 2, out, 4, used, put); }));
  // The output is not rolled back. After an exception the two counts are not read here, so a
  // caller cannot take from this test that they are set.
  EXPECT_EQ(0x41, out[0]);
}

TEST_F(UnicodeConv, Utf16MissingLowSurrogateInBulk) {
  // Native: decoded anyway; swapped: an error.
  const std::vector<UInt16> units = {0xD800, 0x0041};
  EXPECT_EQ(std::vector<UInt32>{0x10041}, (RunBulk<UInt16, UInt32>(Convert_UTF16Nat_to_UTF32Nat, units, 4).out));
  // The joined value 0x10041 is written in four bytes: F0, then 0x90, 0x81 and 0x81 for the
  // six-bit groups 0x10, 1 and 1.
  EXPECT_EQ(Bytes({0xF0, 0x90, 0x81, 0x81}), (RunBulk<UInt16, UInt8>(Convert_UTF16Nat_to_UTF8, units, 8).out));
  EXPECT_NE(std::string::npos, Failure([&] {
                                 RunBulk<UInt16, UInt8>(Convert_UTF16Swp_to_UTF8, Swapped(units), 8);
                               }).find("Bad UTF16 - missing low surrogate"));
}

TEST_F(UnicodeConv, WholeStringHelpers) {
  // A previous value shows that the helpers replace their output even when there is nothing to
  // convert. A null input is fine with length 0.
  std::string s = "old";
  ToUTF16Native(nullptr, 0, s);
  EXPECT_TRUE(s.empty());
  s = "old";
  FromUTF16Native(nullptr, 0, s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(0u, CountUTF8BytesFromUTF16Native(nullptr, 0));

  ToUTF16Native(kText8.data(), kText8.size(), s);
  // The string carries raw UTF-16 bytes, two per unit. The ASSERT guards the memcmp, which reads
  // as many bytes from kText16 as s holds.
  ASSERT_EQ(kText16.size() * 2, s.size());
  EXPECT_EQ(0, std::memcmp(kText16.data(), s.data(), s.size()));
  FromUTF16Native(kText16.data(), kText16.size(), s);
  EXPECT_EQ(std::string(kText8.begin(), kText8.end()), s);

  // The characters need 1, 2, 3 and 4 bytes, hence 10; the pair counts once and not as two
  // three-byte units.
  const std::vector<UInt16> count_case = {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00};
  EXPECT_EQ(10u, CountUTF8BytesFromUTF16Native(count_case.data(), count_case.size()));

  // Texts longer than the working buffers convert in several passes; a
  // multi-byte character straddles the pass boundaries.
  std::vector<UInt16> long16;
  for (int i = 0; i < 20000; ++i) {
    // Every third step adds a three-byte character, and the pairs shift the later ones, so the
    // text is neither plain ASCII nor evenly aligned. It comes to 6667 * 3 + 13333 + 20 * 4 =
    // 33414 bytes.
    long16.push_back(i % 3 ? 0x41 : 0x20AC);
    if (i % 1000 == 0) {
      long16.push_back(0xD83D);
      long16.push_back(0xDE00);
    }
  }
  FromUTF16Native(long16.data(), long16.size(), s);
  // The counter walks the text without storing it, so its total must agree with the size of the
  // real conversion.
  EXPECT_EQ(s.size(), CountUTF8BytesFromUTF16Native(long16.data(), long16.size()));
  std::string back;
  ToUTF16Native(reinterpret_cast<const UInt8*>(s.data()), s.size(), back);
  ASSERT_EQ(long16.size() * 2, back.size());
  EXPECT_EQ(0, std::memcmp(long16.data(), back.data(), back.size()));
}

TEST_F(UnicodeConv, WholeStringHelpersFailOnCutOffEnd) {
  // The first pass converts the 0x41 and stops at the E2. The next pass still has input but writes
  // nothing, and that is what the helpers take as an incomplete end.
  const auto cut8 = Bytes({0x41, 0xE2});
  std::string s;
  EXPECT_EQ("ToUTF16Native | writeCount>0 | Incomplete Unicode at end of string",
            Failure([&] { ToUTF16Native(cut8.data(), cut8.size(), s); }));
  // Everything before the failing pass was kept.
  EXPECT_EQ(2u, s.size());
  const std::vector<UInt16> cut16 = {0x41, 0xD83D};
  EXPECT_EQ("FromUTF16Native | writeCount>0 | Incomplete Unicode at end of string",
            Failure([&] { FromUTF16Native(cut16.data(), cut16.size(), s); }));
  EXPECT_EQ("A", s);
  EXPECT_EQ("CountUTF8BytesFromUTF16Native | writeCount>0 | Incomplete Unicode at end of string",
            Failure([&] { CountUTF8BytesFromUTF16Native(cut16.data(), cut16.size()); }));
}

TEST_F(UnicodeConv, ConvertIntoUnitViews) {
  UInt8 scratch[4];
  auto empty = ConvertInto_UTF32Nat_to_UTF8({}, scratch, 4);
  // For empty input the result points nowhere, although a usable buffer was passed; code that
  // reads out has to look at written first.
  EXPECT_EQ(nullptr, empty.out);
  EXPECT_EQ(nullptr, empty.rest.data);
  EXPECT_EQ(0u, empty.written);

  UInt8 out8[6];
  // Passes the first four units, which cuts the pair for U+1F600 in half. The output has exactly
  // the 1 + 2 + 3 bytes the first three characters need.
  auto r = ConvertInto_UTF16Nat_to_UTF8({kText16.data(), 4}, out8, sizeof out8);
  // 'A', e-acute and the euro sign fit; then the cut-off pair is left over.
  EXPECT_EQ(6u, r.written);
  EXPECT_EQ(out8, r.out);
  // The rest is a view into the caller's input and not a copy, so a loop can continue from it as
  // long as that input lives.
  EXPECT_EQ(kText16.data() + 3, r.rest.data);
  EXPECT_EQ(1u, r.rest.size);

  UInt16 out16[16];
  auto all = ConvertInto_UTF32Nat_to_UTF16Nat({kText32.data(), static_cast<UInt32>(kText32.size())},
                                              out16, 16);
  EXPECT_EQ(kText16, std::vector<UInt16>(out16, out16 + all.written));
  // With everything consumed the rest is a null view rather than an empty one at the end of the
  // input, so the pointer can serve as a test for being done.
  EXPECT_EQ(nullptr, all.rest.data);
  EXPECT_EQ(0u, all.rest.size);
}

TEST_F(UnicodeConv, TableIsBoundForThisMachine) {
  const UnicodeConverters& t = Converters();
  EXPECT_EQ(&Convert_UTF8_to_UTF16Nat, t.utf8_to_utf16);
  // These checks hold on a little-endian machine: the le and unmarked entries are the native
  // routines, and the be entries are the swapped ones.
  EXPECT_EQ(&Convert_UTF8_to_UTF16Nat, t.utf8_to_utf16le);
  EXPECT_EQ(&Convert_UTF8_to_UTF16Swp, t.utf8_to_utf16be);
  EXPECT_EQ(&Convert_UTF32Swp_to_UTF16Swp, t.utf32be_to_utf16be);
  EXPECT_EQ(&Convert_UTF16Swp_to_UTF32Nat, t.utf16be_to_utf32le);
  EXPECT_EQ(&CodePoint_from_UTF16Nat, t.decode_utf16);
  EXPECT_EQ(&CodePoint_from_UTF16Swp, t.decode_utf16be);
  EXPECT_EQ(&CodePoint_to_UTF16Swp, t.encode_utf16be);
  EXPECT_EQ(1, t.half_index);
}

TEST_F(UnicodeConv, CodePointIterationOverUtf16) {
  const std::vector<UInt16> units = {0x41, 0xD83D, 0xDE00, 0x42, 0xD800};
  std::vector<UInt32> seen;
  // The iterator carries the end of the text as well as its position, which lets it decode near
  // the end without reading past it.
  UTF16CodePointIterator it(units.data(), units.data() + units.size());
  const UTF16CodePointIterator end(units.data() + units.size(), units.data() + units.size());
  // Decoding a lone high surrogate consumes 0 units, so the iterator itself has to move to the end
  // there, or this loop would not finish.
  for (; it != end; ++it) seen.push_back(*it);
  // The trailing lone high surrogate decodes to 0 and ends the walk.
  EXPECT_EQ((std::vector<UInt32>{0x41, 0x1F600, 0x42, 0}), seen);
}

}  // namespace
}  // namespace zel::Uni

namespace zel::Uni {
namespace {

TEST_F(UnicodeConv, EncodeCodePointUtf8) {
  char buffer[8];
  EXPECT_EQ(StringRef("A"), EncodeCodePointUtf8(0x41, buffer));
  EXPECT_EQ(StringRef("\xE2\x82\xAC"), EncodeCodePointUtf8(0x20AC, buffer));
  EXPECT_EQ(StringRef("\xF0\x9F\x98\x80"), EncodeCodePointUtf8(0x1F600, buffer));
  // U+0000 is a real one-byte result. The expected view needs its explicit length, because
  // measuring the literal would give an empty text.
  EXPECT_EQ(StringRef("\0", 1), EncodeCodePointUtf8(0, buffer));
  EXPECT_THROW(EncodeCodePointUtf8(0xD800, buffer), UnicodeException);
}

TEST_F(UnicodeConv, ConvertIntoFromUtf8View) {
  // No output buffer is needed when there is no input.
  auto empty = ConvertInto_UTF8_to_UTF32Nat(StringRef(), nullptr, 0);
  EXPECT_EQ(nullptr, empty.out);
  EXPECT_TRUE(empty.rest.empty());
  EXPECT_EQ(0u, empty.written);

  UInt32 out[8];
  // Five bytes: 'a', the two bytes of e-acute, and two of the euro sign's three.
  const StringRef text("a\xC3\xA9\xE2\x82");
  auto r = ConvertInto_UTF8_to_UTF32Nat(text, out, 8);
  EXPECT_EQ(2u, r.written);
  EXPECT_EQ(out, r.out);
  EXPECT_EQ(0xE9u, out[1]);
  // The cut-off euro sign is left in the rest.
  EXPECT_EQ(text.Data() + 3, r.rest.Data());
  EXPECT_EQ(2u, r.rest.size());

  // A rest caused by lack of room looks like one caused by a cut-off character. The written count
  // tells them apart: 2 of 2 places are used here, but 2 of 8 above.
  auto small = ConvertInto_UTF8_to_UTF32Nat(StringRef("abc"), out, 2);
  EXPECT_EQ(StringRef("c"), small.rest);
  auto all = ConvertInto_UTF8_to_UTF32Nat(StringRef("abc"), out, 8);
  // Null again means that nothing is left, as with the unit views.
  EXPECT_EQ(nullptr, all.rest.Data());
}

}  // namespace
}  // namespace zel::Uni
