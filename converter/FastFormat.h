// printf-style formatting for the converter's output: the same text as
// std::vsnprintf, produced without the C library's general machinery for
// the conversions the converter writes over and over (numbers as "%.5g",
// integers, hexadecimal bytes, strings). Anything else is handed to
// std::vsnprintf.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zel {
namespace dravik {

// Like std::vsnprintf: writes at most `size` bytes including the final 0
// into `out` and returns the length the whole text has (negative on a
// format error). `args` is left unusable, as after std::vsnprintf.
int FormatText(char* out, std::size_t size, const char* format, va_list args);

// Room that FormatGeneral needs for any precision up to kMaxGeneralPrecision.
constexpr std::size_t kGeneralChars = 128;
constexpr int kMaxGeneralPrecision = 99;

// The text of printf's "%.<precision>g" for `value` (C locale, no flags),
// written into `out` without a final 0; returns its length. `precision` is
// 0 to kMaxGeneralPrecision; `out` holds at least kGeneralChars bytes.
std::size_t FormatGeneral(char* out, double value, int precision);

// The quick road of FormatGeneral alone: the same text for finite values
// with 1 to 15 significant digits, or 0 when the value lies too close to a
// rounding tie (or too far from 1) for one scaling to decide its digits.
std::size_t FormatGeneralQuick(char* out, double value, int precision);

namespace fast_format {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The powers of ten from 1e-4 to 1e5 as doubles (those below 1 are the
// doubles just above them), by decade.
constexpr int kDecadeOffset = 4;
constexpr double kDecades[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5};

}  // namespace fast_format

// "%.5g" of a non-zero value whose text has no exponent (from 1e-4 up to
// what rounds below 1e5): the form every coordinate, size and position of
// a page takes. Writes at most 16 bytes into `out` (of which the text is
// at most 11) and returns the text's length, or 0 for any other value,
// and for a value too close to a rounding tie to decide here, which
// FormatGeneral then writes. Inline: position lists call it for every
// character of a page.
[[gnu::always_inline]] inline std::size_t FormatFiveDigits(char* out, double value) noexcept {
  using namespace fast_format;
  // The digits are placed as the bytes of a word: little-endian machines only.
  if constexpr (std::endian::native != std::endian::little) return 0;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const double magnitude = std::bit_cast<double>(bits & ~(std::uint64_t{1} << 63));
  if (!(magnitude >= 1e-4) || !(magnitude < 1e5)) return 0;
  // The decade is found by comparisons, which are exact: 1e-1 to 1e-4 are
  // the doubles just above those powers, and no double lies between. The
  // binary exponent gives the decade or the one below it (floor(e * log10
  // 2)); one comparison with the next power tells which. No branch: page
  // numbers wander between decades.
  const int binary = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
  const int below = (binary * 78913) >> 18;
  int x = below + (magnitude >= kDecades[below + 1 + kDecadeOffset]);
  // The scaled value is correctly rounded, and n + 0.5 is a double here:
  // it lies on the same side of each halfway point as the exact product,
  // or on it, where the side is unknown and the general routine decides.
  const double scaled = magnitude * kPow10[4 - x];
  unsigned n = static_cast<unsigned>(scaled);
  const double fraction = scaled - static_cast<double>(n);
  if (fraction == 0.5) return 0;
  n += fraction > 0.5;
  if (n == 100000) {
    if (x == 4) return 0;
    n = 10000;
    ++x;
  }
  // The five digits as the bytes of one word, first digit lowest, '0'
  // after them: stored whole, never read back through memory (a load of
  // bytes stored one by one waits for them).
  // n / 10^4 as a 32.32 fixed-point number (the factor is 2^32 / 10^4
  // rounded up, exact for every five-digit n): the whole part is the first
  // digit, and each multiplication of the fraction by 100 brings the next
  // two into the whole part.
  constexpr std::uint64_t kFraction = 0xFFFFFFFF;
  std::uint64_t f = std::uint64_t{n} * 429497;
  const unsigned first = static_cast<unsigned>(f >> 32);
  f = (f & kFraction) * 100;
  const unsigned second = static_cast<unsigned>(f >> 32);
  f = (f & kFraction) * 100;
  const unsigned third = static_cast<unsigned>(f >> 32);
  std::uint16_t high_pair, low_pair;
  std::memcpy(&high_pair, kDigitPairs + 2 * second, 2);
  std::memcpy(&low_pair, kDigitPairs + 2 * third, 2);
  const std::uint64_t word = static_cast<std::uint64_t>('0' + first) | std::uint64_t{high_pair} << 8 |
                             std::uint64_t{low_pair} << 24 | std::uint64_t{0x303030} << 40;
  // The digits written: up to the last that is not '0'. The bytes of the
  // five digits that are '0' become zeros; the first digit never is one,
  // so the highest byte left standing is the last digit kept.
  const std::uint64_t kept = (word ^ 0x3030303030) & 0xFFFFFFFFFF;
  const int count = 5 - ((std::countl_zero(kept) - 24) >> 3);
  char* p = out;
  *p = '-';
  p += bits >> 63;
  if (x >= 0) {
    // Everything written; the length tells whether the point and what
    // follows it belong to the text.
    const int whole = x + 1;
    std::memcpy(p, &word, 8);
    p[whole] = '.';
    const std::uint64_t rest = word >> (8 * whole);
    std::memcpy(p + whole + 1, &rest, 8);
    return static_cast<std::size_t>(p - out) + static_cast<std::size_t>(count <= whole ? whole : count + 1);
  }
  std::memcpy(p, "0.000000", 8);
  std::memcpy(p + 1 - x, &word, 8);
  return static_cast<std::size_t>(p + 1 - x + count - out);
}

}  // namespace dravik
}  // namespace zel
