// Number texts of the formatter: reading value texts (with the decimal
// re-rounding of long texts), fixed-point texts, and rendering digits into
// the slots of a pattern.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Common/DataFormatterInternal.h"
#include "Common/FormatNumber.h"

namespace zel {
namespace Common {

using namespace formatter_detail;

namespace {

// Entry i holds 10 to the power i - 16, so index 16 is 1.
constexpr double kPowersOfTen[33] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                                     1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
                                     1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,
                                     1e11,  1e12,  1e13,  1e14,  1e15,  1e16};

// +1, -1, or 0 for a zero (and for NaN: the product stays NaN).
double SignOf(double v) noexcept { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// A usable scale: powers that left the double range cannot round anything.
bool IsUsableScale(double scale) noexcept { return std::isfinite(scale) && scale != 0.0; }

// x rounded half away from zero at `decimals` places; x itself when the
// scale or the scaled value leaves the double range.
double RoundAt(double x, Int64 decimals) noexcept {
  const double d = PowerOfTen(decimals);
  if (!IsUsableScale(d)) return x;
  const double p = x * d;
  if (!std::isfinite(p)) return x;
  // Rounding the magnitude and putting the sign back sends halves away from zero: 0.125 at two
  // places is 12.5, then 13, then 0.13, and -0.125 gives -0.13. Flooring -12.5 + 0.5 directly
  // would give -12.
  return SignOf(p) * std::floor(std::fabs(p) + 0.5) / d;
}

bool ReadWhole(StringRef text, double& out) noexcept {
  out = 0.0;
  return text.ToDouble(out);
}

// The common road of ParseDouble and ParseDoubleRounded; a negative
// `decimals` means no rounding at a given place.
ParsedNumber Parse(StringRef text, Int32 decimals) noexcept {
  const StringRef t = text.Trim(' ');
  ParsedNumber r;
  // Fifteen bytes cannot hold more than 15 significant digits, so the digit count below is not
  // needed.
  if (t.size() <= 15) {
    r.ok = ReadWhole(t, r.value);
    if (r.ok && decimals >= 0) r.value = RoundAt(r.value, decimals);
    return r;
  }
  // Significant digits S, the last position read while S was 15, and the
  // last decimal point. Zeros after the first significant digit count only
  // once a non-zero digit follows them.
  const Int64 length = t.size();
  // Zeros are held back until a non-zero digit proves them significant: "0.00120" counts 2 digits,
  // while "1200.5" counts 5. Trailing zeros therefore cannot push a text over the limit of 15.
  Int64 significant = 0;
  Int64 held_zeros = 0;
  Int64 p15 = length;
  Int64 dot = length;
  bool exponent = false;
  for (Int64 i = 0; i < length; ++i) {
    const char c = t[static_cast<UInt32>(i)];
    if (c == 'E' || c == 'e') {
      exponent = true;
      break;
    }
    if (c >= '1' && c <= '9') {
      significant += held_zeros + 1;
      held_zeros = 0;
    } else if (c == '0') {
      if (significant != 0) ++held_zeros;
    } else if (c == '.') {
      dot = i;
    }
    // Keeps moving while the count stays at 15, so held zeros and a decimal point after the
    // fifteenth digit move it too.
    if (significant == 15) p15 = i;
  }
  // The scan passes over characters it does not know, such as signs and letters; a text that is no
  // number is rejected only here.
  r.ok = ReadWhole(t, r.value);
  if (!r.ok) return r;
  // The scan stops at an exponent, and digit positions would not tell decimal places there, so
  // such texts get only the rounding the caller asked for.
  if (exponent || significant <= 15) {
    if (decimals >= 0) r.value = RoundAt(r.value, decimals);
    return r;
  }
  // Decimal place of the first rounding, negative when it lies left of the point. For
  // "123456789012345678", p15 is 14 and dot is the length 18, which gives -3: the value is rounded
  // to thousands, about 123456789012346000.
  const Int64 a = p15 - dot + 1;
  const Int64 limit = std::numeric_limits<Int32>::max();
  const Int32 a32 = static_cast<Int32>(std::clamp<Int64>(a, -limit, limit));
  // Without a requested place both steps use the same one, and the second changes nothing of note.
  r.value = RoundInTwoSteps(a32, decimals < 0 ? a32 : decimals, r.value);
  return r;
}

// Shared by both StringToDouble forms and FormatDecimalText; the exception names StringToDouble in
// each case.
[[noreturn]] void ThrowNotANumber() {
  throw Exception("false", __LINE__, kSourceFile, "StringToDouble", "%s",
                  "Cannot convert from string to double");
}

// Slots filled from the left; digits beyond the last slot are dropped.
std::string FillFromLeft(StringRef pattern, const std::string& digits) {
  // Digits past the last slot are cut off, not rounded, so the value must arrive rounded. The
  // digit "5" in "0#?" gives "5" and one space: a "#" without a digit writes nothing, a "?" writes
  // a space and a "0" writes a zero.
  std::string out;
  out.reserve(size_t{pattern.size()} + 8);
  const size_t count = digits.size();
  size_t j = 0;
  const UInt32 n = pattern.size();
  for (UInt32 i = 0; i < n; ++i) {
    const char c = pattern[i];
    switch (c) {
      case '0':
        out.push_back(j < count ? digits[j] : '0');
        ++j;
        break;
      case '#':
        if (j < count) out.push_back(digits[j]);
        ++j;
        break;
      case '?':
        out.push_back(j < count ? digits[j] : ' ');
        ++j;
        break;
      case '[': {
        // A bracket run is copied as it stands; its "]" is then an
        // ordinary character.
        const UInt32 close = pattern.FindChar(']', i);
        if (close == StringRef::npos) {
          out.append(pattern.Data() + i, n - i);
          return out;
        }
        out.append(pattern.Data() + i, close - i);
        // The loop's increment then lands on the "]". Slots inside brackets take no digits: "12"
        // in "0[00]0" gives "1[00]2".
        i = close - 1;
        break;
      }
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

// Slots filled from the right with grouping; digits that find no slot go in
// front of the leftmost slot.
std::string FillFromRight(const DataFormatter& f, StringRef pattern, std::string digits) {
  // Separators are put into the digits first and then use up slots like digits do. For 1234567
  // under "#,##0" the digits become "1,234,567" and the pattern "###0"; the four slots take ",567"
  // and the remaining "1,234" is inserted in front.
  std::string stripped;
  const bool grouping = RemoveGroupSeparators(pattern, f.m_thousands_separator, stripped);
  if (grouping && !digits.empty()) {
    const size_t length = digits.size();
    // Skips the minus sign, so "-123456" becomes "-123,456" while "-123" gets no separator after
    // its sign.
    const size_t first = digits[0] == '-' ? 1 : 0;
    std::string grouped;
    grouped.reserve(length + length / 3 * f.m_thousands_separator.size() + 1);
    for (size_t i = 0; i < length; ++i) {
      if (i > first && (length - i) % 3 == 0) grouped += f.m_thousands_separator;
      grouped.push_back(digits[i]);
    }
    digits.swap(grouped);
  }

  const Int64 n = static_cast<Int64>(stripped.size());
  std::string reversed;
  reversed.reserve(stripped.size() + digits.size());
  Int64 k = static_cast<Int64>(digits.size()) - 1;
  Int64 leftmost = -1;
  // Runs from right to left and collects the output backwards, so the last digit meets the last
  // slot; the text is turned round afterwards.
  for (Int64 i = n - 1; i >= 0; --i) {
    const char c = stripped[static_cast<size_t>(i)];
    if (IsSlot(c)) {
      if (k >= 0) {
        reversed.push_back(digits[static_cast<size_t>(k)]);
      } else if (c == '0') {
        reversed.push_back('0');
      } else if (c == '?') {
        reversed.push_back(' ');
      }
      leftmost = i;
      --k;
    } else if (c == ']' && i != 0) {
      // Copied as it stands back to the nearest "[" (or to index 1); that
      // "[" (or index 0) is then read like any other character.
      Int64 j = i;
      while (j > 0 && stripped[static_cast<size_t>(j)] != '[') --j;
      for (Int64 t = i; t > j; --t) reversed.push_back(stripped[static_cast<size_t>(t)]);
      // The loop's decrement then lands on j, the "[" or index 0.
      i = j + 1;
    } else {
      reversed.push_back(c);
    }
  }
  std::string out(reversed.rbegin(), reversed.rend());
  // Everything left of the leftmost slot was copied one character for one, so its pattern index is
  // also its place in the output: 12 under "a0" gives "a2", then "a12". A pattern without slots
  // shows no digits.
  if (k >= 0 && leftmost >= 0) out.insert(static_cast<size_t>(leftmost), digits, 0, static_cast<size_t>(k + 1));
  return out;
}

}  // namespace

bool RemoveGroupSeparators(StringRef pattern, StringRef separator, std::string& out) {
  out.clear();
  out.reserve(pattern.size());
  bool grouping = false;
  const UInt32 n = pattern.size();
  UInt32 i = 0;
  while (i < n) {
    if (IsSlot(pattern[i]) && !separator.empty()) {
      // The fewest separators after which a slot follows.
      UInt32 j = i + 1;
      bool matched = false;
      // j never passes n, so the unsigned difference cannot wrap.
      while (n - j >= separator.size() &&
             std::memcmp(pattern.Data() + j, separator.Data(), separator.size()) == 0) {
        j += separator.size();
        if (j < n && IsSlot(pattern[j])) {
          matched = true;
          break;
        }
      }
      if (matched) {
        out.push_back(pattern[i]);
        out.push_back(pattern[j]);
        // The second slot is used up with the pair and does not open a new one, which is why
        // "0,0,0" keeps its second separator.
        i = j + 1;
        grouping = true;
        continue;
      }
    }
    out.push_back(pattern[i]);
    ++i;
  }
  return grouping;
}

// For e = 35 the loop takes two factors of 1e16 and leaves 3, giving 1e32 * 1e3. The result can be
// infinity or 0 for large exponents; RoundAt and RoundInTwoSteps check for that before using it.
double PowerOfTen(Int64 e) noexcept {
  double r = 1.0;
  while (e > 16) {
    r *= 1e16;
    e -= 16;
    // Stops early, since e may be in the billions and further factors change nothing.
    if (std::isinf(r)) return r;
  }
  while (e < -16) {
    r *= 1e-16;
    e += 16;
    if (r == 0.0) return r;
  }
  // e is now between -16 and 16, which keeps the index within 0 to 32.
  return r * kPowersOfTen[e + 16];
}

double RoundInTwoSteps(Int32 a, Int32 b, double x) noexcept {
  const double scale_a = PowerOfTen(a);
  const double scale_ab = PowerOfTen(Int64{a} - b);
  const double scale_b = PowerOfTen(b);
  // Scales beyond the double range would turn every value into 0 or NaN.
  if (!IsUsableScale(scale_a) || !IsUsableScale(scale_ab) || !IsUsableScale(scale_b)) return x;
  double y = x * scale_a;
  if (!std::isfinite(y)) return x;
  // Dividing by scale_ab moves the rounded number from a places to b places for the second
  // rounding. The order shows in the result: 0.46875 with a = 1 and b = 0 goes to 5, then 0.5,
  // then 1, where a single rounding would give 0.
  y = SignOf(y) * std::floor(std::fabs(y) + 0.5) / scale_ab;
  return SignOf(y) * std::floor(std::fabs(y) + 0.5) / scale_b;
}

ParsedNumber ParseDouble(StringRef text) noexcept { return Parse(text, -1); }

ParsedNumber ParseDoubleRounded(StringRef text, Int32 decimals) noexcept {
  return Parse(text, decimals < 0 ? -1 : decimals);
}

double StringToDouble(StringRef text) {
  const ParsedNumber r = ParseDouble(text);
  if (!r.ok) ThrowNotANumber();
  return r.value;
}

double StringToDouble(StringRef text, Int32 decimals) {
  const ParsedNumber r = ParseDoubleRounded(text, decimals);
  if (!r.ok) ThrowNotANumber();
  return r.value;
}

std::string NumberToText(double value, UInt64 precision) {
  if (precision == kFormatAutomaticPrecision) return DoubleToText(value);
  // Capped one below kAutomaticPrecision, so a large count given by the caller is not taken for
  // the automatic setting.
  return DoubleToText(value, static_cast<UInt32>(std::min<UInt64>(precision, kAutomaticPrecision - 1)));
}

std::string FillDigitSlots(const DataFormatter& formatter, StringRef pattern, StringRef alignment,
                           Int32 leading_zeros, UInt64 precision, double value) {
  // Values within 1e-10 of a whole number count as that number.
  double snapped = value;
  const double up = std::ceil(value);
  if (std::fabs(up - value) < 1e-10) {
    snapped = up;
  } else {
    const double down = std::floor(value);
    if (std::fabs(down - value) < 1e-10) snapped = down;
  }
  std::string digits;
  if (leading_zeros > 0) digits.assign(static_cast<size_t>(leading_zeros), '0');
  digits += NumberToText(snapped, precision);
  // A lone zero counts as no digits, so the slots decide: "0" shows 0 and "#" shows nothing. With
  // leading zeros in front the text is longer and is kept.
  if (digits == "0") digits.clear();
  if (alignment == StringRef("right")) return FillFromLeft(pattern, digits);
  return FillFromRight(formatter, pattern, std::move(digits));
}

std::string FillFractionDigits(const DataFormatter& formatter, StringRef digits, StringRef pattern,
                               StringRef alignment, UInt32 precision) {
  // Reading the digits as a number would lose their leading zeros, so they are counted here and
  // put back by FillDigitSlots: "05" becomes one zero and the value 5. Digits that are all zeros
  // leave an empty rest, which counts as 0.
  UInt32 zeros = 0;
  while (zeros < digits.size() && digits[zeros] == '0') ++zeros;
  const StringRef rest = digits.SubStr(static_cast<int>(zeros));
  double value = 0.0;
  if (rest.empty() || !rest.ToDouble(value)) value = 0.0;
  return FillDigitSlots(formatter, pattern, alignment, static_cast<Int32>(zeros), precision, value);
}

std::pair<std::string, double> FormatFixed(UInt64 decimals, double value) {
  // A double has at most 1074 decimals; every digit after them is 0.
  constexpr UInt64 kMostDigits = 1100;
  const UInt64 written = std::min(decimals, kMostDigits);
  // The largest double has 309 integer digits; with a sign, a point and the capped decimals it
  // fits.
  char buffer[330 + kMostDigits];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 static_cast<int>(written))
                       .ptr;
  std::pair<std::string, double> r;
  r.first.assign(buffer, end);
  // Read back as stream extraction does: texts that are no number give 0.
  r.second = 0.0;
  // Infinity and NaN keep their text without zeros appended, and their number stays 0.
  if (std::isfinite(value)) {
    double back = 0.0;
    if (std::from_chars(buffer, end, back).ec == std::errc()) r.second = back;
    if (decimals > written) r.first.append(static_cast<size_t>(decimals - written), '0');
  }
  return r;
}

// The value "1234.5" with 2 decimals, "#,##0" and "00" becomes "1234.50", is split into "1234" and
// "50", and gives "1,234.50" when the separators are "," and ".".
std::string FormatDecimalText(const DataFormatter& formatter, StringRef value_text, UInt32 decimals,
                              StringRef integer_pattern, StringRef fraction_pattern) {
  const double limit = std::numeric_limits<Int32>::max();
  // Limited before the cast, because a count above the Int32 range would turn negative and switch
  // the rounding off.
  const double x = StringToDouble(value_text, static_cast<Int32>(std::min<double>(decimals, limit)));
  const std::string fixed = FormatFixed(decimals, x).first;
  const StringRef text(fixed);
  const UInt32 point = text.FindChar('.');
  const StringRef integer = point == StringRef::npos ? text : text.SubStr(0, point);
  // Stands in when there is no fraction, as with 0 decimals, so the slots of the fraction pattern
  // are still filled.
  StringRef fraction("0");
  if (point != StringRef::npos) {
    UInt32 from = point;
    while (from < text.size() && text[from] == '.') ++from;
    const UInt32 to = text.FindChar('.', from);
    const StringRef piece = text.SubStr(static_cast<int>(from), to == StringRef::npos ? StringRef::npos : to - from);
    if (!piece.empty()) fraction = piece;
  }
  // The sign is no digit and must not reduce the precision left for the fraction, which is 15
  // minus this count and at least 1.
  const Int64 integer_digits = Int64{integer.size()} - (integer.StartsWithChar('-') ? 1 : 0);
  const ParsedNumber iv = ParseDouble(integer);
  if (!iv.ok) ThrowNotANumber();
  std::string out = FillDigitSlots(formatter, integer_pattern, StringRef(), 0, kFormatAutomaticPrecision, iv.value);
  out += formatter.m_decimal_separator;
  out += FillFractionDigits(formatter, fraction, fraction_pattern, "right",
                            static_cast<UInt32>(std::max<Int64>(15 - integer_digits, 1)));
  return out;
}

void RoundNAndAssignResultValue(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_str1)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                      "RoundNAndAssignResultValue");
  }
  const double x = StringToDouble(Bottom(f).m_value);
  const double sign = x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
  const double rounded = sign * std::floor(std::fabs(x) + 0.5);
  // The rounded number replaces the value for later steps too, and the text below is made from it:
  // "-2.5" is stored as "-3".
  f.MutableBottom().m_value = NumberToText(rounded);
  std::string out = FillDigitSlots(f, *Top(f).m_str1, StringRef(), 0, kFormatAutomaticPrecision,
                                   StringToDouble(Bottom(f).m_value));
  PushString(f, std::move(out));
  // Takes the text just pushed straight into the result, so the return stack ends as it began.
  // FormatAsNumberDecimal instead leaves its text there for a following step.
  AssignResultValue(f);
  f.m_variable_stack.pop_back();
}

void FormatAsNumberDecimal(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_int1 && Top(f).m_str1 && Top(f).m_str2)) {
    ThrowPrecondition(
        "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_int1 && "
        "object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2",
        "FormatAsNumberDecimal");
  }
  // References into the top record, so it is popped only after the text is complete.
  const auto& top = Top(f);
  std::string out = FormatDecimalText(f, Bottom(f).m_value, static_cast<UInt32>(*top.m_int1), *top.m_str1,
                                      *top.m_str2);
  PushString(f, std::move(out));
  f.m_variable_stack.pop_back();
}

}  // namespace Common
}  // namespace zel
