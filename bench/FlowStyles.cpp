// Span style edits through the flow style manager against a naive peer
// that interns the same records as text in a hash set. Reports both times
// and their ratio (manager / peer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "Layout/FlowDocument/FrugalStyleManager.h"

namespace {

using namespace zel;
using namespace zel::Layout;

constexpr int kEdits = 200000;
const char* const kFaces[] = {"Liberation Serif", "Liberation Sans", "DejaVu Sans", "DejaVu Serif Condensed"};

struct Record {
  const char* face;
  double size;
  UInt32 color;
  bool bold;
};

Record RecordAt(int i) {
  return Record{kFaces[i % 4], 8.0 + (i % 7), 0xFF000000u | static_cast<UInt32>((i % 5) * 0x330000), (i % 3) == 0};
}

double ManagerMs() {
  const auto start = std::chrono::steady_clock::now();
  FrugalStyleManager manager;
  for (int i = 0; i < kEdits; ++i) {
    const Record r = RecordAt(i);
    iTextStyle& s = *manager.GetTextStyle(manager.CreateTextStyle().index);
    s.SetFontFace(StringRef(r.face));
    s.SetFontSize(r.size);
    s.SetColor(TextColor{r.color, false});
    s.SetBold(r.bold);
  }
  manager.CreateTextStyle();  // commits the last edit
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double PeerMs() {
  const auto start = std::chrono::steady_clock::now();
  std::unordered_set<std::string> seen;
  char text[160];
  for (int i = 0; i < kEdits; ++i) {
    const Record r = RecordAt(i);
    std::snprintf(text, sizeof text, "FontFamily=%s;FontSize=%g;Color=%u;Bold=%d", r.face, r.size, r.color,
                  r.bold ? 1 : 0);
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
