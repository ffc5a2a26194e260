// The number and date formatter against ICU on 10,000 values: numbers under
// "#,##0.00" and "0.00E+00", serial date-times under "yyyy-mm-dd hh:mm:ss".
// One formatter serves every call, so the codes come from its cache; ICU's
// formatters are built once too. Both produce UTF-8 texts.
#include <benchmark/benchmark.h>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Common/DataFormatter.h"

namespace {

// Runs one shared list of values through both formatters. Values() builds the list on first use,
// before either timing loop, and each entry carries its number both as a double, which ICU takes,
// and as text, which DataFormatter takes. The kind of an entry selects the format code on either
// side, and the throughput is counted per value.
constexpr int kValues = 10000;

// Values() casts i % 3 to this type, so the enumerators have to stay 0, 1 and 2.
enum class Kind { kGrouped, kScientific, kDateTime };

struct Value {
  Kind kind;
  double number;
  std::string text;
};

const std::vector<Value>& Values() {
  static const std::vector<Value> values = [] {
    std::vector<Value> v;
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> exponent(-4.0, 9.0);
    std::uniform_real_distribution<double> serial(1.0, 73000.0);
    char text[64];
    for (int i = 0; i < kValues; ++i) {
      const Kind kind = static_cast<Kind>(i % 3);
      // Drawing the exponent rather than the number spreads the values evenly over the decades
      // from 0.0001 to 1e9; a plain uniform draw would give nearly all large ones.
      double x = kind == Kind::kDateTime ? serial(random) : std::pow(10.0, exponent(random));
      // Dates keep their sign: i = 10 is negated, while i = 5 is a date and stays positive.
      if (kind != Kind::kDateTime && i % 5 == 0) x = -x;
      std::snprintf(text, sizeof text, "%.10g", x);
      v.push_back(Value{kind, x, text});
    }
    return v;
  }();
  return values;
}

void BM_Format_Ours(benchmark::State& state) {
  const auto& values = Values();
  zel::Common::DataFormatter formatter;
  for (auto _ : state) {
    for (const Value& v : values) {
      const char* code = v.kind == Kind::kGrouped      ? "#,##0.00"
                         : v.kind == Kind::kScientific ? "0.00E+00"
                                                       : "yyyy-mm-dd hh:mm:ss";
      // Grouped and scientific values share the number kind and differ only in their code.
      const zel::UInt32 kind = v.kind == Kind::kDateTime ? zel::Common::kFormatKindDateTime
                                                         : zel::Common::kFormatKindNumber;
      zel::Common::FormatResult r = formatter.Format(v.text, kind, code, "");
      benchmark::DoNotOptimize(r.text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Format_Theirs(benchmark::State& state) {
  const auto& values = Values();
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale::getUS(), status);
  icu::DecimalFormat grouped(icu::UnicodeString::fromUTF8("#,##0.00"), symbols, status);
  icu::DecimalFormat scientific(icu::UnicodeString::fromUTF8("0.00E+00"), symbols, status);
  // Case matters in ICU patterns: MM is the month, mm the minutes and HH the hour from 0 to 23.
  icu::SimpleDateFormat dates(icu::UnicodeString::fromUTF8("yyyy-MM-dd HH:mm:ss"), icu::Locale::getUS(), status);
  // GMT keeps the machine's own zone and daylight saving from shifting the printed times.
  dates.setTimeZone(*icu::TimeZone::getGMT());
  // ICU calls do nothing once the status holds a failure, so one check covers all the
  // constructions above.
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU formatters could not be built");
    return;
  }
  for (auto _ : state) {
    for (const Value& v : values) {
      icu::UnicodeString out;
      switch (v.kind) {
        case Kind::kGrouped:
          grouped.format(v.number, out);
          break;
        case Kind::kScientific:
          scientific.format(v.number, out);
          break;
        case Kind::kDateTime:
          // ICU wants milliseconds since 1970-01-01, which is serial day 25569. Serial 25570.5
          // becomes 1.5 * 86400000 = 129600000, noon on 1970-01-02.
          dates.format((v.number - 25569.0) * 86400000.0, out);
          break;
      }
      // ICU writes UTF-16, so the conversion is part of the timed work.
      std::string text;
      out.toUTF8String(text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(BM_Format_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format_Theirs)->Unit(benchmark::kMillisecond);

}  // namespace
