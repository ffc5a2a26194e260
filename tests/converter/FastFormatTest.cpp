// The converter's formatter gives exactly the C library's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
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

}  // namespace
}  // namespace dravik
}  // namespace zel
