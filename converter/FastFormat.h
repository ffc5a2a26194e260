// printf-style formatting for the converter's output: the same text as
// std::vsnprintf, produced without the C library's general machinery for
// the conversions the converter writes over and over (numbers as "%.5g",
// integers, hexadecimal bytes, strings). Anything else is handed to
// std::vsnprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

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

}  // namespace dravik
}  // namespace zel
