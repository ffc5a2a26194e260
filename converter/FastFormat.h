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

}  // namespace dravik
}  // namespace zel
