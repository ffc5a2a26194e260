#include "Common/FormatNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zel {

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimals that give about 15 significant digits for `value`.
Int32 AutomaticPrecision(double value) {
  if (value == 0.0 || !std::isfinite(value)) return 0;
  const double magnitude = std::floor(std::log(std::fabs(value)) * 0.4342944819032518);
  const Int32 precision = 15 - static_cast<Int32>(magnitude);
  return precision < 0 ? 0 : precision;
}

}  // namespace

std::string DoubleToText(double value, UInt32 precision) {
  // Whole numbers of up to 15 digits come out as their digits whatever the
  // precision: the decimals would all be zeros and are dropped.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char digits[24];
    char* p = digits;
    if (std::signbit(value)) *p++ = '-';
    p = std::to_chars(p, digits + sizeof digits, static_cast<Int64>(std::fabs(value))).ptr;
    return std::string(digits, p);
  }
  // No double needs more than 1074 decimals; larger requests only cost memory.
  constexpr UInt32 kMostDecimals = 1100;
  const Int32 p = precision == kAutomaticPrecision
                      ? AutomaticPrecision(value)
                      : static_cast<Int32>(precision < kMostDecimals ? precision : kMostDecimals);
  // to_chars writes the C locale's form ('.' and no grouping) whatever the
  // process's locales are.
  char buffer[330 + kMostDecimals];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, p).ptr;
  std::string text(buffer, end);
  RoundToSignificantDigits(text, 15, false);
  return text;
}

void RoundToSignificantDigits(std::string& text, UInt32 digits, bool count_leading_zeros) {
  if (!text.empty() && digits != 0) {
    // The last kept digit: the one that brings the count to `digits`.
    size_t last = text.size() - 1;
    UInt32 counted = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '1' && c <= '9') {
        ++counted;
      } else if (c == '0' && (counted != 0 || count_leading_zeros)) {
        ++counted;
      } else {
        continue;
      }
      if (counted == digits) {
        last = i;
        break;
      }
    }
    // Digits after it become zeros; the first of them decides rounding up.
    int increment = 0;
    bool first_after = true;
    for (size_t i = last + 1; i < text.size(); ++i) {
      if (!IsDigit(text[i])) continue;
      if (first_after) {
        increment = text[i] >= '5' ? 1 : 0;
        first_after = false;
      }
      text[i] = '0';
    }
    if (increment != 0) {
      bool carry = true;
      for (size_t i = last + 1; i-- > 0;) {
        if (!IsDigit(text[i])) continue;
        if (text[i] == '9') {
          text[i] = '0';
        } else {
          ++text[i];
          carry = false;
          break;
        }
      }
      if (carry) text.insert(text[0] == '-' ? 1 : 0, 1, '1');
    }
  }
  const size_t separator = text.find_last_of(".,");
  if (separator != std::string::npos) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '0') --end;
    if (end == separator + 1) end = separator;
    text.resize(end);
  }
}

UInt32 ParseIntPrefix(const char* text, Int32& out) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (end == text) return 0;
  out = static_cast<Int32>(static_cast<UInt32>(static_cast<unsigned long>(v)));
  return static_cast<UInt32>(end - text);
}

UInt32 ParseDoublePrefix(const char* text, double& out) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return 0;
  out = v;
  return static_cast<UInt32>(end - text);
}

}  // namespace zel
