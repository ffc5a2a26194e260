// Fractions ("# ?/8", "# ??/??") and scientific notation ("0.00E+00",
// "##0.0E+0") of the format machine.
#include <cmath>
#include <limits>

#include "Common/DataFormatterInternal.h"

namespace zel {
namespace Common {

using namespace formatter_detail;

namespace {

// Most denominator slots searched: 10^19 - 1 is the largest such bound
// that fits 64 bits.
constexpr UInt32 kMostDenominatorSlots = 19;

struct Fraction {
  UInt64 num;
  UInt64 den;
};

// A mediant k*F + B as a 65-bit pair of numbers (the last mediant of a run
// can pass 2^64 when the bound is near it).
struct WideFraction {
  UInt64 num;
  bool num_carry;
  UInt64 den;
  bool den_carry;
};

// The value 2^64 * carry + low rounded once to a double.
double WideToDouble(UInt64 low, bool carry) noexcept {
  if (!carry) return static_cast<double>(low);
  // Halved, with the dropped bit kept as a sticky bit, so that the one
  // rounding to 53 bits is that of the exact value.
  const UInt64 half = (UInt64{1} << 63) | (low >> 1) | (low & 1);
  return static_cast<double>(half) * 2.0;
}

double ValueOf(const WideFraction& c) noexcept {
  return WideToDouble(c.num, c.num_carry) / WideToDouble(c.den, c.den_carry);
}

// k*fixed + moving for 1 <= k <= last, where `last` is the first k whose
// denominator passes the bound; only that last one can carry.
WideFraction Mediant(const Fraction& fixed, const Fraction& moving, UInt64 k, UInt64 last) noexcept {
  WideFraction c{};
  const UInt64 base = k < last ? k : k - 1;
  c.num = base * fixed.num + moving.num;
  c.den = base * fixed.den + moving.den;
  if (k == last) {
    const UInt64 num = c.num + fixed.num;
    const UInt64 den = c.den + fixed.den;
    c.num_carry = num < c.num;
    c.den_carry = den < c.den;
    c.num = num;
    c.den = den;
  }
  return c;
}

// The fraction of a comparison that ends the descent on an exact hit.
std::pair<UInt64, UInt64> OnHit(const WideFraction& c, const Fraction& lower, const Fraction& upper,
                                UInt64 bound) noexcept {
  if (!c.den_carry && c.den <= bound) return {c.num, c.den};
  if (upper.den <= lower.den) return {lower.num, lower.den};
  return {upper.num, upper.den};
}

std::string FillInteger(const DataFormatter& f, StringRef pattern, double value) {
  return FillDigitSlots(f, pattern, StringRef(), 0, kFormatAutomaticPrecision, value);
}

// The denominator given in the code ("8" of "# ?/8"), or 1 when it does not
// fit a signed 32-bit number.
UInt64 FixedDenominator(StringRef digits) noexcept {
  UInt64 k = 0;
  for (char c : digits) {
    k = k * 10 + static_cast<UInt64>(c - '0');
    if (k > static_cast<UInt64>(std::numeric_limits<Int32>::max())) return 1;
  }
  return k;
}

}  // namespace

std::pair<UInt64, UInt64> ApproximateFraction(UInt64 max_denominator, double x) {
  // The Stern-Brocot descent, taken one run of mediants in one direction at
  // a time: within a run the mediants are k*F + B for the bound F that
  // stays, and the first k whose comparison turns is found by halving (the
  // mediants of a run fall monotonically towards F; their quotients do so
  // exactly while the terms stay below 2^53, that is up to 15 slots).
  const UInt64 bound = max_denominator;
  Fraction lower{0, 1};
  Fraction upper{1, 1};
  // A fraction whose denominator passed the bound, kept as passed even when
  // the exact one does not fit 64 bits.
  auto narrow = [](const WideFraction& c) {
    return Fraction{c.num, c.den_carry ? std::numeric_limits<UInt64>::max() : c.den};
  };
  while (lower.den <= bound && upper.den <= bound) {
    const WideFraction first = Mediant(lower, upper, 1, (bound - upper.den) / lower.den + 1);
    const double c1 = ValueOf(first);
    if (x == c1) return OnHit(first, lower, upper, bound);
    const bool upper_moves = x < c1 || std::isnan(x);
    Fraction& moving = upper_moves ? upper : lower;
    Fraction& fixed = upper_moves ? lower : upper;
    const Fraction start = moving;
    const UInt64 last = (bound - start.den) / fixed.den + 1;
    auto goes_on = [&](UInt64 k) {
      const double v = ValueOf(Mediant(fixed, start, k, last));
      return upper_moves ? (x < v || std::isnan(x)) : x > v;
    };
    // The first k in [2, last] whose mediant no longer moves this bound;
    // last + 1 when every one does.
    UInt64 lo = 2;
    UInt64 hi = last + 1;
    while (lo < hi) {
      const UInt64 mid = lo + (hi - lo) / 2;
      if (goes_on(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo > last) {
      // The run went on until the moving bound passed the limit.
      moving = narrow(Mediant(fixed, start, last, last));
      break;
    }
    const WideFraction turn = Mediant(fixed, start, lo, last);
    moving = narrow(Mediant(fixed, start, lo - 1, last));
    if (x == ValueOf(turn)) return OnHit(turn, lower, upper, bound);
    // The comparison turned: the other bound takes this mediant.
    fixed = narrow(turn);
  }
  if (lower.den > bound) return {upper.num, upper.den};
  return {lower.num, lower.den};
}

void FormatAsNumberFractial(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_str1 && Top(f).m_str2 && Top(f).m_str3)) {
    ThrowPrecondition(
        "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1 && "
        "object.m_variable_stack.back().m_str2 && object.m_variable_stack.back().m_str3",
        "FormatAsNumberFractial");
  }
  const auto& top = Top(f);
  const std::string& whole_pattern = *top.m_str1;
  const std::string& numerator_pattern = *top.m_str2;
  std::string denominator_pattern = *top.m_str3;

  const double v = StringToDouble(Bottom(f).m_value);
  const double a = std::fabs(v);
  const double fraction = a - std::floor(a);
  UInt64 p = 0;
  UInt64 q = 1;
  if (!denominator_pattern.empty() && denominator_pattern[0] >= '1' && denominator_pattern[0] <= '9') {
    size_t digits = 0;
    while (digits < denominator_pattern.size() && IsAsciiDigit(denominator_pattern[digits])) ++digits;
    const UInt64 k = FixedDenominator(StringRef(denominator_pattern.data(), static_cast<UInt32>(digits)));
    // The given denominator is shown through one "#" slot.
    denominator_pattern = "#" + denominator_pattern.substr(digits);
    p = std::isfinite(fraction) ? static_cast<UInt64>(std::floor(static_cast<double>(k) * fraction + 0.5)) : 0;
    q = k;
  } else {
    UInt32 slots = 0;
    for (char c : denominator_pattern)
      if (IsSlot(c)) ++slots;
    if (slots > kMostDenominatorSlots) slots = kMostDenominatorSlots;
    UInt64 most = 0;
    if (slots > 0) {
      most = 1;
      for (UInt32 i = 0; i < slots; ++i) most *= 10;
      --most;
    }
    if (most != 0 && fraction > 0.5 / static_cast<double>(most)) {
      const auto pq = ApproximateFraction(most, fraction);
      p = pq.first;
      q = pq.second;
    }
  }

  std::string text;
  if (!whole_pattern.empty()) {
    // Truncated as a double: the same as a 64-bit whole part wherever that
    // exists, and defined beyond it. A negative zero shows as zero.
    double whole = std::trunc(v);
    if (whole == 0) whole = 0.0;
    if (p == q) {
      whole = v >= 0 ? whole + 1 : whole - 1;
      p = 0;
    }
    text = FillInteger(f, whole_pattern, whole);
    if (p == 0) {
      text += FillInteger(f, denominator_pattern, 0);
    } else {
      // Between -1 and 0 the whole part cannot carry the sign: the
      // numerator does.
      const double numerator = whole == 0 && v < 0 ? -static_cast<double>(p) : static_cast<double>(p);
      text += FillInteger(f, numerator_pattern, numerator);
      text += '/';
      text += FillInteger(f, denominator_pattern, static_cast<double>(q));
    }
  } else {
    const double whole = std::trunc(a);
    double numerator = 0.0;
    UInt64 product = 0;
    UInt64 total = 0;
    if (whole < 18446744073709551616.0 && !__builtin_mul_overflow(q, static_cast<UInt64>(whole), &product) &&
        !__builtin_add_overflow(p, product, &total)) {
      numerator = static_cast<double>(total);
    } else {
      // Past 64 bits (or not finite) the count is only kept as a double.
      numerator = static_cast<double>(p) + static_cast<double>(q) * whole;
    }
    if (numerator == 0) {
      text = "0/" + FillInteger(f, denominator_pattern, static_cast<double>(q));
    } else {
      const double sign = v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
      text = FillInteger(f, numerator_pattern, sign * numerator);
      text += '/';
      text += FillInteger(f, denominator_pattern, static_cast<double>(q));
    }
  }
  PushString(f, std::move(text));
  f.m_variable_stack.pop_back();
}

void FormatAsNumberExponential(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1", "FormatAsNumberExponential");
  }
  // The operand record, held while the entry is still on the stack.
  const DataFormatter::VariablesPtr held = f.m_variable_stack.back();
  const DataFormatter::FuncVariables& variables = *held;
  if (!(variables.m_str1 && variables.m_str2 && variables.m_str3)) {
    ThrowPrecondition("variables.m_str1 && variables.m_str2 && variables.m_str3", "FormatAsNumberExponential");
  }
  if (!(variables.m_int1 && variables.m_int2)) {
    ThrowPrecondition("variables.m_int1 && variables.m_int2", "FormatAsNumberExponential");
  }
  const std::string& integer_pattern = *variables.m_str1;
  const std::string& fraction_pattern = *variables.m_str2;
  const std::string& exponent_pattern = *variables.m_str3;
  const Int64 step = *variables.m_int1;
  const UInt64 decimals = static_cast<UInt64>(std::max<Int64>(*variables.m_int2, 0));

  const double v = StringToDouble(Bottom(f).m_value);
  Int64 exponent = 0;
  double mantissa = v;
  if (v == 0) {
    mantissa = 0.0;
  } else if (std::isfinite(v) && step >= 1) {
    const double r = PowerOfTen(step);
    // A step whose power of ten leaves the double range cannot scale.
    if (std::isfinite(r)) {
      const double sign = v < 0 ? -1.0 : 1.0;
      double a = std::fabs(v);
      auto rounded = [&](double value) { return FormatFixed(decimals, value).second; };
      // Up until the mantissa reaches r; a product that would leave the
      // double range is not taken (the mantissa is then already above 1).
      for (;;) {
        while (r > a && std::isfinite(a * r)) {
          a *= r;
          exponent -= step;
        }
        if (r > a && !std::isfinite(a * r)) break;
        if (r > rounded(a) && std::isfinite(a * r)) {
          a *= r;
          exponent -= step;
          continue;
        }
        break;
      }
      // Down until it stays below r, also once rounded.
      for (;;) {
        while (a >= r) {
          a /= r;
          exponent += step;
        }
        if (rounded(a) >= r) {
          a /= r;
          exponent += step;
          continue;
        }
        break;
      }
      mantissa = sign * a;
    }
  }

  const std::string fixed = FormatFixed(decimals, mantissa).first;
  const StringRef text(fixed);
  const UInt32 point = text.FindChar('.');
  const StringRef first = point == StringRef::npos ? text : text.SubStr(0, point);
  StringRef second;
  if (point != StringRef::npos) {
    UInt32 from = point;
    while (from < text.size() && text[from] == '.') ++from;
    const UInt32 to = text.FindChar('.', from);
    second = text.SubStr(static_cast<int>(from), to == StringRef::npos ? StringRef::npos : to - from);
  }
  std::string out;
  if (!first.empty()) out = FillInteger(f, integer_pattern, StringToDouble(first));
  if (!fraction_pattern.empty()) {
    out += '.';
    out += FillFractionDigits(f, second, fraction_pattern, "right", 15);
  }
  out += 'E';
  out += exponent >= 0 ? '+' : '-';
  out += FillInteger(f, exponent_pattern, std::fabs(static_cast<double>(exponent)));
  PushString(f, std::move(out));
  f.m_variable_stack.pop_back();
}

}  // namespace Common
}  // namespace zel
