// DataFormatter against ICU's formatters on the codes both can express, with
// values chosen away from rounding ties (the two round ties differently).
#include <gtest/gtest.h>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Common/DataFormatter.h"

namespace zel {
namespace Common {
namespace {

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Numbers whose digit after `decimals` places is far from a tie, both signs.
std::vector<double> NumbersAwayFromTies(int decimals, int count, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<double> values;
  // Leaves out 4, 5 and 6. With the added 0.3 the deciding place holds at most 3.3 or at least
  // 7.3, so binary error cannot push a value across a tie.
  const int safe_digits[] = {0, 1, 2, 3, 7, 8, 9};
  while (static_cast<int>(values.size()) < count) {
    const int magnitude = static_cast<int>(random() % 9);
    double whole = std::floor(std::pow(10.0, magnitude) * static_cast<double>(random() % 1000) / 1000.0);
    double fraction = 0;
    double scale = 1;
    // After the loop, scale stands at the last shown decimal; one more division reaches the
    // deciding digit. With two decimals and a safe digit of 7, the fraction ends in 0.0073.
    for (int i = 0; i < decimals; ++i) {
      scale /= 10;
      fraction += scale * static_cast<double>(random() % 10);
    }
    scale /= 10;
    fraction += scale * (safe_digits[random() % 7] + 0.3);
    const double v = whole + fraction;
    // A rejected draw does not count, as the loop runs on the number of values kept.
    if (v < 0.01) continue;
    // Each third kept value is negative, which makes 40 of 120.
    values.push_back(values.size() % 3 == 2 ? -v : v);
  }
  return values;
}

std::string Text(double v) {
  char buffer[64];
  // Ten decimals go well beyond the rounding places in use, and values stay below 1e8, so the text
  // fits the buffer easily.
  std::snprintf(buffer, sizeof buffer, "%.10f", v);
  return buffer;
}

class DataFormatterIcuTest : public ::testing::Test {
 protected:
  // snprintf takes its decimal separator from the C locale. Setting "C" keeps it a point in the
  // texts passed to the formatter.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DataFormatterIcuTest, NumberCodes) {
  // `tie`: the decimal place of the value whose next digit decides the
  // rounding (a percentage shows two places more of it).
  const struct {
    // For "0%" the tie lies at place 2 of the value: 0.1273 is 12.73 percent, so the third decimal
    // decides between 12% and 13%.
    const char* code;
    int tie;
  } codes[] = {{"0", 0}, {"0.00", 2}, {"#,##0", 0}, {"#,##0.00", 2}, {"0%", 2}};
  DataFormatter ours;
  for (const auto& c : codes) {
    // ICU calls do nothing when the status they receive already holds a failure, so it must start
    // at U_ZERO_ERROR; one check after both constructors then covers them.
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icu::Locale::getUS(), status);
    icu::DecimalFormat theirs(icu::UnicodeString::fromUTF8(c.code), symbols, status);
    ASSERT_TRUE(U_SUCCESS(status)) << c.code;
    for (double v : NumbersAwayFromTies(c.tie, 120, 17)) {
      icu::UnicodeString expected;
      theirs.format(v, expected);
      SCOPED_TRACE(std::string(c.code) + " " + Text(v));
      EXPECT_EQ(Utf8(expected), ours.Format(Text(v), 1, c.code, "").text);
    }
  }
}

TEST_F(DataFormatterIcuTest, ScientificCode) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale::getUS(), status);
  icu::DecimalFormat theirs(icu::UnicodeString::fromUTF8("0.00E+00"), symbols, status);
  ASSERT_TRUE(U_SUCCESS(status));
  DataFormatter ours;
  std::mt19937_64 random(23);
  const int safe_digits[] = {0, 1, 2, 3, 7, 8, 9};
  for (int i = 0; i < 300; ++i) {
    // Three significant digits, a fourth away from a tie, any exponent.
    const double mantissa = 1 + static_cast<double>(random() % 900) / 100.0 + (safe_digits[random() % 7] + 0.3) / 1000.0;
    // Runs from -20 to 19, so both signs of the exponent are covered. A mantissa such as 9.9993
    // also rounds up to 10.00 and must carry into the exponent.
    const int exponent = static_cast<int>(random() % 40) - 20;
    double v = mantissa * std::pow(10.0, exponent);
    if (i % 4 == 3) v = -v;
    char text[64];
    // Seventeen significant digits identify a double exactly, so both formatters start from the
    // same value.
    std::snprintf(text, sizeof text, "%.17g", v);
    icu::UnicodeString expected;
    theirs.format(v, expected);
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf8(expected), ours.Format(text, 1, "0.00E+00", "").text);
  }
}

TEST_F(DataFormatterIcuTest, DateTimeCodes) {
  // Each row pairs two spellings of one format: ICU uses M for months, m for minutes and H for the
  // 24-hour clock, while here m takes its meaning from its neighbours. The empty locale is
  // expected to match US English.
  const struct {
    const char* ours;
    const char* theirs;
    const char* locale;
    const char* icu_locale;
  } codes[] = {
      {"yyyy-mm-dd", "yyyy-MM-dd", "", "en_US"},
      {"hh:mm:ss", "HH:mm:ss", "", "en_US"},
      {"dddd mmmm d yyyy", "EEEE MMMM d yyyy", "", "en_US"},
      {"dddd mmmm d yyyy", "EEEE MMMM d yyyy", "en-US", "en_US"},
      {"dddd mmmm d yyyy", "EEEE MMMM d yyyy", "de-DE", "de_DE"},
      {"yyyy-mm-dd hh:mm:ss", "yyyy-MM-dd HH:mm:ss", "de", "de"},
  };
  DataFormatter ours;
  std::mt19937_64 random(29);
  for (const auto& c : codes) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat theirs(icu::UnicodeString::fromUTF8(c.theirs), icu::Locale(c.icu_locale), status);
    ASSERT_TRUE(U_SUCCESS(status)) << c.theirs;
    // The ICU date is built as if the serial were GMT; the machine's own time zone would shift the
    // hours and sometimes the day.
    theirs.setTimeZone(*icu::TimeZone::getGMT());
    for (int i = 0; i < 150; ++i) {
      // Whole seconds plus a tenth: ours rounds to the nearest second and
      // ICU cuts the milliseconds, which agree there.
      const double day = static_cast<double>(1 + random() % 2958000);
      // The tenth also absorbs floating-point error: near serial 2958000 neighbouring doubles are
      // about 40 microseconds apart, far less than 0.1 second.
      const double second = static_cast<double>(random() % 86400) + 0.1;
      const double serial = day + second / 86400.0;
      char text[64];
      std::snprintf(text, sizeof text, "%.12f", serial);
      // Serial 25569 is 1970-01-01, where ICU's milliseconds begin, and a day has 86400000 of
      // them.
      const double udate = (serial - 25569.0) * 86400000.0;
      icu::UnicodeString expected;
      theirs.format(udate, expected);
      SCOPED_TRACE(std::string(c.ours) + " " + c.locale + " " + text);
      EXPECT_EQ(Utf8(expected), ours.Format(text, 2, c.ours, c.locale).text);
    }
  }
}

}  // namespace
}  // namespace Common
}  // namespace zel
