// Span style edits through the flow style manager against a naive peer
// that interns the same records as text in a hash set. Reports both times
// and their ratio (manager / peer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "Layout/FlowDocument/FrugalStyleManager.h"

namespace {

using namespace zel;
using namespace zel::Layout;

// Holds two comparisons, timed by hand on the steady wall clock. The first feeds the same RecordAt
// sequence to the style manager and to a set of strings; the second splits mixed text by font
// coverage and sets that against ICU's word boundaries. Each benchmark reports the times of its
// last iteration as counters.
constexpr int kEdits = 200000;
const char* const kFaces[] = {"Liberation Serif", "Liberation Sans", "DejaVu Sans", "DejaVu Serif Condensed"};

struct Record {
  const char* face;
  double size;
  UInt32 color;
  bool bold;
};

Record RecordAt(int i) {
  // The periods 4, 7, 5 and 3 share no factor, so the records repeat after 420 edits and nearly
  // all of the 200,000 are duplicates. For i = 8 this gives the first face, size 9, color
  // 0xFF990000 and not bold.
  return Record{kFaces[i % 4], 8.0 + (i % 7), 0xFF000000u | static_cast<UInt32>((i % 5) * 0x330000), (i % 3) == 0};
}

double ManagerMs() {
  const auto start = std::chrono::steady_clock::now();
  FrugalStyleManager manager;
  for (int i = 0; i < kEdits; ++i) {
    const Record r = RecordAt(i);
    // The new style is reached through its index and edited in place before the next one is
    // created.
    iTextStyle& s = *manager.GetTextStyle(manager.CreateTextStyle().index);
    s.SetFontFace(StringRef(r.face));
    s.SetFontSize(r.size);
    s.SetColor(TextColor{r.color, false});
    s.SetBold(r.bold);
  }
  // Without this call the final record would still be pending when the clock is read.
  manager.CreateTextStyle();  // commits the last edit
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double PeerMs() {
  const auto start = std::chrono::steady_clock::now();
  std::unordered_set<std::string> seen;
  // The longest record, with the condensed face, a two-digit size and a ten-digit color, takes 69
  // characters.
  char text[160];
  for (int i = 0; i < kEdits; ++i) {
    const Record r = RecordAt(i);
    std::snprintf(text, sizeof text, "FontFamily=%s;FontSize=%g;Color=%u;Bold=%d", r.face, r.size, r.color,
                  r.bold ? 1 : 0);
    // A repeated text leaves the set as it is, so it ends with 420 entries.
    seen.insert(text);
  }
  benchmark::DoNotOptimize(seen.size());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FlowStyleEditsAgainstTextSet(benchmark::State& state) {
  double manager = 0, peer = 0;
  for (auto _ : state) {
    manager = ManagerMs();
    peer = PeerMs();
  }
  state.counters["manager_ms"] = manager;
  state.counters["peer_ms"] = peer;
  state.counters["ratio"] = peer > 0 ? manager / peer : 0;
}
BENCHMARK(BM_FlowStyleEditsAgainstTextSet)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include "FontSupport/CodepointRangeSet.h"
#include "Layout/FlowDocument/FontCoverage.h"

namespace {

// 1 MB of mixed Latin and CJK text: sentences of Latin words with runs of
// ideographs between them.
std::string MixedText() {
  const std::string latin = "The quick brown fox jumps over the lazy dog, ";
  const std::string cjk = "\xE6\x96\x87\xE5\xAD\x97\xE3\x81\xA8\xE8\xA8\x80\xE8\x91\x89\xE3\x80\x82";
  std::string text;
  // The size is checked only between whole rounds of 63 bytes, so no multi-byte character is cut.
  // The text ends a little over the mark, at 1,048,635 bytes.
  while (text.size() < (1u << 20)) {
    text += latin;
    text += cjk;
  }
  return text;
}

void BM_CoverageSplitAgainstWordBreaks(benchmark::State& state) {
  const std::string text = MixedText();
  FontSupport::CodepointRangeSet latin{{0x20, 0x5F}, {0x00A0, 0x00E0}};
  // UTF-16 never needs more units than UTF-8 needs bytes, so this size always holds the result and
  // its terminator.
  std::vector<UChar> utf16(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Converted once ahead of the loop, so the ICU time does not include it.
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  double split = 0, icu = 0;
  size_t runs = 0, words = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const auto result = SplitByFontCoverage(StringRef(text.data(), static_cast<UInt32>(text.size())), &latin);
    runs = result.size();
    split = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    UErrorCode s = U_ZERO_ERROR;
    // Opening and closing the iterator both count towards the ICU time.
    UBreakIterator* it = ubrk_open(UBRK_WORD, "en", utf16.data(), length, &s);
    words = 0;
    // This counts boundaries, including the one at 0: "ab cd" has them at 0, 2, 3 and 5, which
    // makes 4.
    for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) ++words;
    ubrk_close(it);
    icu = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(runs + words);
  state.counters["split_ms"] = split;
  state.counters["icu_ms"] = icu;
  state.counters["ratio"] = icu > 0 ? split / icu : 0;
}
BENCHMARK(BM_CoverageSplitAgainstWordBreaks)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
