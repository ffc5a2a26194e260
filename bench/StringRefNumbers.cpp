// StringRef number parsing against the C library on the same inputs. Each
// pair is named <Operation>_Ours and <Operation>_Theirs so that run.sh can
// print the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/StringRef.h"

namespace {

using zel::StringRef;

// Texts as they occur in PDF files and options: object numbers, offsets,
// widths, coordinates.
const std::vector<std::string>& IntTexts() {
  // The static local is filled by the lambda on the first call, which the benchmarks make before
  // their timed loop, so building the texts is not measured.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    unsigned v = 7;
    for (int i = 0; i < 256; ++i) {
      // A linear congruential step on unsigned arithmetic, which wraps modulo 2^32 by definition.
      // The fixed seed gives the same texts on each run, so ratios from different runs compare.
      v = v * 1103515245u + 12345u;
      // The shift cycles through 0 to 23 and varies the number of digits: at 23 only 9 bits
      // remain, so the value is at most 511.
      const unsigned n = v >> (i % 24);
      // Every fifth text is made negative and cut to five digits at most. The first step from seed
      // 7 gives v = 3429651764, and i = 0 takes the negative branch, so the first text is
      // "-51764".
      t.push_back(std::to_string(i % 5 == 0 ? -static_cast<long>(n % 100000) : n));
    }
    return t;
  }();
  return texts;
}

const std::vector<std::string>& UIntTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    // A different seed from IntTexts, with no negative texts. The first value is 3548745448, which
    // is above the signed 32-bit range, so the set also covers the upper half of the unsigned
    // range.
    unsigned v = 11;
    for (int i = 0; i < 256; ++i) {
      v = v * 1103515245u + 12345u;
      // Shifts run from 0 to 27, so lengths go from ten digits down to one or two: at 27 only 5
      // bits remain, at most 31.
      t.push_back(std::to_string(v >> (i % 28)));
    }
    return t;
  }();
  return texts;
}

const std::vector<std::string>& DoubleTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    const char* fixed[] = {"0", "1", "-1", "0.5", "612.0", "-12.75", "0.001", "72",
                           "595.276", "841.89", "3.14159265358979", "1e-3", "-0.0001",
                           "123456.789", "0.333333", "1.5e10"};
    // 16 literals repeated 16 times give 256 texts, the same number as in the two integer sets.
    for (int rep = 0; rep < 16; ++rep)
      for (const char* f : fixed) t.push_back(f);
    return t;
  }();
  return texts;
}

std::vector<StringRef> Views(const std::vector<std::string>& texts) {
  // The elements are built from strings held in function-local statics, which live until the
  // program exits. Passing a temporary vector here would not give that guarantee.
  std::vector<StringRef> v;
  for (const auto& t : texts) v.emplace_back(t);
  return v;
}

void ToInt_Ours(benchmark::State& state) {
  const auto views = Views(IntTexts());
  for (auto _ : state) {
    for (const StringRef& s : views) {
      int out = 0;
      bool ok = s.ToInt(out);
      // Without these two calls the compiler could drop the parse, since nothing else reads its
      // results.
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  // Items are single numbers, 256 per iteration, so the reported rate is numbers per second in
  // both halves of a pair.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(views.size()));
}

void ToInt_Theirs(benchmark::State& state) {
  const auto& texts = IntTexts();
  for (auto _ : state) {
    for (const std::string& s : texts) {
      char* end = nullptr;
      // Base 0 lets strtol choose the base from a prefix. std::to_string writes no leading zeros,
      // so these texts are read as decimal.
      long out = std::strtol(s.c_str(), &end, 0);
      // strtol stops at the first character it cannot use, so comparing end with the end of the
      // string checks that the whole text was a number.
      bool ok = end == s.c_str() + s.size();
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void ToUInt_Ours(benchmark::State& state) {
  const auto views = Views(UIntTexts());
  for (auto _ : state) {
    for (const StringRef& s : views) {
      zel::UInt32 out = 0;
      bool ok = s.ToUInt(out);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(views.size()));
}

void ToUInt_Theirs(benchmark::State& state) {
  const auto& texts = UIntTexts();
  for (auto _ : state) {
    for (const std::string& s : texts) {
      char* end = nullptr;
      // The base is fixed at 10, so no prefix is looked for. Where long has 64 bits, the largest
      // text, below 2^32, fits.
      long out = std::strtol(s.c_str(), &end, 10);
      bool ok = end == s.c_str() + s.size();
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void ToDouble_Ours(benchmark::State& state) {
  const auto views = Views(DoubleTexts());
  for (auto _ : state) {
    for (const StringRef& s : views) {
      double out = 0;
      bool ok = s.ToDouble(out);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(views.size()));
}

void ToDouble_Theirs(benchmark::State& state) {
  const auto& texts = DoubleTexts();
  for (auto _ : state) {
    for (const std::string& s : texts) {
      char* end = nullptr;
      // strtod takes its decimal point from the C locale, which has a period unless the program
      // calls setlocale.
      double out = std::strtod(s.c_str(), &end);
      bool ok = end == s.c_str() + s.size();
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// A content-stream-like run of numbers separated by spaces, read one after
// the other.
const std::string& NumberRun() {
  static const std::string run = [] {
    std::string r;
    // The last number is followed by a space too, so each of the 256 numbers is consumed by the
    // same steps.
    for (const auto& t : DoubleTexts()) r += t + " ";
    return r;
  }();
  return run;
}

void ConsumeDouble_Ours(benchmark::State& state) {
  const std::string& run = NumberRun();
  for (auto _ : state) {
    // The view is rebuilt in each iteration because the loop below eats it up from the front.
    StringRef rest(run);
    double out = 0;
    // The loop has no counter: it ends when ConsumeDouble reports failure, which is expected once
    // the run is used up.
    while (rest.ConsumeDouble(out)) {
      benchmark::DoNotOptimize(out);
      rest.Consume(' ');
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(DoubleTexts().size()));
}

void ConsumeDouble_Theirs(benchmark::State& state) {
  const std::string& run = NumberRun();
  for (auto _ : state) {
    const char* p = run.c_str();
    for (;;) {
      char* end = nullptr;
      double out = std::strtod(p, &end);
      // At the terminating NUL strtod converts nothing and sets end to p. This is the only way out
      // of the loop, and it relies on c_str() being terminated.
      if (end == p) break;
      benchmark::DoNotOptimize(out);
      p = end;
      // strtod would skip the space by itself; stepping over it here mirrors the separate Consume
      // in the other half of the pair.
      if (*p == ' ') ++p;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(DoubleTexts().size()));
}

// BENCHMARK uses the function's name as the benchmark's name, so renaming a function breaks the
// pairing by suffix.
BENCHMARK(ToInt_Ours);
BENCHMARK(ToInt_Theirs);
BENCHMARK(ToUInt_Ours);
BENCHMARK(ToUInt_Theirs);
BENCHMARK(ToDouble_Ours);
BENCHMARK(ToDouble_Theirs);
BENCHMARK(ConsumeDouble_Ours);
BENCHMARK(ConsumeDouble_Theirs);

}  // namespace
