// The converter's number formatter against the C library on the formats it
// writes most ("%.5g" path data and positions, "%.8g" matrices). Pairs are
// named <Operation>_Ours and <Operation>_Theirs so that run.sh prints the
// ratio.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <vector>

#include "converter/FastFormat.h"

namespace {

// Coordinates, sizes and scales as pages hold them: short decimals, and
// values divided by a text scale.
const std::vector<double>& PageNumbers() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 random(9);
    std::uniform_int_distribution<int> digits(0, 999999);
    std::uniform_int_distribution<int> places(0, 4);
    for (int i = 0; i < 1024; ++i) {
      const double d = digits(random) / std::pow(10.0, places(random));
      v.push_back(i % 2 ? d : -d / 9.96264);
    }
    return v;
  }();
  return values;
}

int Ours(char* out, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = zel::dravik::FormatText(out, size, format, args);
  va_end(args);
  return n;
}

int Theirs(char* out, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

template <int (*Print)(char*, std::size_t, const char*, ...)>
void PathSegment(benchmark::State& state) {
  const auto& values = PageNumbers();
  char out[256];
  std::size_t i = 0;
  for (auto _ : state) {
    const double x = values[i++ & 1023];
    const double y = values[i++ & 1023];
    benchmark::DoNotOptimize(Print(out, sizeof out, " L%.5g %.5g", x, y));
  }
  state.SetItemsProcessed(2 * state.iterations());
}

template <int (*Print)(char*, std::size_t, const char*, ...)>
void Matrix(benchmark::State& state) {
  const auto& values = PageNumbers();
  char out[256];
  std::size_t i = 0;
  for (auto _ : state) {
    const double* m = &values[(i += 6) & 1016];
    benchmark::DoNotOptimize(
        Print(out, sizeof out, "ransform=\"matrix(%.8g %.8g %.8g %.8g %.8g %.8g)\"", m[0], m[1], m[2], m[3], m[4], m[5]));
  }
  state.SetItemsProcessed(6 * state.iterations());
}

void BM_FormatPath5g_Ours(benchmark::State& state) { PathSegment<Ours>(state); }
void BM_FormatPath5g_Theirs(benchmark::State& state) { PathSegment<Theirs>(state); }
void BM_FormatMatrix8g_Ours(benchmark::State& state) { Matrix<Ours>(state); }
void BM_FormatMatrix8g_Theirs(benchmark::State& state) { Matrix<Theirs>(state); }

// One number alone: the formatter against the standard library's exact
// precision routine, which it falls back to near ties.
void BM_FormatNumber5g_Ours(benchmark::State& state) {
  const auto& values = PageNumbers();
  char out[zel::dravik::kGeneralChars];
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zel::dravik::FormatGeneral(out, values[i++ & 1023], 5));
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatNumber5g_Theirs(benchmark::State& state) {
  const auto& values = PageNumbers();
  char out[zel::dravik::kGeneralChars];
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        std::to_chars(out, out + sizeof out, values[i++ & 1023], std::chars_format::general, 5).ptr);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FormatPath5g_Ours);
BENCHMARK(BM_FormatPath5g_Theirs);
BENCHMARK(BM_FormatMatrix8g_Ours);
BENCHMARK(BM_FormatMatrix8g_Theirs);
BENCHMARK(BM_FormatNumber5g_Ours);
BENCHMARK(BM_FormatNumber5g_Theirs);

}  // namespace
