// Number texts and digit slots of DataFormatter: parsing with decimal
// re-rounding, fixed-point texts, slot filling, fractions.
#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/DataFormatterSteps.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {
namespace {

// Leading and trailing text are treated differently: a tab before the number is accepted, a tab
// after it makes the parse fail, and trailing spaces do no harm. Empty or blank text counts as a
// successful zero.
TEST(FormatterParseDouble, TrimmingAndFailures) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {" 12.5 ", true, 12.5},  {"12.5\t", false, 0},   {"\t12.5", true, 12.5},
      {"", true, 0},           {"    ", true, 0},      {"1,234", false, 0},
      {"abc", false, 0},       {"1e3", true, 1000},    {"-0", true, -0.0},
      {"12 34", false, 0},     {"$5", false, 0},       {"1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedNumber r = ParseDouble(c.text);
    EXPECT_EQ(c.ok, r.ok);
    // A failed parse promises no particular value, so the 0 in the failing rows is filler and is
    // never compared.
    if (c.ok) {
      EXPECT_EQ(c.value, r.value);
    }
  }
  // EXPECT_EQ holds -0.0 equal to 0.0, so the "-0" row above cannot show a lost sign; signbit can.
  // NaN equals nothing, itself included, and so needs isnan.
  EXPECT_TRUE(std::signbit(ParseDouble("-0").value));
  EXPECT_TRUE(std::isinf(ParseDouble("inf").value));
  EXPECT_TRUE(std::isnan(ParseDouble("nan").value));
  // Over 511 bytes the reader refuses the text.
  EXPECT_FALSE(ParseDouble(std::string(600, '1')).ok);
}

TEST(FormatterParseDouble, LongTextsAreRoundedAtTheirFifteenthDigit) {
  // Seventeen digits shrink to 123456789012346 followed by two zeros. With a decimal point the
  // expected values keep sixteen digits: six decimals after ten integer digits, or sixteen
  // decimals after "0.".
  EXPECT_EQ(12345678901234600.0, ParseDouble("12345678901234567").value);
  EXPECT_EQ(1234567890.123457, ParseDouble("1234567890.12345678").value);
  EXPECT_EQ(0.1, ParseDouble("0.1000000000000000055").value);
  EXPECT_EQ(0.1234567890123457, ParseDouble("0.123456789012345678").value);
  // An exponent keeps the text as written.
  EXPECT_EQ(1.2345678901234567e300, ParseDouble("1.2345678901234567E+300").value);
  // Zeros held back after the fifteenth digit move the rounding place.
  EXPECT_EQ(1.23456789012345e19, ParseDouble("12345678901234500001").value);
  // This text and the one before it expect the same double: neighbouring doubles of this size lie
  // 2048 apart, so a final 1 could not show in the result.
  EXPECT_EQ(12345678901234500000.0, ParseDouble("12345678901234500000").value);
}

TEST(FormatterParseDouble, RoundingPlacesOutsideTheDoubleRange) {
  // 400 digits read as infinity; rounding at -385 places would make NaN.
  std::string digits;
  // Cycling through 1 to 9 leaves no zeros that could shift the rounding place. The 400 digits
  // exceed the double range but stay under the length at which the text is refused.
  for (int i = 0; i < 400; ++i) digits.push_back(static_cast<char>('1' + i % 9));
  const ParsedNumber huge = ParseDouble(digits);
  EXPECT_TRUE(huge.ok);
  EXPECT_TRUE(std::isinf(huge.value));
  // Rounding at 316 places would make infinity of a tiny value.
  const std::string tiny = "0." + std::string(300, '0') + "12345678901234567";
  const ParsedNumber small = ParseDouble(tiny);
  EXPECT_TRUE(small.ok);
  EXPECT_DOUBLE_EQ(1.2345678901234567e-301, small.value);
  // Ten to the power 400 is infinity as a double and its reciprocal is zero, so scaling would
  // destroy the 5.0. The value must come back untouched.
  EXPECT_EQ(5.0, RoundInTwoSteps(400, 400, 5.0));
  EXPECT_EQ(5.0, RoundInTwoSteps(-400, -400, 5.0));
  // Rounding a very large value at many places would overflow the product.
  EXPECT_EQ(1e300, ParseDoubleRounded("1e300", 100).value);
}

TEST(FormatterParseDouble, RoundedForm) {
  // Halves go away from zero on both sides, unlike FormatFixed, which turns 2.5 into "2".
  EXPECT_EQ(3.0, ParseDoubleRounded("2.5", 0).value);
  EXPECT_EQ(-3.0, ParseDoubleRounded("-2.5", 0).value);
  EXPECT_EQ(1.24, ParseDoubleRounded("1.235", 2).value);
  // Here a negative count of places means no rounding to a place, while RoundInTwoSteps below
  // reads -2 as rounding to hundreds.
  EXPECT_EQ(1.2345, ParseDoubleRounded("1.2345", -1).value);
  EXPECT_TRUE(std::signbit(ParseDoubleRounded("-0.004", 2).value));
  EXPECT_EQ(1234567890.12, ParseDoubleRounded("1234567890.12345678", 2).value);
  EXPECT_EQ(12345678901234600.0, RoundInTwoSteps(-2, -2, 12345678901234567.0));
  // The two steps show in the result: 1.249 becomes 1.25 at two places, then 1.3 at one. Rounding
  // straight to one place would give 1.2.
  EXPECT_EQ(1.3, RoundInTwoSteps(2, 1, 1.249));
}

TEST(FormatterParseDouble, StringToDoubleThrows) {
  EXPECT_EQ(12.5, StringToDouble(" 12.5 "));
  try {
    StringToDouble("abc");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ("Cannot convert from string to double", e.GetMessage());
    EXPECT_STREQ("StringToDouble", e.GetFunction());
  }
  EXPECT_THROW(StringToDouble("abc", 2), Exception);
}

// Slots take characters of the number's text from the right, and what is left over goes in front
// of the leftmost slot, so "(#)" gives "(12345)". The sign is such a character too: -5 in "000"
// gives "0-5". A point in the text also takes a slot, hence "2..5" for 2.5 in "0.0".
TEST(FormatterFillDigitSlots, Table) {
  DataFormatter f;
  const struct {
    const char* pattern;
    // "right" fills from the left instead and drops surplus digits: 12 in "000" gives "120", and
    // in "0" just "1".
    const char* alignment;
    // Leading zeros that a numeric value cannot carry: with one zero, the value 5 fills "00" as
    // "05".
    Int32 zeros;
    double value;
    const char* text;
  } cases[] = {
      {"#,##0", "", 0, 1234567, "1,234,567"},
      {"#,##0", "", 0, 0, "0"},
      {"#,###", "", 0, 0, ""},
      {"#", "", 0, 0, ""},
      {"0", "", 0, -0.0, "-0"},
      {"00000", "", 0, 42, "00042"},
      {"???", "", 0, 42, " 42"},
      {"0", "", 0, 12345, "12345"},
      {"#", "", 0, 12345, "12345"},
      {"(#)", "", 0, 12345, "(12345)"},
      {"0", "", 0, -5, "-5"},
      {"#,##0", "", 0, -1234, "-1,234"},
      {"#,##0", "", 0, -123456, "-123,456"},
      {"000", "", 0, -5, "0-5"},
      {"[$$]#,##0", "", 0, 1234, "[$$]1,234"},
      {"0", "", 0, 2.99999999999, "3"},
      {"0", "", 0, -2.99999999999, "-3"},
      {"0.0", "", 0, 2.5, "2..5"},
      {"0", "", 0, std::numeric_limits<double>::infinity(), "inf"},
      {"x", "", 0, 12, "x"},
      {"", "", 0, 12, ""},
      {"0,0,0", "", 0, 12345, "12,34,5"},
      {"#,,##0", "", 0, 1234, "1,234"},
      // Brackets are copied as they stand, from the right back to their "[".
      {"[0]0", "", 0, 12, "[0]12"},
      {"0]", "", 0, 5, "5]"},
      {"]0", "", 0, 5, "]5"},
      {"0[0", "", 0, 12, "1[2"},
      {"00", "right", 1, 5, "05"},
      {"0#", "right", 0, 5, "5"},
      {"0?", "right", 0, 5, "5 "},
      {"000", "right", 0, 12, "120"},
      {"0", "right", 0, 12, "1"},
      {"0[0]0", "right", 0, 123, "1[0]2"},
      {"0[00", "right", 0, 123, "1[00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.alignment + " / " + std::to_string(c.value));
    EXPECT_EQ(c.text, FillDigitSlots(f, c.pattern, c.alignment, c.zeros, kFormatAutomaticPrecision, c.value));
  }
  // Only the length is compared, 309 characters for 1e308; the digits themselves are not pinned
  // down.
  EXPECT_EQ(std::string(309, '0').replace(0, 1, "1").size(),
            FillDigitSlots(f, "0", "", 0, kFormatAutomaticPrecision, 1e308).size());
}

// The grouping done by hand equals the pattern replacement it stands for.
TEST(FormatterFillDigitSlots, GroupingMatchesThePattern) {
  // The slot that ends one match is consumed and cannot begin the next. In "0,0,0" the first comma
  // goes and the second stays as a literal, giving "00,0".
  const boost::regex grouping("(0|#|\\?)((?:,)+?)(0|#|\\?)", boost::regex::perl);
  const char alphabet[] = {'0', '#', '?', ',', ',', 'a', '['};
  // The fixed seed repeats the same patterns on each run, so a failure can be reproduced from its
  // trace. Lengths run from 0 to 11, which includes the empty pattern.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string pattern;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) pattern.push_back(alphabet[random() % sizeof alphabet]);
    SCOPED_TRACE(pattern);
    std::string out;
    const bool grouped = RemoveGroupSeparators(pattern, ",", out);
    EXPECT_EQ(boost::regex_replace(pattern, grouping, "$1$3"), out);
    EXPECT_EQ(boost::regex_search(pattern, grouping), grouped);
  }
  std::string out;
  EXPECT_TRUE(RemoveGroupSeparators("#,##0", ",", out));
  EXPECT_EQ("###0", out);
  EXPECT_TRUE(RemoveGroupSeparators("0,0,0", ",", out));
  EXPECT_EQ("00,0", out);
  // A comma with no slot after it is not a group separator: it stays in the text and the result is
  // false.
  EXPECT_FALSE(RemoveGroupSeparators("0,", ",", out));
  EXPECT_EQ("0,", out);
}

// Fraction digits travel as text because "05" read as a number would lose its zero. Missing digits
// become zeros in "0" slots, and surplus ones are cut without rounding, so "12" in "0" gives "1".
TEST(FormatterFillDigitSlots, FractionDigitsKeepLeadingZeros) {
  DataFormatter f;
  EXPECT_EQ("05", FillFractionDigits(f, "05", "00", "right", 15));
  EXPECT_EQ("50", FillFractionDigits(f, "50", "00", "right", 15));
  EXPECT_EQ("00", FillFractionDigits(f, "", "00", "right", 15));
  EXPECT_EQ("000", FillFractionDigits(f, "000", "000", "right", 15));
  EXPECT_EQ("0012", FillFractionDigits(f, "0012", "0000", "right", 15));
  EXPECT_EQ("1", FillFractionDigits(f, "12", "0", "right", 15));
}

TEST(FormatterFormatFixed, CLibraryRounding) {
  // The stored double for 1.005 lies slightly below it, so the text is "1.00". Exact ties go to
  // the even digit: 2.5 gives "2" and 3.5 gives "4".
  EXPECT_EQ("1.00", FormatFixed(2, 1.005).first);
  EXPECT_EQ(1.0, FormatFixed(2, 1.005).second);
  EXPECT_EQ("2", FormatFixed(0, 2.5).first);
  EXPECT_EQ("4", FormatFixed(0, 3.5).first);
  EXPECT_EQ("-0.000", FormatFixed(3, -0.0).first);
  EXPECT_EQ("12.35", FormatFixed(2, 12.345678).first);
  EXPECT_EQ(12.35, FormatFixed(2, 12.345678).second);
  EXPECT_EQ("inf", FormatFixed(2, std::numeric_limits<double>::infinity()).first);
  // For infinity the number half of the pair is 0.0, so only the text half tells the caller what
  // the value was.
  EXPECT_EQ(0.0, FormatFixed(2, std::numeric_limits<double>::infinity()).second);
  const std::string long_text = FormatFixed(1500, 1.5).first;
  // One integer digit, the point and 1500 decimals make 1502 characters.
  EXPECT_EQ(1502u, long_text.size());
  EXPECT_EQ("1.5" + std::string(1499, '0'), long_text);
  EXPECT_EQ(1.5, FormatFixed(1500, 1.5).second);
}

TEST(FormatterFormatDecimalText, Table) {
  DataFormatter f;
  const struct {
    const char* value;
    UInt32 decimals;
    const char* integer;
    const char* fraction;
    const char* text;
  } cases[] = {
      {"1.5", 2, "0", "00", "1.50"},
      {"1.5", 2, "0", "0#", "1.50"},
      {"1.5", 2, "0", "??", "1.50"},
      {"-0.004", 2, "0", "00", "-0.00"},
      {"1234.5", 1, "#,##0", "0", "1,234.5"},
      {"12", 0, "0", "", "12."},
      {"0.05", 2, "#", "00", ".05"},
      // Rounding acts on the product in doubles: 2.675 x 100 is 267.5, but
      // 1.005 x 100 is 100.49999999999999.
      {"2.675", 2, "0", "00", "2.68"},
      {"1.005", 2, "0", "00", "1.00"},
      {"-1234.5", 2, "-#,##0", "00", "--1,234.50"},
      {"1e20", 2, "#,##0", "00", "100,000,000,000,000,000,000.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The point is written even with an empty fraction pattern, as in "12.". A minus sign in the
    // integer pattern is a literal beside the number's own sign, which gives "--1,234.50".
    EXPECT_EQ(c.text, FormatDecimalText(f, c.value, c.decimals, c.integer, c.fraction));
  }
  EXPECT_THROW(FormatDecimalText(f, "x", 2, "0", "00"), Exception);
}

// One mediant per step, as the descent is defined.
std::pair<UInt64, UInt64> StepByStep(UInt64 bound, double x) {
  // The bounds start at 0/1 and 1/1, and each step replaces one of them by their mediant, so x
  // must lie between 0 and 1.
  UInt64 ln = 0, ld = 1, un = 1, ud = 1;
  while (ld <= bound && ud <= bound) {
    const UInt64 cn = ln + un, cd = ld + ud;
    // The comparison is made in doubles, so a mediant counts as exact once its rounded quotient
    // equals x, as 1/3 does for 1.0 / 3.0.
    const double c = static_cast<double>(cn) / static_cast<double>(cd);
    if (x == c) {
      if (cd <= bound) return {cn, cd};
      // An exact mediant that is too large yields to the bound with the larger denominator, the
      // lower one on a tie. For 0.3 and bound 9 the descent reaches 2/7 and 1/3, meets 3/10
      // exactly, and returns 2/7.
      return ud <= ld ? std::make_pair(ln, ld) : std::make_pair(un, ud);
    }
    // NaN compares false with everything, so it is sent to this side explicitly; the upper bound
    // then shrinks until 0/1 is returned.
    if (x < c || std::isnan(x)) {
      un = cn;
      ud = cd;
    } else {
      ln = cn;
      ld = cd;
    }
  }
  // Only one side moves per step, so for a bound of at least 1 the other side still fits. With
  // bound 0 the loop never runs and 1/1 is returned.
  if (ld > bound) return {un, ud};
  return {ln, ld};
}

TEST(FormatterApproximateFraction, Examples) {
  EXPECT_EQ(std::make_pair(UInt64{2}, UInt64{7}), ApproximateFraction(9, 0.3));
  EXPECT_EQ(std::make_pair(UInt64{4}, UInt64{9}), ApproximateFraction(9, 0.45));
  EXPECT_EQ(std::make_pair(UInt64{1}, UInt64{2}), ApproximateFraction(9, 0.49));
  EXPECT_EQ(std::make_pair(UInt64{1}, UInt64{3}), ApproximateFraction(99, 0.333));
  EXPECT_EQ(std::make_pair(UInt64{1}, UInt64{2}), ApproximateFraction(9, 0.5));
  EXPECT_EQ(std::make_pair(UInt64{0}, UInt64{1}), ApproximateFraction(9, std::nan("")));
  // A bound below the first denominators leaves the upper bound.
  EXPECT_EQ(std::make_pair(UInt64{1}, UInt64{1}), ApproximateFraction(0, 0.5));
}

TEST(FormatterApproximateFraction, RunsGiveTheStepByStepResult) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Small bounds keep the reference affordable: for x near zero it moves one denominator at a
  // time, up to about a million steps.
  const UInt64 bounds[] = {1, 2, 9, 10, 99, 999, 9999, 99999, 999999};
  for (int round = 0; round < 4000; ++round) {
    const UInt64 bound = bounds[round % (sizeof bounds / sizeof bounds[0])];
    double x = unit(random);
    // Powers of ten, including 1.0 itself, force long runs to one side. The 97ths in the next line
    // include 0 and override this choice when both apply.
    if (round % 5 == 0) x = std::pow(10.0, -static_cast<double>(random() % 7));
    if (round % 7 == 0) x = static_cast<double>(random() % 97) / 97.0;
    SCOPED_TRACE(std::to_string(bound) + " " + std::to_string(x));
    EXPECT_EQ(StepByStep(bound, x), ApproximateFraction(bound, x));
  }
}

TEST(FormatterApproximateFraction, LargeBoundsEndQuickly) {
  // One mediant per step would take about 10^14 steps here.
  EXPECT_EQ(std::make_pair(UInt64{1}, UInt64{100000000000000}), ApproximateFraction(999999999999999, 1e-14));
  // This bound fits UInt64 but not a signed 64-bit integer, and two denominators near it add up to
  // more than UInt64 can hold.
  const UInt64 most = 9999999999999999999ull;
  const auto pi = ApproximateFraction(most, 3.141592653589793 - 3);
  EXPECT_NEAR(3.141592653589793 - 3, static_cast<double>(pi.first) / static_cast<double>(pi.second), 1e-15);
  EXPECT_LE(pi.second, most);
  const auto third = ApproximateFraction(most, 1.0 / 3.0);
  EXPECT_LE(third.second, most);
  // The smallest positive double lies far below 1/most, so no mediant within the bound reaches it
  // and the lower bound 0/1 remains.
  const auto tiny = ApproximateFraction(most, 5e-324);
  EXPECT_EQ(std::make_pair(UInt64{0}, UInt64{1}), tiny);
  // The mirror case: just below 1 it is the lower bound that makes the long run, through 1/2, 2/3,
  // 3/4 and so on.
  const auto near_one = ApproximateFraction(most, std::nextafter(1.0, 0.0));
  EXPECT_LE(near_one.second, most);
}

}  // namespace
}  // namespace Common
}  // namespace zel
