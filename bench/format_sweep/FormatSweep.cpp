// Compares the converter's number formatter with snprintf on many millions
// of values (the unit test checks a sample of the same kinds) and prints,
// per kind, how many were checked, how many the quick road answered, how
// many differed, and the time per value of both formatters.
//
// Usage: zel_format_sweep [millions per kind, default 4] [seed]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "converter/FastFormat.h"

namespace {

using zel::dravik::FormatGeneral;
using zel::dravik::FormatGeneralQuick;
using zel::dravik::kGeneralChars;

// The counts and summed times of one kind of value. Each sign counts as a value of its own, and
// the times cover FormatGeneral and snprintf but not the separate quick call.
struct Tally {
  long checked = 0;
  long quick = 0;
  long differ = 0;
  double ours_ns = 0;
  double theirs_ns = 0;
};

double Now() {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One value at one precision, both signs.
void Check(Tally& t, double v, int precision) {
  // Zero is tested as -0.0 too, which printf writes with its sign.
  for (const double w : {v, -v}) {
    char expected[kGeneralChars];
    char got[kGeneralChars];
    const double t0 = Now();
    const int want = std::snprintf(expected, sizeof expected, "%.*g", precision, w);
    // This reading ends one interval and starts the next, so both sums carry a similar clock
    // overhead.
    const double t1 = Now();
    const std::size_t n = FormatGeneral(got, w, precision);
    const double t2 = Now();
    t.theirs_ns += t1 - t0;
    t.ours_ns += t2 - t1;
    ++t.checked;
    char quick[kGeneralChars];
    const std::size_t q = FormatGeneralQuick(quick, w, precision);
    // A length of 0 means the quick road gave no answer, which is counted but is not a difference.
    if (q) ++t.quick;
    // Lengths are compared before bytes, so memcmp looks only at characters that both sides wrote.
    // A quick answer, when given, must match snprintf as well.
    const bool same = n == static_cast<std::size_t>(want) && std::memcmp(got, expected, n) == 0 &&
                      (!q || (q == n && std::memcmp(quick, expected, q) == 0));
    // The count goes up only on a mismatch, and the first five of each kind are printed. %a shows
    // the exact bits of the value.
    if (!same && ++t.differ <= 5)
      std::printf("  differs: %a at %d: \"%.*s\", printf \"%s\"\n", w, precision, static_cast<int>(n), got, expected);
  }
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void Report(const char* kind, const Tally& t) {
  std::printf("%-28s %12ld %7.3f%% %8ld %10.1f %10.1f\n", kind, t.checked, 100.0 * t.quick / t.checked, t.differ,
              t.ours_ns / t.checked, t.theirs_ns / t.checked);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = static_cast<long>((argc > 1 ? std::atof(argv[1]) : 4.0) * 1e6);
  std::mt19937_64 random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  std::printf("%-28s %12s %8s %8s %10s %10s\n", "kind", "values", "quick", "differ", "ours ns", "printf ns");
  long differ = 0;
  // Runs one kind with a fresh tally. Check takes both signs, so the default 4 million values need
  // 2 million calls.
  auto run = [&](const char* kind, auto&& one) {
    Tally t;
    for (long i = 0; i < count / 2; ++i) one(t);
    Report(kind, t);
    differ += t.differ;
  };
  const int kPrecisions[] = {4, 5, 8};
  int pick = 0;
  auto next_precision = [&] { return kPrecisions[pick++ % 3]; };

  // Random bits also produce infinities, NaNs and subnormals.
  run("any bit pattern", [&](Tally& t) { Check(t, FromBits(random()), next_precision()); });
  // The exponent is drawn uniformly, so each decade gets an equal share of the values.
  std::uniform_real_distribution<double> log_scale(-7.0, 8.0);
  run("log-uniform 1e-7..1e8", [&](Tally& t) { Check(t, std::pow(10.0, log_scale(random)), next_precision()); });
  std::uniform_int_distribution<int> digits(0, 99999999);
  std::uniform_int_distribution<int> places(0, 7);
  run("short decimals", [&](Tally& t) {
    Check(t, digits(random) / std::pow(10.0, places(random)), next_precision());
  });
  run("short decimals / scale", [&](Tally& t) {
    Check(t, digits(random) / std::pow(10.0, places(random)) / 11.955, next_precision());
  });
  std::uniform_int_distribution<int> tie_exponent(-20, 20);
  // Builds n followed by a 5, halfway between two results at this precision. At precision 4, n =
  // 1234 with exponent 2 gives "12345e-2", or 123.45, midway between 123.4 and 123.5.
  run("near decimal ties", [&](Tally& t) {
    const int precision = next_precision();
    const long long low = static_cast<long long>(std::pow(10.0, precision - 1));
    const long long n = low + static_cast<long long>(random() % static_cast<std::uint64_t>(9 * low));
    double v = std::strtod((std::to_string(n) + "5e" + std::to_string(tie_exponent(random) - precision)).c_str(),
                           nullptr);
    // Moves zero to three representable doubles towards zero or infinity, to land on either side
    // of the tie.
    const int steps = static_cast<int>(random() % 7) - 3;
    for (int s = 0; s < (steps < 0 ? -steps : steps); ++s) v = std::nextafter(v, steps < 0 ? 0.0 : HUGE_VAL);
    Check(t, v, precision);
  });
  std::uniform_int_distribution<int> binary_places(1, 40);
  run("exact binary fractions", [&](Tally& t) {
    const int j = binary_places(random);
    // The shift leaves 52 bits, which a double holds exactly, and setting the lowest makes the
    // integer odd, so the power of two does not cancel.
    const double v = std::ldexp(static_cast<double>(random() >> 12 | 1), -j - static_cast<int>(random() % 30));
    Check(t, v, 1 + static_cast<int>(random() % 15));
  });
  // Shifting by 12 clears the sign and exponent bits, leaving a subnormal or zero.
  run("subnormals", [&](Tally& t) { Check(t, FromBits(random() >> 12), next_precision()); });
  std::uniform_int_distribution<int> any_precision(0, 17);
  std::uniform_real_distribution<double> wide_scale(-30.0, 30.0);
  // For %g, precision 0 acts as 1.
  run("every precision 0..17", [&](Tally& t) { Check(t, std::pow(10.0, wide_scale(random)), any_precision(random)); });
  // The "all equal" format has no conversion, and printf ignores the extra argument.
  std::printf(differ ? "DIFFERENCES: %ld\n" : "all equal\n", differ);
  return differ ? 1 : 0;
}
