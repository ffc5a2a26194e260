// Number texts: a double as a short decimal text, significant-digit
// rounding of such texts, and prefix parsers over strtol and strtod.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {

inline constexpr UInt32 kAutomaticPrecision = 0xFFFFFFFFu;

// Fixed notation with `precision` decimals (by default enough for 15
// significant digits), rounded to 15 significant digits, without trailing
// zeros after the decimal point. NaN and infinities give "nan", "inf", "-inf".
std::string DoubleToText(double value, UInt32 precision = kAutomaticPrecision);

// Rounds the decimal text in place to `digits` significant digits (0: no
// cut), counting leading zeros only when `count_leading_zeros` is set, then
// drops zeros at the end after the last '.' or ',' (and that separator when
// nothing follows it).
void RoundToSignificantDigits(std::string& text, UInt32 digits, bool count_leading_zeros);

// strtol in base 0 / strtod over a zero-terminated text: the number of
// characters consumed, 0 when none (then `out` is untouched).
UInt32 ParseIntPrefix(const char* text, Int32& out);
UInt32 ParseDoublePrefix(const char* text, double& out);

}  // namespace zel
