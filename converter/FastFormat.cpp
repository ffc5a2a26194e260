#include "converter/FastFormat.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace zel {
namespace dravik {

namespace {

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
      return !spec.zero_pad && spec.length != Length::e_long_long;
    case 's':
    case 'c':
      return !spec.zero_pad && spec.precision < 0 && spec.length == Length::e_none;
    default:
      return false;
  }
}

bool Supported(const char* format) {
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    Spec spec;
    if (!ParseSpec(p, spec)) return false;
  }
  return true;
}

// Collects the text; counts what does not fit, as vsnprintf does.
class Sink {
 public:
  Sink(char* out, std::size_t size) : m_out(out), m_room(size ? size - 1 : 0) {}
  void Put(const char* s, std::size_t n) {
    const std::size_t fit = n < m_room - m_used_fit() ? n : m_room - m_used_fit();
    if (fit) std::memcpy(m_out + m_used_fit(), s, fit);
    m_total += n;
  }
  void Fill(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(&c, 1);
  }
  void Finish(std::size_t size) {
    if (size) m_out[m_used_fit()] = 0;
  }
  std::size_t Total() const { return m_total; }

 private:
  std::size_t m_used_fit() const { return m_total < m_room ? m_total : m_room; }
  char* m_out;
  std::size_t m_room;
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

}  // namespace

int FormatText(char* out, std::size_t size, const char* format, va_list args) {
  if (!Supported(format)) return std::vsnprintf(out, size, format, args);
  Sink sink(out, size);
  char number[512];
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
    ParseSpec(p, spec);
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
        // The precision overload of to_chars is defined to give printf's
        // text for the same precision.
        const int precision = spec.precision < 0 ? 6 : spec.precision;
        r = std::to_chars(number, end, va_arg(args, double), std::chars_format::general, precision);
        if (r.ec != std::errc()) return -1;
        PutPadded(sink, number, static_cast<std::size_t>(r.ptr - number), spec);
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
