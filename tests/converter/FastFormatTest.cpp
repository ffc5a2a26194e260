// The converter's formatter gives exactly the C library's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "converter/FastFormat.h"

namespace zel {
namespace dravik {
namespace {

struct Result {
  std::string text;
  int length;
  bool operator==(const Result&) const = default;
};

// Both formatters into a buffer of `size` bytes (0: no buffer at all).
Result Fast(std::size_t size, const char* format, ...) {
  char buffer[600];
  va_list args;
  va_start(args, format);
  const int n = FormatText(size ? buffer : nullptr, size, format, args);
  va_end(args);
  return {size ? std::string(buffer) : std::string(), n};
}

Result Libc(std::size_t size, const char* format, ...) {
  char buffer[600];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(size ? buffer : nullptr, size, format, args);
  va_end(args);
  return {size ? std::string(buffer) : std::string(), n};
}

#define EXPECT_SAME(size, ...) EXPECT_EQ(Fast(size, __VA_ARGS__), Libc(size, __VA_ARGS__)) << #__VA_ARGS__

TEST(FastFormat, MatchesTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double v : {0.0, -0.0, 1.0, -1.5, 0.1, 12.996, 100000.0, 123456.0, 1e-5, 0.00012345678, 1e21,
                         -3.1415926535, 65535.5, 1e300, 5e-324, inf, -inf, nan}) {
    SCOPED_TRACE(v);
    EXPECT_SAME(600, "M%.5g %.5g", v, -v);
    EXPECT_SAME(600, "%.8g|%g|%.0g|%.1g|%.17g|%10.3g|%lg", v, v, v, v, v, v, v);
  }
  EXPECT_SAME(600, "fill:#%02X%02X%02X;", 0, 171, 255);
  EXPECT_SAME(600, "%d %i %5d %05d %-d|%u %x %X %08x", -42, 7, -42, -42, 3, 4000000000u, 0xBEEFu, 0xBEEFu, 0xABu);
  EXPECT_SAME(600, "%lld %llu %ld %lu %lld", -9000000000000LL, 18000000000000000000ULL, -5L, 5UL,
              std::numeric_limits<long long>::min());
  EXPECT_SAME(600, "id=\"%s\" %3s %c%3c 100%%", "clp1", "a", 'x', 'y');
  EXPECT_SAME(600, "%s", static_cast<const char*>(nullptr));
  // Conversions left to the C library.
  EXPECT_SAME(600, "%+.3f %e %-6d| %*d %zu %hd %.2s %p", 1.5, 2.5, 4, 3, 9, std::size_t{5}, short{6}, "abc",
              static_cast<void*>(nullptr));
  // Truncation: the length stays that of the whole text.
  for (std::size_t size : {0u, 1u, 2u, 5u, 9u}) {
    SCOPED_TRACE(size);
    EXPECT_SAME(size, "M%.5g %.5g", 12.996, 4.25);
    EXPECT_SAME(size, "#%02X%02X", 1, 2);
  }
  // A number written where the room ends: in place while it surely fits,
  // else through a copy that is cut.
  const std::string lead(120, 'x');
  for (std::size_t size = 120; size <= 2 * kGeneralChars + 20; ++size) {
    SCOPED_TRACE(size);
    EXPECT_SAME(size, "%s%.5g|%.8g %s%.5g", lead.c_str(), -1.2345678e-5, 65535.5, lead.c_str(), 0.125);
  }
}

TEST(FastFormat, RandomNumbersMatch) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    // Values near the rounding boundaries of five digits.
    const double w = std::round(v * 1e5) / 1e5 + 5e-6;
    ASSERT_EQ(Fast(600, "%.5g %.8g %.5g", v, v, w), Libc(600, "%.5g %.8g %.5g", v, v, w)) << v;
  }
}


// Compares the number formatter with snprintf over many values; reports the
// first few differences only, so a broken sweep stays readable.
class NumberCheck {
 public:
  // Checks `v` and -v at `precision` through the public road, and the quick
  // road alone whenever it answers.
  void Check(double v, int precision) {
    CheckOne(v, precision);
    CheckOne(-v, precision);
  }
  void CheckAllPrecisions(double v) {
    for (int p = 0; p <= 17; ++p) Check(v, p);
  }
  long Checked() const { return m_checked; }
  long Quick() const { return m_quick; }

 private:
  void CheckOne(double v, int precision) {
    char expected[kGeneralChars];
    const int want = std::snprintf(expected, sizeof expected, "%.*g", precision, v);
    char got[kGeneralChars];
    const std::size_t n = FormatGeneral(got, v, precision);
    ++m_checked;
    Compare("FormatGeneral", got, n, expected, want, v, precision);
    const std::size_t q = FormatGeneralQuick(got, v, precision);
    if (q) {
      ++m_quick;
      Compare("FormatGeneralQuick", got, q, expected, want, v, precision);
    }
  }
  void Compare(const char* what, const char* got, std::size_t n, const char* expected, int want, double v,
               int precision) {
    if (n == static_cast<std::size_t>(want) && std::memcmp(got, expected, n) == 0) return;
    if (++m_failures > 10) return;
    ADD_FAILURE() << what << " of " << std::hexfloat << v << std::defaultfloat << " at precision " << precision
                  << ": \"" << std::string(got, n) << "\", printf \"" << expected << "\"";
  }
  long m_checked = 0;
  long m_quick = 0;
  int m_failures = 0;
};

double Decimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(FastFormat, PowersOfTenAndTheirNeighbours) {
  NumberCheck check;
  for (int e = -325; e <= 308; ++e) {
    const double v = Decimal("1e" + std::to_string(e));
    for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL)}) check.CheckAllPrecisions(w);
  }
}

TEST(FastFormat, DecimalTiesAndCarries) {
  // The double nearest to a decimal halfway point lies just above or below
  // it; a few units away on either side the rounding is decided.
  NumberCheck check;
  std::mt19937_64 random(11);
  for (int precision : {1, 2, 4, 5, 8, 12, 15}) {
    const long long low = static_cast<long long>(std::pow(10.0, precision - 1));
    std::uniform_int_distribution<long long> digits(low, 10 * low - 1);
    for (int e = -30; e <= 30; ++e) {
      for (int i = 0; i < 40; ++i) {
        // All nines carry into the next power of ten.
        const long long n = i == 0 ? 10 * low - 1 : i == 1 ? low : digits(random);
        double v = Decimal(std::to_string(n) + "5e" + std::to_string(e - precision));
        for (int step = 0; step < 3; ++step) v = std::nextafter(v, 0.0);
        for (int step = 0; step < 7; ++step, v = std::nextafter(v, HUGE_VAL)) check.Check(v, precision);
      }
    }
  }
}

// Every five-digit mantissa, as a whole number, with the point inside and
// below 1: each digit pair of the five-digit road at every value.
TEST(FastFormat, EveryFiveDigitMantissa) {
  NumberCheck check;
  for (int n = 10000; n <= 99999; ++n)
    for (const double scale : {1.0, 1e3, 1e8}) check.Check(n / scale, 5);
}

TEST(FastFormat, ExactBinaryTiesRoundToEven) {
  // Odd multiples of 2^-j have j decimals ending in 5: at one digit fewer
  // than they have they sit exactly on a tie, which printf sends to even.
  NumberCheck check;
  for (const double v : {0.5, 1.5, 2.5, 0.125, 0.375, 12345.5, 12346.5, 99999.5, 1234.5, 0.0625, 9.5})
    check.CheckAllPrecisions(v);
  std::mt19937_64 random(5);
  for (int j = 1; j <= 30; ++j) {
    std::uniform_int_distribution<long long> odd(0, (1LL << std::min(j + 20, 52)) - 1);
    for (int i = 0; i < 200; ++i) check.CheckAllPrecisions(std::ldexp(static_cast<double>(2 * odd(random) + 1), -j));
  }
  for (long long n = 1; n < 2000000; n += 7) check.Check(static_cast<double>(n) + 0.5, 6);
}

TEST(FastFormat, WholeNumbersAtEveryPrecision) {
  // Whole numbers are written plainly while they have at most as many
  // digits as the precision, and rounded into an exponent form past it.
  NumberCheck check;
  for (int e = 0; e <= 16; ++e) {
    const double p = std::pow(10.0, e);
    for (const double v : {p - 1, p, p + 1, 2 * p, 5 * p - 1, 9 * p + 1}) check.CheckAllPrecisions(v);
  }
  for (int n = 0; n <= 2000; ++n) check.Check(n, 8);
  std::mt19937_64 random(13);
  std::uniform_int_distribution<std::int64_t> whole(0, std::int64_t{1} << 53);
  for (int i = 0; i < 3000; ++i) {
    const double v = static_cast<double>(whole(random) >> (i % 50));
    check.CheckAllPrecisions(v);
  }
  EXPECT_GT(check.Quick(), check.Checked() / 2);
}

TEST(FastFormat, ExtremesAndSpecialValues) {
  NumberCheck check;
  const double subnormal_max = std::nextafter(std::numeric_limits<double>::min(), 0.0);
  for (const double v : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), subnormal_max,
                         std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), 1e-5, 9.99995e-5,
                         0.0001, 0.000099999, 99999.4, 99999.5, 999995.0, 1e15, 1e16, 1e22, 1e23, 1e-22, 1e-23})
    check.CheckAllPrecisions(v);
  std::mt19937_64 random(3);
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t bits = random() & ((std::uint64_t{1} << 52) - 1);  // a subnormal
    double v;
    std::memcpy(&v, &bits, sizeof v);
    check.Check(v, 5);
  }
  // Not-finite values keep the text they had: the C library's.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double v : {inf, -inf, nan, -nan}) {
    SCOPED_TRACE(v);
    EXPECT_SAME(600, "%.5g %.8g %g %.4g", v, v, v, v);
    check.Check(v, 5);
  }
}

TEST(FastFormat, FiveDigitsAcrossThePlainDecades) {
  // "%.5g" without an exponent (1e-4 up to 1e5) is what pages are written
  // in: five-digit values at every decade of that range, their neighbours,
  // the halfway points between them (which carry into the next decade at
  // 9999.95 and the like), negated too.
  NumberCheck check;
  for (int e = -5; e <= 5; ++e) {
    for (int n = 10000; n < 100000; n += 11) {
      const double v = Decimal(std::to_string(n) + "e" + std::to_string(e - 4));
      const double half = Decimal(std::to_string(n) + "5e" + std::to_string(e - 5));
      for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL), half,
                             std::nextafter(half, 0.0), std::nextafter(half, HUGE_VAL)})
        check.Check(w, 5);
    }
  }
  // Only values next to a halfway point are left to the standard routine.
  EXPECT_GT(check.Quick(), check.Checked() * 3 / 4);
}

TEST(FastFormat, RandomValuesOfEveryKind) {
  NumberCheck check;
  std::mt19937_64 random(2024);
  // Any bit pattern: every exponent, NaNs and infinities included.
  for (int i = 0; i < 60000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    for (int precision : {4, 5, 8}) check.Check(v, precision);
  }
  // Page coordinates and scales over the range the converter meets. The
  // quick road answers for nearly all of them: a fallback on every value
  // would pass the comparisons and still be slow.
  NumberCheck page;
  std::uniform_real_distribution<double> log_scale(-7.0, 8.0);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::pow(10.0, log_scale(random));
    for (int precision : {4, 5, 8}) page.Check(v, precision);
  }
  EXPECT_GT(page.Quick(), page.Checked() * 999 / 1000) << page.Quick() << " of " << page.Checked();
  // Short decimals as content streams write them, and after a division by
  // a scale, as text positions are.
  std::uniform_int_distribution<int> count(0, 9999999);
  std::uniform_int_distribution<int> places(0, 6);
  for (int i = 0; i < 60000; ++i) {
    const double v = count(random) / std::pow(10.0, places(random));
    for (int precision : {4, 5, 8}) check.Check(v, precision);
    check.Check(v / 11.955, 5);
  }
  // Every precision once in a while.
  std::uniform_int_distribution<int> any_precision(0, 17);
  for (int i = 0; i < 20000; ++i) check.Check(std::pow(10.0, 3 * log_scale(random)), any_precision(random));
}

}  // namespace
}  // namespace dravik
}  // namespace zel
