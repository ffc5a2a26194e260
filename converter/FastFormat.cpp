#include "converter/FastFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace zel {
namespace dravik {

namespace {

using fast_format::kDigitPairs;
using fast_format::kPow10;
constexpr int kMaxExactPower = 22;

constexpr std::uint64_t kPow10Int[] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000};

// Up to this many significant digits the scaled value stays below 2^50, so
// its integer and fractional parts split exactly and every n + 0.5 is a
// double.
constexpr int kMaxFastPrecision = 15;

// Rounds |value| to `precision` significant digits: `digits` gets them as
// an integer of exactly `precision` digits, `exponent` the decimal exponent
// of the first one. One multiplication or division by an exact power of
// ten gives the scaled value, correctly rounded. Rounding is monotone and
// the halfway points n + 0.5 (like the bounds 10^p) are doubles here, so
// the rounded product lies on the same side of each as the exact product,
// or exactly on it; only then is the side unknown, and this gives up (as
// it does when the power needed is not exact) so that the caller asks the
// general routine.
bool RoundToDigits(double magnitude, int precision, std::uint64_t& digits, int& exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;
  if (biased == 0) return false;  // subnormal: far outside the exact powers anyway
  // floor(log10(2^e)); the decimal exponent of the value is this or one more.
  int x = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = precision - 1 - x;
    if (k > kMaxExactPower || k < -kMaxExactPower) return false;
    const double scaled = k >= 0 ? magnitude * kPow10[k] : magnitude / kPow10[-k];
    // Wanted: 10^(precision-1) <= scaled <= 10^precision.
    if (scaled > kPow10[precision]) {
      ++x;
      continue;
    }
    if (scaled < kPow10[precision - 1]) {
      --x;
      continue;
    }
    std::uint64_t n = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    const double fraction = scaled - static_cast<double>(n);  // exact below 2^53
    if (fraction == 0.5) return false;
    if (fraction > 0.5) ++n;
    if (n == kPow10Int[precision]) {
      n = kPow10Int[precision - 1];
      ++x;
    }
    digits = n;
    exponent = x;
    return true;
  }
  return false;
}

// Writes exactly `count` decimal digits of `n` (leading zeros included).
void WriteDigits(char* out, std::uint64_t n, int count) {
  char* p = out + count;
  while (count >= 2) {
    const unsigned pair = static_cast<unsigned>(n % 100);
    n /= 100;
    p -= 2;
    p[0] = kDigitPairs[2 * pair];
    p[1] = kDigitPairs[2 * pair + 1];
    count -= 2;
  }
  if (count) *--p = static_cast<char>('0' + n % 10);
}

// printf's "%g" layout of the `count` digits of `n` whose first has the
// decimal exponent `x`: plain when -4 <= x < precision, else with an
// exponent; trailing zeros of the fraction are not written. Pieces are
// copied in fixed blocks of kBlock bytes, so `out` needs that much room
// past the text (kGeneralChars is far more than the longest text here).
std::size_t Layout(char* out, bool negative, std::uint64_t n, int count, int x, int precision) {
  constexpr std::size_t kBlock = 16;
  static_assert(kMaxFastPrecision <= static_cast<int>(kBlock));
  char digits[2 * kBlock] = {};
  WriteDigits(digits, n, count);
  while (count > 1 && digits[count - 1] == '0') --count;
  char* p = out;
  if (negative) *p++ = '-';
  if (x < -4 || x >= precision) {
    p[0] = digits[0];
    p[1] = '.';
    std::memcpy(p + 2, digits + 1, kBlock);
    p += count > 1 ? count + 1 : 1;
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    unsigned e = static_cast<unsigned>(x < 0 ? -x : x);
    if (e >= 100) {
      *p++ = static_cast<char>('0' + e / 100);
      e %= 100;
    }
    *p++ = kDigitPairs[2 * e];
    *p++ = kDigitPairs[2 * e + 1];
  } else if (x >= 0) {
    const int whole = x + 1;
    std::memcpy(p, digits, kBlock);
    if (count <= whole) {
      std::memset(p + count, '0', kBlock);
      p += whole;
    } else {
      p[whole] = '.';
      std::memcpy(p + whole + 1, digits + whole, kBlock);
      p += count + 1;
    }
  } else {
    std::memcpy(p, "0.00000", 8);
    std::memcpy(p + 1 - x, digits, kBlock);
    p += 1 - x + count;
  }
  return static_cast<std::size_t>(p - out);
}

enum class Length { e_none, e_long, e_long_long };

struct Spec {
  bool zero_pad = false;
  int width = 0;
  int precision = -1;
  Length length = Length::e_none;
  char conversion = 0;
};

// Reads one conversion after its '%'; false for anything this formatter
// does not do itself (other flags, '*' widths, other conversions, ...).
bool ParseSpec(const char*& p, Spec& spec) {
  if (*p == '0') {
    spec.zero_pad = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9') {
    if (spec.width > 999) return false;
    spec.width = spec.width * 10 + (*p++ - '0');
  }
  if (*p == '.') {
    ++p;
    spec.precision = 0;
    while (*p >= '0' && *p <= '9') {
      if (spec.precision > 99) return false;
      spec.precision = spec.precision * 10 + (*p++ - '0');
    }
  }
  if (*p == 'l') {
    ++p;
    spec.length = Length::e_long;
    if (*p == 'l') {
      ++p;
      spec.length = Length::e_long_long;
    }
  }
  spec.conversion = *p;
  if (*p == 0) return false;
  ++p;
  switch (spec.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      return spec.precision < 0;
    case 'g':
      return !spec.zero_pad && spec.length != Length::e_long_long &&
             spec.precision <= kMaxGeneralPrecision;
    case 's':
    case 'c':
      return !spec.zero_pad && spec.precision < 0 && spec.length == Length::e_none;
    default:
      return false;
  }
}

// Collects the text; counts what does not fit, as vsnprintf does.
class Sink {
 public:
  Sink(char* out, std::size_t size) : m_pos(out), m_end(size ? out + size - 1 : out) {}
  void Put(const char* s, std::size_t n) {
    const std::size_t room = static_cast<std::size_t>(m_end - m_pos);
    const std::size_t fit = n < room ? n : room;
    if (fit) {
      std::memcpy(m_pos, s, fit);
      m_pos += fit;
    }
    m_total += n;
  }
  void Fill(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(&c, 1);
  }
  // Where `n` more bytes can be written in place, or null when they might
  // not fit; Commit then counts what was written there.
  char* Room(std::size_t n) { return static_cast<std::size_t>(m_end - m_pos) >= n ? m_pos : nullptr; }
  void Commit(std::size_t n) {
    m_pos += n;
    m_total += n;
  }
  // Ends the text with 0 when there is a buffer at all.
  void Finish(std::size_t size) {
    if (size) *m_pos = 0;
  }
  std::size_t Total() const { return m_total; }

 private:
  char* m_pos;
  char* m_end;
  std::size_t m_total = 0;
};

// A number's text padded to the width: spaces before it, or zeros after
// its sign.
void PutPadded(Sink& sink, const char* text, std::size_t n, const Spec& spec) {
  const std::size_t width = static_cast<std::size_t>(spec.width);
  if (n >= width) {
    sink.Put(text, n);
  } else if (spec.zero_pad) {
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    sink.Put(text, sign);
    sink.Fill('0', width - n);
    sink.Put(text + sign, n - sign);
  } else {
    sink.Fill(' ', width - n);
    sink.Put(text, n);
  }
}

// The whole text by the C library, from a copy of the arguments taken
// before any was read.
class SavedArgs {
 public:
  explicit SavedArgs(va_list args) { va_copy(m_args, args); }
  ~SavedArgs() { va_end(m_args); }
  SavedArgs(const SavedArgs&) = delete;
  SavedArgs& operator=(const SavedArgs&) = delete;
  int Print(char* out, std::size_t size, const char* format) {
    return std::vsnprintf(out, size, format, m_args);
  }

 private:
  va_list m_args;
};

// FormatGeneralQuick past the five-digit road.
std::size_t QuickBeyondFiveDigits(char* out, double value, int precision) {
  if (precision == 0) precision = 1;
  if (precision > kMaxFastPrecision || !std::isfinite(value)) return 0;
  if (value == 0) {
    // Both zeros; the sign of negative zero is kept, as printf does.
    if (std::signbit(value)) {
      out[0] = '-';
      out[1] = '0';
      return 2;
    }
    out[0] = '0';
    return 1;
  }
  const double magnitude = std::fabs(value);
  // A whole number with no more digits than the precision is its own
  // text: printf writes it plainly, without a point or an exponent.
  if (magnitude < kPow10[precision]) {
    const std::int64_t whole = static_cast<std::int64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
      char* p = out;
      if (value < 0) *p++ = '-';
      return static_cast<std::size_t>(std::to_chars(p, p + kGeneralChars - 1, whole).ptr - out);
    }
  }
  std::uint64_t digits;
  int exponent;
  if (!RoundToDigits(magnitude, precision, digits, exponent)) return 0;
  return Layout(out, value < 0, digits, precision, exponent, precision);
}

// FormatGeneral past the five-digit road, out of line.
[[gnu::noinline]] std::size_t GeneralBeyondFiveDigits(char* out, double value, int precision) {
  if (const std::size_t n = QuickBeyondFiveDigits(out, value, precision)) return n;
  // Near a tie, far from 1, past the quick precision, or not finite: the
  // standard routine, whose precision form gives printf's text.
  const std::to_chars_result r =
      std::to_chars(out, out + kGeneralChars, value, std::chars_format::general, precision);
  return static_cast<std::size_t>(r.ptr - out);
}

}  // namespace

std::size_t FormatGeneralQuick(char* out, double value, int precision) {
  if (precision == 5)
    if (const std::size_t n = FormatFiveDigits(out, value)) return n;
  return QuickBeyondFiveDigits(out, value, precision);
}

std::size_t FormatGeneral(char* out, double value, int precision) {
  if (precision == 5)
    if (const std::size_t n = FormatFiveDigits(out, value)) return n;
  return GeneralBeyondFiveDigits(out, value, precision);
}

int FormatText(char* out, std::size_t size, const char* format, va_list args) {
  SavedArgs saved(args);
  Sink sink(out, size);
  char number[kGeneralChars];
  for (const char* p = format; *p;) {
    const char* literal = p;
    while (*p && *p != '%') ++p;
    sink.Put(literal, static_cast<std::size_t>(p - literal));
    if (!*p) break;
    ++p;
    if (*p == '%') {
      sink.Put("%", 1);
      ++p;
      continue;
    }
    Spec spec;
    if (!ParseSpec(p, spec)) return saved.Print(out, size, format);
    std::to_chars_result r{number, std::errc()};
    char* const end = number + sizeof number;
    switch (spec.conversion) {
      case 'd':
      case 'i':
        if (spec.length == Length::e_long_long)
          r = std::to_chars(number, end, va_arg(args, long long));
        else if (spec.length == Length::e_long)
          r = std::to_chars(number, end, va_arg(args, long));
        else
          r = std::to_chars(number, end, va_arg(args, int));
        PutPadded(sink, number, static_cast<std::size_t>(r.ptr - number), spec);
        break;
      case 'u':
      case 'x':
      case 'X': {
        const int base = spec.conversion == 'u' ? 10 : 16;
        if (spec.length == Length::e_long_long)
          r = std::to_chars(number, end, va_arg(args, unsigned long long), base);
        else if (spec.length == Length::e_long)
          r = std::to_chars(number, end, va_arg(args, unsigned long), base);
        else
          r = std::to_chars(number, end, va_arg(args, unsigned int), base);
        if (spec.conversion == 'X')
          for (char* c = number; c < r.ptr; ++c)
            if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
        PutPadded(sink, number, static_cast<std::size_t>(r.ptr - number), spec);
        break;
      }
      case 'g': {
        const int precision = spec.precision < 0 ? 6 : spec.precision;
        const double value = va_arg(args, double);
        if (char* direct = spec.width == 0 ? sink.Room(kGeneralChars) : nullptr) {
          sink.Commit(FormatGeneral(direct, value, precision));
          break;
        }
        const std::size_t n = FormatGeneral(number, value, precision);
        PutPadded(sink, number, n, spec);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        const std::size_t n = std::strlen(s);
        if (n < static_cast<std::size_t>(spec.width)) sink.Fill(' ', spec.width - n);
        sink.Put(s, n);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        if (spec.width > 1) sink.Fill(' ', static_cast<std::size_t>(spec.width - 1));
        sink.Put(&c, 1);
        break;
      }
      default:
        break;
    }
  }
  sink.Finish(size);
  if (sink.Total() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return -1;
  return static_cast<int>(sink.Total());
}

}  // namespace dravik
}  // namespace zel
